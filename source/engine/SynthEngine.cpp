#include "engine/SynthEngine.h"

#include "engine/Crossfade.h"
#include "engine/PdWaveform.h"
#include "engine/SilenceFloors.h"
#include "engine/simd/VectorKernels.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vestrel
{
namespace
{
constexpr float twoPi = 6.2831855f;

constexpr double smoothingSeconds = 0.005;  // continuous parameters glide over 5 ms
constexpr double crossfadeSeconds = 0.005;  // mode switches fade with equal power over 5 ms
constexpr double fadeInSeconds = 0.003;     // a note from silence fades in over 3 ms
constexpr int minimumWorkSamples = 64;

// The framework's settings for the one 2x stage of its half-band polyphase
// oversampler at maximum quality, downsampling side.
constexpr float downsamplingTransitionWidth = 0.12f * 0.5f;
constexpr float downsamplingStopbandDb = -75.0f;

constexpr float voiceDcCutoffHz = 15.0f;    // on the oscillator mix, at the oversampled rate
constexpr float outputDcCutoffHz = 10.0f;   // on the output, at the host rate

constexpr float inverse127 = 0.007874016f;  // MIDI key to 0..1
constexpr float inverse360 = 0.0027777778f; // degrees to turns
constexpr float monoFoldGain = 0.7071068f;  // equal-power fold of left and right into one channel

constexpr float referencePitchHz = 440.0f;
constexpr float referenceKey = 69.0f;
constexpr float maximumGlideSeconds = 2.0f;

constexpr uint64_t driftSeeds[4] = { 0xA1A1A1A1, 0xA2A2A2A2, 0xB1B1B1B1, 0xB2B2B2B2 };

// Auto makeup: how much of the drive's dB gain each shape gives back.
constexpr float makeupSoft = 0.5f;
constexpr float makeupDiode = 0.55f;
constexpr float makeupFold = 0.4f;

constexpr float maximumDriveDb = 24.0f;

float decibelsToGain (float decibels, float floorDb) noexcept
{
    return decibels > floorDb ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

float modulationGain (float modulationDb) noexcept
{
    return decibelsToGain (modulationDb, silenceFloorDb);
}

// Level modulation: 0 dB of modulation leaves the level exactly as it was (a NaN
// is not 0, and passes through as the NaN it is).
template <typename Memo>
float modulateLevel (float level, float modulationDb, Memo& memo) noexcept
{
    return modulationDb != 0.0f ? level * memo (modulationDb, modulationGain) : level;
}

// The filter's cutoff from 2^(octaves of modulation) and the smoothed base cutoff.
float cutoffFrom (float power, float baseCutoff) noexcept
{
    return juce::jlimit (20.0f, 20000.0f, power * baseCutoff);
}

// Parameter values are floats; a choice index is their integer part. Anything
// that isn't a finite number reads as 0 rather than as undefined behaviour.
int truncateToInt (float value) noexcept
{
    if (! (value > -1.0e9f && value < 1.0e9f))
        return 0;
    return static_cast<int> (value);
}

int fadeSamples (double rate, double seconds) noexcept
{
    const auto samples = static_cast<int> (rate * seconds + 0.5);
    return samples < 2 ? 1 : samples;
}

const char* const voiceParameterIds[] = {
    "phaseMode", "mode", "detuneMode", "stereoMode", "osc1Wave", "osc2Wave", "subWave", "subMode", "syncOsc1",
    "syncOsc2", "driveMode", "drivePosition", "driveAutoMakeup", "filterModel", "noiseColour", "subRouting",
    "velToFilterEnv", "velToDrive", "osc2PhaseOffset", "lfo1Retrig", "glideTime", "octave", "osc1Level",
    "osc2Level", "subLevel", "drive", "osc2Detune", "osc2DetuneHz", "osc1DcwDepth", "osc2DcwDepth", "oscDrift",
    "subDcwDepth", "filterCutoff", "filterReso", "filterEnvAmount", "outputGain", "lfo1Rate", "lfo1Depth",
    "lfo1Phase", "noiseLevel", "noiseRouting", "osc1PulseWidth", "osc2PulseWidth", "driveGain", "driveEnabled",
    "filterEnabled"
};
} // namespace

SynthEngine::SynthEngine (juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters),
      oversampling (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false)
{
    static_assert (std::size (voiceParameterIds) == numVoiceParameters);
    cutoffSmoother.setCurrentAndTargetValue (1.0f);
}

SynthEngine::~SynthEngine() = default;

juce::ADSR::Parameters SynthEngine::EnvelopeParams::read() const noexcept
{
    const auto value = [] (const std::atomic<float>* pointer)
    { return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : 0.0f; };
    return { value (attack), value (decay), value (sustain), value (release) };
}

//==============================================================================
void SynthEngine::bindVoiceParameters()
{
    for (size_t i = 0; i < voiceParameters.size(); ++i)
        voiceParameters[i] = apvts.getRawParameterValue (voiceParameterIds[i]);
}

void SynthEngine::bindMatrixParameters()
{
    for (int slot = 0; slot < numModSlots; ++slot)
    {
        const auto number = juce::String (slot + 1);
        auto& p = matrixParameters[static_cast<size_t> (slot)];
        p.source = apvts.getRawParameterValue ("mod" + number + "Source");
        p.destination = apvts.getRawParameterValue ("mod" + number + "Dest");
        p.amount = apvts.getRawParameterValue ("mod" + number + "Amount");
        p.curve = apvts.getRawParameterValue ("matrix" + number + "Curve");
    }
}

void SynthEngine::bindEnvelopeParameters()
{
    const auto bind = [this] (EnvelopeParams& params, const juce::String& prefix)
    {
        params.attack = apvts.getRawParameterValue (prefix + "Attack");
        params.decay = apvts.getRawParameterValue (prefix + "Decay");
        params.sustain = apvts.getRawParameterValue (prefix + "Sustain");
        params.release = apvts.getRawParameterValue (prefix + "Release");
    };

    bind (ampParams, "amp");
    bind (filterParams, "filter");
    bind (osc1DcwParams, "osc1Dcw");
    bind (osc2DcwParams, "osc2Dcw");
}

float SynthEngine::raw (VoiceParameter parameter) const noexcept
{
    const auto* pointer = voiceParameters[static_cast<size_t> (parameter)];
    return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : 0.0f;
}

int SynthEngine::rawIndex (VoiceParameter parameter) const noexcept
{
    return truncateToInt (raw (parameter));
}

int SynthEngine::octaveShift() const noexcept
{
    if (voiceParameters[pOctave] == nullptr)
        return 0;
    return 12 * rawIndex (pOctave) - 24;
}

//==============================================================================
void SynthEngine::prepare (double sampleRate, int maximumBlockSize)
{
    baseSampleRate = sampleRate;
    const double oversampledRate = 2.0 * sampleRate;

    // The loudness table is measured, and the processor's instruction sets looked
    // up, on first use; do that here rather than at the first note on the audio thread.
    pdWaveGain();
    simd::bestInstructionSet();
    const int workSamples = juce::jmax (maximumBlockSize, minimumWorkSamples);

    for (size_t i = 0; i < oscVoices.size(); ++i)
    {
        oscVoices[i].prepare (oversampledRate);
        oscVoices[i].driftRandom = driftSeeds[i];
        // A re-prepare silences the voice: nothing may go on sounding without a key.
        oscVoices[i].dcwEnvelope.reset();
        oscVoices[i].dcwEnvelope.setParameters (oscVoices[i].dcwEnvelope.getParameters());
    }

    for (auto& sub : subOscillators)
    {
        sub.sampleRate = oversampledRate;
        sub.inverseSampleRate = sampleRate > 0.0 ? static_cast<float> (1.0 / oversampledRate) : 0.0f;
        sub.phase = 0.0f;
        sub.increment = 0.0f;
    }

    const int crossfade = fadeSamples (oversampledRate, crossfadeSeconds);

    for (auto* shapers : { &driveShapers, &fadeDriveShapers })
        for (auto& shaper : *shapers)
            shaper.prepare (crossfade);

    for (auto* filters : { &voiceFilters, &fadeVoiceFilters })
        for (auto& filter : *filters)
            filter.prepare (oversampledRate, crossfade);

    drivePositionFadeLength = subRoutingFadeLength = crossfade;
    drivePositionFadeRemaining = subRoutingFadeRemaining = 0;

    noiseGenerators[0].prepare (sampleRate, noiseSeedLeft);
    noiseGenerators[1].prepare (sampleRate, noiseSeedRight);

    oscVoices[0].syncPartner = &oscVoices[2];
    oscVoices[2].syncPartner = &oscVoices[0];
    oscVoices[1].syncPartner = &oscVoices[3];
    oscVoices[3].syncPartner = &oscVoices[1];

    for (auto& blocker : voiceDcBlockers)
        blocker.prepare (oversampledRate, voiceDcCutoffHz);
    for (auto& blocker : outputDcBlockers)
        blocker.prepare (sampleRate, outputDcCutoffHz);

    for (auto* envelope : { &ampEnvelope, &filterEnvelope, &osc1DcwEnvelope, &osc2DcwEnvelope })
    {
        envelope->setSampleRate (sampleRate);
        envelope->reset();
        envelope->setParameters (envelope->getParameters()); // rates for the new sample rate
    }
    currentNote = -1;

    lfo.prepare (sampleRate);

    oversampling.initProcessing (static_cast<size_t> (workSamples));
    oversampling.reset();

    stepSettings.resize (static_cast<size_t> (workSamples));
    voiceSamples.resize (static_cast<size_t> (workSamples));
    cutoffPowers.resize (static_cast<size_t> (workSamples) / 8 + 2);
    subSamples.resize (static_cast<size_t> (workSamples) / 4 + 16);
    postFilterSubLeft.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    postFilterSubRight.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    driveAmounts.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    onePoleGains.resize (static_cast<size_t> (workSamples), 0.0f);
    filterSteps.resize (static_cast<size_t> (workSamples));
    allPassTangents.resize (static_cast<size_t> (workSamples));
    drivenLeft.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    fadingLeft.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    fadingRight.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    drivenRight.resize (static_cast<size_t> (2 * workSamples), 0.0f);
    foldFadeSteps = 0;
    stepGains.resize (static_cast<size_t> (workSamples), 0.0f);
    noisePostLeft.resize (static_cast<size_t> (workSamples), 0.0f);
    noisePostRight.resize (static_cast<size_t> (workSamples), 0.0f);

    fadeInLength = fadeSamples (sampleRate, fadeInSeconds);
    fadeInRemaining = 0;

    workBuffer.setSize (2, workSamples, false, false, true);

    // Upsampling silence from the reset state hands back the oversampler's own
    // 2x buffer and leaves its filters as they were.
    workBuffer.clear();
    oversampledStorage = oversampling.processSamplesUp (juce::dsp::AudioBlock<float> (workBuffer));
    oversampling.reset();

    // The oversampler's downsampling filter, designed as the framework designs
    // it for one stage at maximum quality, for the downsampler that runs both
    // channels at once.
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            downsamplingTransitionWidth, downsamplingStopbandDb);
        std::vector<float> coefficients;
        for (int i = 0; i < structure.directPath.size(); ++i)
            coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
        if (downsampler == nullptr)
            downsampler = std::make_unique<simd::HalfBandDownsampler>();
        downsampler->prepare (coefficients.data(), static_cast<int> (coefficients.size()));
    }

    bindVoiceParameters();
    bindMatrixParameters();
    bindEnvelopeParameters();
    lfoShapeValue = apvts.getRawParameterValue ("lfo1Shape");
    lfoSyncValue = apvts.getRawParameterValue ("lfo1Sync");
    if (auto* rate = apvts.getParameter ("lfo1Rate"))
        lfoRateRange = rate->getNormalisableRange();
    ratePosition = {};
    lfoSettings = {};

    const int rampSteps = static_cast<int> (std::floor (sampleRate * smoothingSeconds));
    for (auto* smoother : collectSmoothers())
        smoother->reset (rampSteps);
    cutoffSmoother.reset (rampSteps);

    updateParameterTargets();
    readMatrixSlots();
    jumpSmoothersToTargets();

    updateLfoRate (lfoRateSmoother.getCurrentValue(), lfoRateSmoother.getCurrentValue(),
                   lfoPhaseSmoother.getCurrentValue());
}

int SynthEngine::getLatencySamples() const noexcept
{
    return static_cast<int> (oversampling.getLatencyInSamples());
}

std::array<SynthEngine::Smoother*, 30> SynthEngine::collectSmoothers() noexcept
{
    return { &osc1LevelSmoother,    &osc2LevelSmoother,      &subLevelSmoother,       &driveSmoother,
             &osc2DetuneSmoother,   &osc2DetuneHzSmoother,   &osc1DcwDepthSmoother,   &osc2DcwDepthSmoother,
             &driftSmoother,        &subDcwDepthSmoother,    &resonanceSmoother,      &filterEnvAmountSmoother,
             &outputGainSmoother,   &modWheelSmoother,       &aftertouchSmoother,     &pitchBendSmoother,
             &lfoRateSmoother,      &lfoDepthSmoother,       &lfoPhaseSmoother,       &noiseLevelSmoother,
             &noiseRoutingSmoother, &osc1PulseWidthSmoother, &osc2PulseWidthSmoother, &driveGainSmoother,
             &filterAttackSmoother, &filterDecaySmoother,    &filterSustainSmoother,  &filterReleaseSmoother,
             &driveEnabledSmoother, &filterEnabledSmoother };
}

void SynthEngine::jumpSmoothersToTargets() noexcept
{
    for (auto* smoother : collectSmoothers())
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    cutoffSmoother.setCurrentAndTargetValue (cutoffSmoother.getTargetValue());
}

//==============================================================================
void SynthEngine::updateParameterTargets() noexcept
{
    const auto clampTo = [] (float value, float low, float high) { return juce::jlimit (low, high, value); };
    const auto orDefault = [] (const std::atomic<float>* pointer, float fallback)
    { return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : fallback; };

    osc1LevelSmoother.setTargetValue (decibelsToGain (raw (pOsc1Level), silenceFloorDb));
    osc2LevelSmoother.setTargetValue (decibelsToGain (raw (pOsc2Level), silenceFloorDb));
    subLevelSmoother.setTargetValue (decibelsToGain (raw (pSubLevel), subSilenceFloorDb));
    driveSmoother.setTargetValue (raw (pDrive));
    osc2DetuneSmoother.setTargetValue (raw (pOsc2Detune));
    osc2DetuneHzSmoother.setTargetValue (raw (pOsc2DetuneHz));
    osc1DcwDepthSmoother.setTargetValue (clampTo (raw (pOsc1DcwDepth), 0.0f, 1.0f));
    osc2DcwDepthSmoother.setTargetValue (clampTo (raw (pOsc2DcwDepth), 0.0f, 1.0f));
    driftSmoother.setTargetValue (clampTo (raw (pOscDrift), 0.0f, 1.0f));
    subDcwDepthSmoother.setTargetValue (clampTo (raw (pSubDcwDepth), 0.0f, 1.0f));
    resonanceSmoother.setTargetValue (clampTo (raw (pFilterReso), 0.0f, 1.0f));
    filterEnvAmountSmoother.setTargetValue (raw (pFilterEnvAmount));
    outputGainSmoother.setTargetValue (decibelsToGain (raw (pOutputGain), silenceFloorDb));
    modWheelSmoother.setTargetValue (modWheel.load (std::memory_order_relaxed));
    aftertouchSmoother.setTargetValue (aftertouch.load (std::memory_order_relaxed));
    pitchBendSmoother.setTargetValue (pitchBend);
    lfoRateSmoother.setTargetValue (clampTo (raw (pLfo1Rate), 0.05f, 20.0f));
    lfoDepthSmoother.setTargetValue (clampTo (raw (pLfo1Depth), 0.0f, 1.0f));
    lfoPhaseSmoother.setTargetValue (clampTo (raw (pLfo1Phase), -180.0f, 180.0f));
    noiseLevelSmoother.setTargetValue (decibelsToGain (raw (pNoiseLevel), silenceFloorDb));
    noiseRoutingSmoother.setTargetValue (clampTo (raw (pNoiseRouting), 0.0f, 1.0f));
    osc1PulseWidthSmoother.setTargetValue (clampTo (raw (pOsc1PulseWidth), 0.05f, 0.95f));
    osc2PulseWidthSmoother.setTargetValue (clampTo (raw (pOsc2PulseWidth), 0.05f, 0.95f));
    driveGainSmoother.setTargetValue (decibelsToGain (raw (pDriveGain), silenceFloorDb));

    // The filter envelope's settings are smoothed too, so a sweep of its knobs
    // while a note holds doesn't jump; unbound, they fall back to the defaults.
    filterAttackSmoother.setTargetValue (clampTo (orDefault (filterParams.attack, 0.005f), 0.0f, 4.0f));
    filterDecaySmoother.setTargetValue (clampTo (orDefault (filterParams.decay, 0.5f), 0.0f, 4.0f));
    filterSustainSmoother.setTargetValue (clampTo (orDefault (filterParams.sustain, 0.6f), 0.0f, 1.0f));
    filterReleaseSmoother.setTargetValue (clampTo (orDefault (filterParams.release, 0.3f), 0.0f, 4.0f));

    driveEnabledSmoother.setTargetValue (raw (pDriveEnabled) > 0.5f ? 1.0f : 0.0f);
    filterEnabledSmoother.setTargetValue (raw (pFilterEnabled) > 0.5f ? 1.0f : 0.0f);

    cutoffSmoother.setTargetValue (clampTo (raw (pFilterCutoff), 20.0f, 20000.0f));
}

void SynthEngine::readMatrixSlots() noexcept
{
    const auto value = [] (const std::atomic<float>* pointer)
    { return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : 0.0f; };

    for (size_t i = 0; i < matrixSlots.size(); ++i)
    {
        const auto& p = matrixParameters[i];
        auto& slot = matrixSlots[i];
        slot.source = truncateToInt (value (p.source));
        slot.destination = truncateToInt (value (p.destination));
        slot.amount = juce::jlimit (-1.0f, 1.0f, value (p.amount));
        slot.curve = truncateToInt (value (p.curve));
    }
}

namespace
{
bool operator!= (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    return a.attack != b.attack || a.decay != b.decay || a.sustain != b.sustain || a.release != b.release;
}

// The framework's envelope recomputes all its rates whenever it is given
// parameters, and in doing so replaces the release slope a note-off derived
// from the level it was released at (with a sustain of 0 it even ends the
// release on the spot). Handing over only settings that really changed keeps a
// release independent of where the host's blocks happen to fall.
void setEnvelopeParameters (juce::ADSR& envelope, const juce::ADSR::Parameters& parameters) noexcept
{
    if (envelope.getParameters() != parameters)
        envelope.setParameters (parameters);
}
} // namespace

void SynthEngine::updateFilterEnvelopeSettings() noexcept
{
    setEnvelopeParameters (filterEnvelope, { filterAttackSmoother.getCurrentValue(), filterDecaySmoother.getCurrentValue(),
                                             filterSustainSmoother.getCurrentValue(),
                                             filterReleaseSmoother.getCurrentValue() });
}

void SynthEngine::updateEnvelopes() noexcept
{
    setEnvelopeParameters (ampEnvelope, ampParams.read());
    updateFilterEnvelopeSettings();

    // Both voices of an oscillator always get the same DCW envelope settings and
    // notes, so their envelopes run alike (the vector kernels count on it).
    const auto osc1 = osc1DcwParams.read();
    setEnvelopeParameters (oscVoices[0].dcwEnvelope, osc1);
    setEnvelopeParameters (oscVoices[1].dcwEnvelope, osc1);
    setEnvelopeParameters (osc1DcwEnvelope, osc1);

    const auto osc2 = osc2DcwParams.read();
    setEnvelopeParameters (oscVoices[2].dcwEnvelope, osc2);
    setEnvelopeParameters (oscVoices[3].dcwEnvelope, osc2);
    setEnvelopeParameters (osc2DcwEnvelope, osc2);
}

namespace
{
int waveIndex (int value) noexcept
{
    return juce::jlimit (0, numWaveforms - 1, value);
}
} // namespace

void SynthEngine::updateModes() noexcept
{
    const auto* gains = pdWaveGain();

    const int osc1Wave = waveIndex (rawIndex (pOsc1Wave));
    const int osc2Wave = waveIndex (rawIndex (pOsc2Wave));
    for (int i = 0; i < 4; ++i)
    {
        auto& voice = oscVoices[static_cast<size_t> (i)];
        voice.wave = i < 2 ? osc1Wave : osc2Wave;
        voice.gain = gains[voice.wave];
    }

    const int subMode = rawIndex (pSubMode);
    const int subWave = waveIndex (rawIndex (pSubWave));
    for (auto& sub : subOscillators)
    {
        sub.mode = subMode;
        sub.wave = subWave;
        sub.gain = gains[subWave];
    }

    const int driveMode = rawIndex (pDriveMode);
    if (driveMode != driveShapers[0].mode && driveShapers[0].mode == static_cast<int> (DriveMode::fold))
        foldFadeSteps = driveShapers[0].fadeLength / 2 + 1; // control steps the fold fades out over
    for (auto* shapers : { &driveShapers, &fadeDriveShapers })
        for (auto& shaper : *shapers)
            shaper.setMode (driveMode);

    const int filterModel = rawIndex (pFilterModel);
    for (auto* filters : { &voiceFilters, &fadeVoiceFilters })
        for (auto& filter : *filters)
            filter.setModel (filterModel);

    const int colour = rawIndex (pNoiseColour);
    for (auto& generator : noiseGenerators)
        generator.colour = colour;

    const int drivePosition = rawIndex (pDrivePosition);
    if (drivePosition != drivePositionNow)
    {
        drivePositionBefore = drivePositionNow;
        drivePositionNow = drivePosition;
        drivePositionFadeRemaining = drivePositionFadeLength;
    }

    const int subRouting = rawIndex (pSubRouting);
    if (subRouting != subRoutingNow)
    {
        subRoutingBefore = subRoutingNow;
        subRoutingNow = subRouting;
        subRoutingFadeRemaining = subRoutingFadeLength;
    }
}

void SynthEngine::snapParameters() noexcept
{
    updateModes();

    // Everything updateModes would fade, a note start sets at once.
    const int driveMode = rawIndex (pDriveMode);
    for (auto* shapers : { &driveShapers, &fadeDriveShapers })
        for (auto& shaper : *shapers)
            shaper.snapMode (driveMode);

    const int filterModel = rawIndex (pFilterModel);
    for (auto* filters : { &voiceFilters, &fadeVoiceFilters })
        for (auto& filter : *filters)
            filter.snapModel (filterModel);

    drivePositionBefore = drivePositionNow;
    drivePositionFadeRemaining = 0;
    subRoutingBefore = subRoutingNow;
    subRoutingFadeRemaining = 0;
    foldFadeSteps = 0;

    updateEnvelopes();

    const bool sync1 = raw (pSyncOsc1) > 0.5f;
    const bool sync2 = raw (pSyncOsc2) > 0.5f;
    oscVoices[0].syncEnabled = oscVoices[1].syncEnabled = sync1;
    oscVoices[2].syncEnabled = oscVoices[3].syncEnabled = sync2;
}

void SynthEngine::updateGlide() noexcept
{
    float glide = raw (pGlideTime);

    if (! (glide > 0.0f))
    {
        glideCoefficient = 1.0f;
        return;
    }

    glide = std::min (glide, maximumGlideSeconds);
    glideCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (baseSampleRate * glide)));
}

void SynthEngine::updateLfoRate (float rateHz, float rateForDivision, float phaseDegrees) noexcept
{
    // The shape and sync choices are read with the chunk's other settings.
    lfoShapeNow = lfoShapeValue != nullptr ? truncateToInt (lfoShapeValue->load (std::memory_order_relaxed)) : 0;
    lfoSyncedNow = lfoSyncValue != nullptr && truncateToInt (lfoSyncValue->load (std::memory_order_relaxed)) == 1;
    configureLfo (rateHz, rateForDivision, phaseDegrees);
}

void SynthEngine::configureLfo (float rateHz, float rateForDivision, float phaseDegrees) noexcept
{
    // Settings the LFO has already been given (compared bit for bit) would leave
    // it exactly as it is; most control steps hand over the same ones.
    const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
    if (! useReferencePaths && lfoSettings.valid && same (lfoSettings.rateHz, rateHz)
        && same (lfoSettings.rateForDivision, rateForDivision) && same (lfoSettings.phaseDegrees, phaseDegrees)
        && lfoSettings.shape == lfoShapeNow && lfoSettings.synced == lfoSyncedNow)
        return;

    // The knob's position only changes while the rate is being turned; the
    // skewed range's power function needn't run at every control step.
    const float position = ratePosition (rateForDivision, [this] (float rate) { return lfoRateRange.convertTo0to1 (rate); });
    lfoSettings = { rateHz, rateForDivision, phaseDegrees, lfoShapeNow, lfoSyncedNow, true };
    lfo.configure (rateHz, position, lfoShapeNow, lfoSyncedNow, phaseDegrees);
}

void SynthEngine::resetPhases (float osc2Phase) noexcept
{
    oscVoices[0].phase = oscVoices[1].phase = 0.0f;
    oscVoices[2].phase = oscVoices[3].phase = osc2Phase - std::floor (osc2Phase);

    for (auto& sub : subOscillators)
        sub.phase = 0.0f;

    lfo.resetPhase (0.0f);
}

//==============================================================================
void SynthEngine::noteOn (int note, float noteVelocity, bool legato) noexcept
{
    const bool wasSounding = ampEnvelope.isActive();
    currentNote = note;

    const auto target = static_cast<float> (juce::jlimit (0, 127, note + octaveShift()));
    targetNote = target;
    if (! wasSounding)
        glideNote = target; // a note from silence starts at its own pitch

    velocity = juce::jlimit (0.0f, 1.0f, noteVelocity);
    keyTrack = target * inverse127;

    snapParameters();

    driveVelocityScale = 1.0f + (velocity - 1.0f) * juce::jlimit (0.0f, 1.0f, raw (pVelToDrive));
    filterEnvVelocityScale = 1.0f + (velocity - 1.0f) * juce::jlimit (0.0f, 1.0f, raw (pVelToFilterEnv));

    updateGlide();

    if (! legato)
    {
        const float offset = (raw (pOsc2PhaseOffset) + osc2PhaseMod) * inverse360;
        const int phaseMode = rawIndex (pPhaseMode);

        if ((phaseMode == static_cast<int> (PhaseMode::first) && ! wasSounding)
            || phaseMode == static_cast<int> (PhaseMode::per))
            resetPhases (offset);

        if (rawIndex (pLfo1Retrig) == static_cast<int> (LfoRetrigMode::retrig))
            lfo.resetPhase (0.0f);
    }

    if (! wasSounding)
    {
        updateParameterTargets();
        jumpSmoothersToTargets();
        fadeInRemaining = fadeInLength;
    }

    if (! legato)
    {
        for (auto& voice : oscVoices)
            voice.dcwEnvelope.noteOn();
        ampEnvelope.noteOn();
        filterEnvelope.noteOn();
        osc1DcwEnvelope.noteOn();
        osc2DcwEnvelope.noteOn();
    }
}

void SynthEngine::noteOff() noexcept
{
    for (auto& voice : oscVoices)
        voice.dcwEnvelope.noteOff();
    ampEnvelope.noteOff();
    filterEnvelope.noteOff();
    osc1DcwEnvelope.noteOff();
    osc2DcwEnvelope.noteOff();
    currentNote = -1;
}

//==============================================================================
void SynthEngine::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int chunkLength = workBuffer.getNumSamples();
    if (numSamples <= 0 || chunkLength <= 0)
        return;

    for (int done = 0; done < numSamples && ampEnvelope.isActive();)
    {
        const int n = juce::jmin (numSamples - done, chunkLength);
        renderChunk (buffer, startSample + done, n);
        done += n;
    }
}

void SynthEngine::renderChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    updateParameterTargets();
    readMatrixSlots();
    updateEnvelopes();

    if (currentNote >= 0)
    {
        targetNote = static_cast<float> (juce::jlimit (0, 127, currentNote + octaveShift()));
        keyTrack = targetNote * inverse127;
        updateGlide();
    }

    updateModes();

    // No tempo from the host (0, or not a number) runs the LFO at its default tempo.
    lfo.setTempo (hostBpm);
    updateLfoRate (lfoRateSmoother.getCurrentValue(), lfoRateSmoother.getCurrentValue(),
                   lfoPhaseSmoother.getCurrentValue());

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (workBuffer.getWritePointer (channel), n);

    juce::dsp::AudioBlock<float> workBlock (workBuffer);
    auto hostBlock = workBlock.getSubBlock (0, static_cast<size_t> (n));
    auto oversampledBlock = useReferencePaths ? oversampling.processSamplesUp (hostBlock)
                                              : oversampledStorage.getSubBlock (0, static_cast<size_t> (2 * n));
    oversampledBlock.clear();

    // The control steps decide everything the voice path plays, and nothing
    // they read comes back from it, so they all run first. The voice stops at
    // the step its envelope ends on, not at the end of the chunk: what it leaves
    // behind (filter, blocker and oscillator states) must not depend on how the
    // host cut its blocks.
    const bool vectorKernels = ! (useReferencePaths || useScalarKernels);
    n = runControlSteps (n, vectorKernels);
    hostBlock = workBlock.getSubBlock (0, static_cast<size_t> (n));

    float* oversampledLeft = oversampledBlock.getChannelPointer (0);
    float* oversampledRight = oversampledBlock.getChannelPointer (1);
    if (vectorKernels)
        renderVoicePathWithKernels (oversampledLeft, oversampledRight, n);
    else
        renderVoicePath (oversampledLeft, oversampledRight, n);

    if (useReferencePaths)
        oversampling.processSamplesDown (hostBlock);
    else
        downsampler->process (oversampledLeft, oversampledRight, workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), n);

    const float* workLeft = workBuffer.getReadPointer (0);
    const float* workRight = workBuffer.getReadPointer (1);
    // A buffer without channels (a host that disabled the output) hears nothing,
    // but the voice still runs so it stays where the host's timeline is.
    const int channels = buffer.getNumChannels();
    const bool stereoBuffer = channels >= 2;
    float* outLeft = channels > 0 ? buffer.getWritePointer (0, start) : nullptr;
    float* outRight = stereoBuffer ? buffer.getWritePointer (1, start) : nullptr;

    for (int j = 0; j < n; ++j)
    {
        float gain = stepGains[static_cast<size_t> (j)];
        if (fadeInRemaining > 0)
        {
            const float t = 1.0f - static_cast<float> (fadeInRemaining) / static_cast<float> (fadeInLength);
            --fadeInRemaining;
            gain *= (3.0f - 2.0f * t) * t * t;
        }

        const float left = outputDcBlockers[0].process ((noisePostLeft[static_cast<size_t> (j)] + workLeft[j]) * gain);
        const float right = outputDcBlockers[1].process ((noisePostRight[static_cast<size_t> (j)] + workRight[j]) * gain);

        if (stereoBuffer)
        {
            outLeft[j] += left;
            outRight[j] += right;
        }
        else if (outLeft != nullptr)
        {
            outLeft[j] += (left + right) * monoFoldGain;
        }
    }
}

int SynthEngine::runControlSteps (int n, bool cutoffsInOnePass) noexcept
{
    // While no setting glides, every smoother's next value is its target: the
    // steps read the targets instead of counting each smoother down (which
    // would change nothing).
    const auto smoothers = collectSmoothers();
    const bool steady = ! useReferencePaths && ! cutoffSmoother.isSmoothing()
                        && std::none_of (smoothers.begin(), smoothers.end(), [] (const Smoother* s) { return s->isSmoothing(); });
    return steady ? runControlStepsWith<true> (n, cutoffsInOnePass) : runControlStepsWith<false> (n, cutoffsInOnePass);
}

template <bool smoothersSteady>
int SynthEngine::runControlStepsWith (int n, bool cutoffsInOnePass) noexcept
{
    const auto next = [] (auto& smoother)
    {
        if constexpr (smoothersSteady)
            return smoother.getTargetValue();
        else
            return smoother.getNextValue();
    };

    const bool ring = rawIndex (pMode) == static_cast<int> (OscMixMode::ring);
    const bool hzDetune = rawIndex (pDetuneMode) != 0;
    const bool mono = rawIndex (pStereoMode) == static_cast<int> (StereoMode::mono);
    const bool autoMakeup = raw (pDriveAutoMakeup) > 0.5f;
    const bool foldMode = driveShapers[0].mode == static_cast<int> (DriveMode::fold);

    // Settings that hold still for the whole chunk need no handing over at every
    // step: it would change nothing.
    const bool filterEnvelopeGliding = useReferencePaths || filterAttackSmoother.isSmoothing() || filterDecaySmoother.isSmoothing()
                                       || filterSustainSmoother.isSmoothing() || filterReleaseSmoother.isSmoothing();

    for (int j = 0; j < n; ++j)
    {
        auto& step = stepSettings[static_cast<size_t> (j)];
        auto& levels = step.levels;
        levels.ring = ring;

        glideNote += (targetNote - glideNote) * glideCoefficient;
        // The filter envelope's settings glide sample by sample like every other
        // setting, so the envelope is the same wherever the host's blocks fall.
        if (filterEnvelopeGliding)
            updateFilterEnvelopeSettings();
        const float filterEnvelopeLevel = filterEnvelope.getNextSample();
        if (filterEnvelopeGliding)
            for (auto* smoother : { &filterAttackSmoother, &filterDecaySmoother, &filterSustainSmoother, &filterReleaseSmoother })
                next (*smoother);
        const float wheel = next (modWheelSmoother);
        const float pressure = next (aftertouchSmoother);
        const float dcwEnvelope1 = osc1DcwEnvelope.getNextSample();
        const float dcwEnvelope2 = osc2DcwEnvelope.getNextSample();

        const float rate = next (lfoRateSmoother);
        const float degrees = next (lfoPhaseSmoother);
        configureLfo (juce::jlimit (0.001f, 200.0f, rate + lfoRateMod), rate, degrees);
        const float depth = next (lfoDepthSmoother);
        const float lfoValue = lfo.nextValue();

        ModSources sources {};
        sources[static_cast<size_t> (ModSource::velocity)] = velocity;
        sources[static_cast<size_t> (ModSource::key)] = keyTrack;
        sources[static_cast<size_t> (ModSource::modWheel)] = wheel;
        sources[static_cast<size_t> (ModSource::aftertouch)] = pressure;
        sources[static_cast<size_t> (ModSource::lfo1)] = juce::jlimit (0.0f, 1.0f, depth + lfoDepthMod) * lfoValue;
        sources[static_cast<size_t> (ModSource::dcwEnvOsc1)] = dcwEnvelope1;
        sources[static_cast<size_t> (ModSource::dcwEnvOsc2)] = dcwEnvelope2;

        const auto mod = evaluateModMatrix (matrixSlots, sources);
        osc2PhaseMod = mod[ModDest::osc2Phase];

        // Pitch
        const float bend = next (pitchBendSmoother);
        const float pitchOffset = mod[ModDest::pitch] + bend;
        const float ratio = pitchOffset != 0.0f ? pitchRatio (pitchOffset, [] (float p) { return std::exp2 (p / 12.0f); }) : 1.0f;
        const float baseFrequency = keyFrequency (glideNote, [] (float key) { return referencePitchHz * std::exp2 ((key - referenceKey) / 12.0f); })
                                    * ratio;

        float osc2FrequencyA, osc2FrequencyB;
        if (hzDetune)
        {
            const float detune = next (osc2DetuneHzSmoother) + mod[ModDest::osc2DetuneHz];
            next (osc2DetuneSmoother);
            osc2FrequencyA = baseFrequency + detune;
            osc2FrequencyB = mono ? baseFrequency + detune : baseFrequency - detune;
        }
        else
        {
            const float cents = next (osc2DetuneSmoother) + mod[ModDest::osc2Detune];
            next (osc2DetuneHzSmoother);
            const float osc2Ratio = detuneRatio (cents, [] (float c) { return std::exp2 (c / 1200.0f); });
            osc2FrequencyA = baseFrequency * osc2Ratio;
            osc2FrequencyB = mono ? baseFrequency * osc2Ratio : baseFrequency / osc2Ratio;
        }

        step.frequency = { baseFrequency, baseFrequency, osc2FrequencyA, osc2FrequencyB };
        // The sub's pitch is a key's frequency, never below 0 Hz; a pitch raised
        // past half the voice's rate stays just under it, like the oscillators'.
        step.subIncrement = std::min (baseFrequency * 0.5f * subOscillators[0].inverseSampleRate, OscillatorVoice::highestIncrement);

        // Tone
        const float dcw1 = juce::jlimit (0.0f, 1.0f, next (osc1DcwDepthSmoother) + mod[ModDest::osc1Dcw]);
        const float dcw2 = juce::jlimit (0.0f, 1.0f, next (osc2DcwDepthSmoother) + mod[ModDest::osc2Dcw]);
        step.dcwDepth = { dcw1, dcw1, dcw2, dcw2 };

        const float drift = juce::jlimit (0.0f, 1.0f, next (driftSmoother) + mod[ModDest::drift]);
        step.drift = { drift, drift, drift, drift };

        step.subDcw = juce::jlimit (0.0f, 1.0f, next (subDcwDepthSmoother) + mod[ModDest::subDcw]);

        const float pw1 = juce::jlimit (0.05f, 0.95f, next (osc1PulseWidthSmoother) + mod[ModDest::osc1Pw]);
        const float pw2 = juce::jlimit (0.05f, 0.95f, next (osc2PulseWidthSmoother) + mod[ModDest::osc2Pw]);
        step.pulseWidth = { pw1, pw1, pw2, pw2 };

        // Levels
        levels.osc1 = modulateLevel (next (osc1LevelSmoother), mod[ModDest::osc1Level], osc1LevelMod);
        levels.osc2 = modulateLevel (next (osc2LevelSmoother), mod[ModDest::osc2Level], osc2LevelMod);
        levels.sub = modulateLevel (next (subLevelSmoother), mod[ModDest::subLevel], subLevelMod);

        // Drive (every shaper of both sets plays the same mode)
        const float driveDb = next (driveSmoother) * driveVelocityScale + mod[ModDest::drive];
        float makeup = 1.0f;
        if (autoMakeup && driveDb > 0.01f)
        {
            const int shape = driveShapers[0].mode;
            const float share = shape == static_cast<int> (DriveMode::diode)  ? makeupDiode
                                : shape == static_cast<int> (DriveMode::fold) ? makeupFold
                                                                              : makeupSoft;
            makeup = driveMakeup (share * driveDb, [] (float db) { return std::pow (10.0f, db / 20.0f); });
        }
        levels.driveOutput = next (driveGainSmoother) * makeup;
        levels.driveMix = juce::jlimit (0.0f, 1.0f, next (driveEnabledSmoother));
        levels.filterMix = juce::jlimit (0.0f, 1.0f, next (filterEnabledSmoother));
        step.driveAmount = driveGainFromDb (juce::jlimit (0.0f, maximumDriveDb, driveDb),
                                            [] (float db) { return std::pow (10.0f, db / 20.0f); });

        // The fold's difference quotient magnifies the last bit of its input
        // many thousand times, so while a fold may be heard (its mode, or a
        // crossfade away from it) the vector kernels render the voices with the
        // runtime's math functions, bit for bit as the scalar path does.
        step.exactVoices = step.driveAmount > drive::unityDriveLimit && (foldMode || foldFadeSteps > 0);
        if (foldFadeSteps > 0)
            --foldFadeSteps;

        // Filter
        const float baseCutoff = next (cutoffSmoother);
        const float envelopeAmount = next (filterEnvAmountSmoother);
        const float cutoffSemitones = (envelopeAmount * filterEnvVelocityScale + mod[ModDest::filterEnv]) * filterEnvelopeLevel
                                      + mod[ModDest::cutoff];
        step.cutoffOctaves = cutoffSemitones / 12.0f;
        step.baseCutoff = baseCutoff;
        if (! cutoffsInOnePass)
            step.cutoff = cutoffFrom (std::exp2 (step.cutoffOctaves), baseCutoff);
        step.resonance = juce::jlimit (0.0f, 1.0f, next (resonanceSmoother) + mod[ModDest::resonance]);

        // Output
        const float amplitude = ampEnvelope.getNextSample();
        const bool lastStep = ! ampEnvelope.isActive();
        const float outputGain = modulateLevel (next (outputGainSmoother), mod[ModDest::output], outputLevelMod);
        stepGains[static_cast<size_t> (j)] = outputGain * amplitude * mod[ModDest::amp];

        lfoRateMod = mod[ModDest::lfo1Rate];
        lfoDepthMod = mod[ModDest::lfo1Depth];

        // Noise: split between before the drive and filter and after them
        const float routing = juce::jlimit (0.0f, 1.0f, next (noiseRoutingSmoother));
        const float noiseLevel = modulateLevel (next (noiseLevelSmoother), mod[ModDest::noiseLevel], noiseLevelMod);
        levels.preFilterNoise = (1.0f - routing) * noiseLevel;
        step.postFilterNoise = routing * noiseLevel;

        if (lastStep)
            return j + 1;
    }
    return n;
}

void SynthEngine::applyVoiceSettings (const StepSettings& step) noexcept
{
    for (size_t i = 0; i < oscVoices.size(); ++i)
    {
        auto& voice = oscVoices[i];
        voice.frequency = step.frequency[i];
        voice.dcwDepth = step.dcwDepth[i];
        voice.driftAmount = step.drift[i];
        voice.pulseWidth = step.pulseWidth[i];
    }

    for (auto& sub : subOscillators)
    {
        sub.increment = step.subIncrement;
        sub.dcw = step.subDcw;
    }
}

void SynthEngine::applyChainSettings (const StepSettings& step, const float* onePoleGain, const std::array<float, 6>* allPass) noexcept
{
    // Set 2 of the drive and filter is heard only while the drive position
    // crossfades; outside a crossfade it needs no settings at all.
    const bool secondSetHeard = drivePositionFadeRemaining > 0 || useReferencePaths;

    for (auto& shaper : driveShapers)
        shaper.amount = step.driveAmount;
    if (secondSetHeard)
        for (auto& shaper : fadeDriveShapers)
            shaper.amount = step.driveAmount;

    if (useReferencePaths)
    {
        for (auto* filters : { &voiceFilters, &fadeVoiceFilters })
            for (auto& filter : *filters)
            {
                filter.setCutoff (step.cutoff);
                filter.setResonance (step.resonance);
            }
        return;
    }

    // One set of coefficients serves all four filters (they share rate and
    // cutoff), and the phase model's six tangents are only worked out while
    // that model is heard.
    const bool withPhase = voiceFilters[0].needsPhaseCoefficients()
                           || (secondSetHeard && fadeVoiceFilters[0].needsPhaseCoefficients());
    const double rate = 2.0 * baseSampleRate;
    const auto coefficients = onePoleGain == nullptr              ? VoiceFilter::computeCoefficients (step.cutoff, rate, withPhase)
                              : withPhase && allPass != nullptr ? VoiceFilter::computeCoefficients (step.cutoff, rate, *onePoleGain, *allPass)
                                                                : VoiceFilter::computeCoefficients (step.cutoff, rate, withPhase, *onePoleGain);

    for (auto& filter : voiceFilters)
    {
        filter.applyCoefficients (coefficients);
        filter.setResonance (step.resonance);
    }

    if (secondSetHeard)
        for (auto& filter : fadeVoiceFilters)
        {
            filter.applyCoefficients (coefficients);
            filter.setResonance (step.resonance);
        }
}

void SynthEngine::renderVoicePath (float* left, float* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const auto& step = stepSettings[static_cast<size_t> (j)];
        applyVoiceSettings (step);
        applyChainSettings (step, nullptr);

        noisePostLeft[static_cast<size_t> (j)] = noiseGenerators[0].nextSample() * step.postFilterNoise;
        noisePostRight[static_cast<size_t> (j)] = noiseGenerators[1].nextSample() * step.postFilterNoise;

        renderOversampledPair (left, right, 2 * j, step.levels);
    }
}

void SynthEngine::renderVoicesOneByOne (float& a1, float& b1, float& a2, float& b2) noexcept
{
    // The two voices of an oscillator often play one pitch from one state (no
    // drift, a mono or undetuned pair): the second then takes the first's
    // sample and state instead of rendering it again.
    const auto renderPair = [this] (OscillatorVoice& first, OscillatorVoice& second, float& a, float& b)
    {
        const bool alike = ! useReferencePaths && OscillatorVoice::rendersAlike (first, second);
        a = first.renderSample();
        if (alike)
        {
            second.followTwin (first);
            b = a;
        }
        else
        {
            b = second.renderSample();
        }
    };

    renderPair (oscVoices[0], oscVoices[1], a1, b1);
    renderPair (oscVoices[2], oscVoices[3], a2, b2);
}

void SynthEngine::renderSubOscillators (float (&samples)[2], const StepLevels& levels) noexcept
{
    const auto render = [] (SubOscillator& sub)
    {
        const float value = sub.mode != static_cast<int> (SubMode::sine)
                                ? evaluatePdShape (sub.shapeCache.get (sub.wave, sub.dcw), sub.phase) * sub.gain
                                : std::sin (twoPi * sub.phase);
        sub.phase += sub.increment;
        if (sub.phase >= 1.0f)
            sub.phase -= std::floor (sub.phase);
        return value;
    };

    // Both sub oscillators get the same settings and phase resets, so they play
    // alike: the right one takes the left one's sample and phase.
    auto& left = subOscillators[0];
    auto& right = subOscillators[1];
    const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
    const bool alike = ! useReferencePaths && same (left.phase, right.phase) && same (left.increment, right.increment)
                       && left.mode == right.mode && left.wave == right.wave && same (left.dcw, right.dcw)
                       && same (left.gain, right.gain);

    const float leftValue = render (left);
    float rightValue;
    if (alike)
    {
        right.phase = left.phase;
        rightValue = leftValue;
    }
    else
    {
        rightValue = render (right);
    }

    samples[0] = leftValue * levels.sub;
    samples[1] = rightValue * levels.sub;
}

inline SynthEngine::ChainInput SynthEngine::mixChainInput (float a1, float b1, float a2, float b2, float noiseLeft, float noiseRight,
                                                    const float (&sub)[2], const StepLevels& levels) noexcept
{
    ChainInput in;
    in.sub[0] = sub[0];
    in.sub[1] = sub[1];

    float l = noiseLeft * levels.preFilterNoise
              + (levels.ring ? (a1 * levels.osc1) * (a2 * levels.osc2) : a1 * levels.osc1 + a2 * levels.osc2);
    float r = noiseRight * levels.preFilterNoise
              + (levels.ring ? (b2 * levels.osc2) * (b1 * levels.osc1) : b2 * levels.osc2 + b1 * levels.osc1);

    l = voiceDcBlockers[0].process (l);
    r = voiceDcBlockers[1].process (r);

    // Where the sub joins: before the drive, after the filter, or fading between them.
    const auto weights = [] (int routing)
    {
        if (routing == static_cast<int> (SubRouting::preDrive))
            return std::pair<float, float> { 1.0f, 0.0f };
        if (routing == static_cast<int> (SubRouting::postFilter))
            return std::pair<float, float> { 0.0f, 1.0f };
        return std::pair<float, float> { 0.0f, 0.0f };
    };

    auto [preWeight, postWeight] = weights (subRoutingNow);
    if (subRoutingFadeRemaining > 0)
    {
        const float theta = crossfadeAngle (subRoutingFadeRemaining, subRoutingFadeLength);
        const auto [preBefore, postBefore] = weights (subRoutingBefore);
        preWeight = preBefore * std::cos (theta) + preWeight * std::sin (theta);
        postWeight = postBefore * std::cos (theta) + postWeight * std::sin (theta);
        --subRoutingFadeRemaining;
    }

    in.left = l + preWeight * in.sub[0];
    in.right = r + preWeight * in.sub[1];
    in.postWeight = postWeight;
    return in;
}

void SynthEngine::runDriveFilterStage (float& l, float& r, const StepLevels& levels) noexcept
{
    if (drivePositionFadeRemaining < 1)
    {
        processDriveFilterChain (driveShapers, voiceFilters, drivePositionNow, l, r, levels);
        return;
    }

    float oldLeft = l, oldRight = r;
    float newLeft = l, newRight = r;
    processDriveFilterChain (driveShapers, voiceFilters, drivePositionBefore, oldLeft, oldRight, levels);
    processDriveFilterChain (fadeDriveShapers, fadeVoiceFilters, drivePositionNow, newLeft, newRight, levels);

    const int remaining = drivePositionFadeRemaining;
    const float theta = crossfadeAngle (remaining, drivePositionFadeLength);
    --drivePositionFadeRemaining;
    const float c = std::cos (theta), s = std::sin (theta);
    l = oldLeft * c + newLeft * s;
    r = oldRight * c + newRight * s;

    if (remaining == 1)
        finishDrivePositionFade();
}

void SynthEngine::finishDrivePositionFade() noexcept
{
    // The set that faded in carries on as set 1 with the state it built up; the
    // other is cleared, ready for the next change.
    std::swap (driveShapers, fadeDriveShapers);
    std::swap (voiceFilters, fadeVoiceFilters);
    for (auto& shaper : fadeDriveShapers)
        shaper.clearState();
    for (auto& filter : fadeVoiceFilters)
        filter.clearState();
    drivePositionBefore = drivePositionNow;
}

void SynthEngine::renderOversampledPair (float* left, float* right, int index, const StepLevels& levels) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        float a1, b1, a2, b2;
        renderVoicesOneByOne (a1, b1, a2, b2);

        float sub[2];
        renderSubOscillators (sub, levels);
        const float noiseLeft = noiseGenerators[0].nextSample();
        const float noiseRight = noiseGenerators[1].nextSample();
        auto in = mixChainInput (a1, b1, a2, b2, noiseLeft, noiseRight, sub, levels);
        runDriveFilterStage (in.left, in.right, levels);

        left[index + k] = in.left + in.postWeight * in.sub[0];
        right[index + k] = in.right + in.postWeight * in.sub[1];
    }
}

// The voice path with the vector kernels, in passes over the chunk so that each
// kernel keeps its state in its lanes from one sample to the next: the four
// voices in one register, then the noise pair, the sub and the mix into the
// chain, then the drive of both channels of both oversampled samples of a step
// at once (it has no memory but the fold's previous input) and the filters of
// both channels side by side. No pass reads what a later one writes.
void SynthEngine::renderVoicePathWithKernels (float* left, float* right, int n) noexcept
{
    using namespace simd;
    const MathPasses& math = mathPasses (useBaselineInstructions ? InstructionSet::sse2 : bestInstructionSet());
    float* voices = voiceSamples.data()->values;
    const bool preFilter = drivePositionNow == static_cast<int> (DrivePosition::preFilter);

    // The filters' cutoffs of all steps, their powers of two in one pass; behind
    // a fold (which magnifies the last bit of its input) the runtime's.
    {
        float* octaves = cutoffPowers.data()->values;
        const int paddedSteps = (n + 7) / 8 * 8;
        for (int j = 0; j < paddedSteps; ++j)
            octaves[j] = j < n ? stepSettings[static_cast<size_t> (j)].cutoffOctaves : 0.0f;
        const auto rows = reinterpret_cast<Rows> (octaves);
        math.powersOfTwo (rows, rows, paddedSteps / 4);
        for (int j = 0; j < n; ++j)
        {
            auto& step = stepSettings[static_cast<size_t> (j)];
            const float power = step.exactVoices && ! preFilter ? std::exp2 (step.cutoffOctaves) : octaves[j];
            step.cutoff = cutoffFrom (power, step.baseCutoff);
        }
    }

    if (VoiceQuad::applies (oscVoices))
    {
        VoiceQuad quad (oscVoices, math);
        for (int tile = 0; tile < n; tile += VoiceQuad::tileSteps)
        {
            const auto* steps = stepSettings.data() + tile;
            const auto settingsOf = [steps] (int j)
            {
                const auto& step = steps[j];
                return VoiceQuad::Settings { Float4::load_aligned (step.frequency.data()), Float4::load_aligned (step.dcwDepth.data()),
                                             Float4::load_aligned (step.drift.data()), Float4::load_aligned (step.pulseWidth.data()) };
            };
            const auto sourceOf = [steps] (int j) { return steps[j].exactVoices ? MathSource::runtime : MathSource::vector; };
            quad.render (std::min (VoiceQuad::tileSteps, n - tile), settingsOf, sourceOf, voices + 8 * tile);
        }
        quad.finish();
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            applyVoiceSettings (stepSettings[static_cast<size_t> (j)]);
            for (int k = 0; k < 2; ++k)
            {
                float* v = voices + 8 * j + 4 * k;
                renderVoicesOneByOne (v[0], v[1], v[2], v[3]);
            }
        }
    }

    {
        std::optional<NoisePair> noisePair;
        if (NoisePair::applies (noiseGenerators[0], noiseGenerators[1]))
            noisePair.emplace (noiseGenerators[0], noiseGenerators[1]);

        // Each step draws three times from each generator: the post-filter
        // noise first, then one for each oversampled sample.
        const auto drawNoise = [&] (float& l, float& r)
        {
            if (noisePair)
            {
                const Lanes drawn (noisePair->draw());
                l = drawn[0];
                r = drawn[1];
            }
            else
            {
                l = noiseGenerators[0].nextSample();
                r = noiseGenerators[1].nextSample();
            }
        };

        // The sub oscillators: both get the same settings and phase resets, so
        // they play alike and the right one takes the left one's samples (and
        // phase), as the scalar path does; then a tile of samples at a time.
        const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
        auto& subLeft = subOscillators[0];
        auto& subRight = subOscillators[1];
        const bool subsAlike = same (subLeft.phase, subRight.phase) && subLeft.mode == subRight.mode
                               && subLeft.wave == subRight.wave && same (subLeft.gain, subRight.gain);
        float* subs = subSamples.data()->values;
        if (subsAlike)
        {
            for (int start = 0; start < 2 * n; start += SubTile::tileSamples)
            {
                const auto stepOf = [this, start] (int i)
                {
                    const auto& step = stepSettings[static_cast<size_t> ((start + i) / 2)];
                    return SubTile::Step { step.subIncrement, step.subDcw, step.exactVoices ? MathSource::runtime : MathSource::vector };
                };
                SubTile::render (subLeft, std::min (SubTile::tileSamples, 2 * n - start), stepOf, math, subs + start);
            }
            const auto& last = stepSettings[static_cast<size_t> (n - 1)];
            for (auto& sub : subOscillators)
            {
                sub.increment = last.subIncrement;
                sub.dcw = last.subDcw;
            }
            subRight.phase = subLeft.phase;
        }

        for (int j = 0; j < n; ++j)
        {
            const auto& step = stepSettings[static_cast<size_t> (j)];
            if (! subsAlike)
                for (auto& sub : subOscillators)
                {
                    sub.increment = step.subIncrement;
                    sub.dcw = step.subDcw;
                }

            float postLeft, postRight;
            drawNoise (postLeft, postRight);
            noisePostLeft[static_cast<size_t> (j)] = postLeft * step.postFilterNoise;
            noisePostRight[static_cast<size_t> (j)] = postRight * step.postFilterNoise;

            for (int k = 0; k < 2; ++k)
            {
                const float* v = voices + 8 * j + 4 * k;
                float noiseLeft, noiseRight;
                drawNoise (noiseLeft, noiseRight);
                float sub[2];
                if (subsAlike)
                    sub[0] = sub[1] = subs[2 * j + k] * step.levels.sub;
                else
                    renderSubOscillators (sub, step.levels);
                const auto in = mixChainInput (v[0], v[1], v[2], v[3], noiseLeft, noiseRight, sub, step.levels);
                const auto i = static_cast<size_t> (2 * j + k);
                left[i] = in.left;
                right[i] = in.right;
                postFilterSubLeft[i] = in.postWeight * in.sub[0];
                postFilterSubRight[i] = in.postWeight * in.sub[1];
            }
        }

        if (noisePair)
            noisePair->finish();
    }

    // Drive and filter. A set's soft or diode drive, while neither of its shapers
    // crossfades between modes, shapes a run of steps in one pass before or
    // after its filters (it has no memory but its last input); otherwise the
    // drive runs a step at a time.
    auto& shapers = driveShapers;
    auto& filters = voiceFilters;
    const auto drivePassApplies = [] (const std::array<DriveShaper, 2>& set)
    {
        const int mode = set[0].mode;
        return set[0].fadeRemaining <= 0 && set[1].fadeRemaining <= 0 && set[1].mode == mode
               && (mode == static_cast<int> (DriveMode::soft) || mode == static_cast<int> (DriveMode::diode));
    };

    const auto driveRun = [&] (std::array<DriveShaper, 2>& set, float* runLeft, float* runRight, int first, int count)
    {
        const int begin = 2 * first, length = 2 * count;
        for (int j = first; j < first + count; ++j)
            driveAmounts[static_cast<size_t> (2 * j)] = driveAmounts[static_cast<size_t> (2 * j + 1)] = stepSettings[static_cast<size_t> (j)].driveAmount;

        for (size_t side = 0; side < 2; ++side)
        {
            float* dry = side == 0 ? runLeft : runRight;
            float* shaped = side == 0 ? drivenLeft.data() : drivenRight.data();
            std::copy_n (dry + begin, length, shaped + begin);
            math.drive (set[0].mode, driveAmounts.data() + begin, shaped + begin, length);

            // The shaper remembers its last input, as DriveShaper::process does.
            set[side].previousInput = dry[begin + length - 1];

            for (int j = first; j < first + count; ++j)
            {
                const auto& levels = stepSettings[static_cast<size_t> (j)].levels;
                for (int i = 2 * j; i < 2 * j + 2; ++i)
                    dry[i] = dry[i] + (shaped[i] * levels.driveOutput - dry[i]) * levels.driveMix;
            }
        }
    };

    // The filters' settings of every step, their one-pole gains as one pass of
    // tangents of the cutoffs. Behind a fold (which magnifies the last bit of
    // its input) the filters are the scalar ones, with the runtime's tangent.
    const double filterRate = 2.0 * baseSampleRate;
    for (int j = 0; j < n; ++j)
        onePoleGains[static_cast<size_t> (j)] = VoiceFilter::onePoleGainArgument (stepSettings[static_cast<size_t> (j)].cutoff, filterRate);
    const auto exactFilterIn = [&] (int first, int count)
    {
        for (int j = first; j < first + count; ++j)
            if (stepSettings[static_cast<size_t> (j)].exactVoices && ! preFilter)
                return true;
        return false;
    };
    math.tangents (onePoleGains.data(), n);
    for (int j = 0; j < n; ++j)
    {
        const auto& step = stepSettings[static_cast<size_t> (j)];
        if (step.exactVoices && ! preFilter)
            onePoleGains[static_cast<size_t> (j)] = std::tan (VoiceFilter::onePoleGainArgument (step.cutoff, filterRate));
        filterSteps[static_cast<size_t> (j)] = { onePoleGains[static_cast<size_t> (j)], step.resonance, step.levels.filterMix, {} };
    }

    // While the phase model may be heard (in either set), its six all-pass
    // coefficients of every step likewise: their tangents in one pass.
    const bool allPassHeard = filters[0].needsPhaseCoefficients()
                              || (drivePositionFadeRemaining > 0 && fadeVoiceFilters[0].needsPhaseCoefficients());
    if (allPassHeard)
    {
        for (int j = 0; j < n; ++j)
            VoiceFilter::allPassTangentArguments (stepSettings[static_cast<size_t> (j)].cutoff, filterRate,
                                                  allPassTangents[static_cast<size_t> (j)]);
        math.tangents (allPassTangents.data()->data(), 6 * n);
        for (int j = 0; j < n; ++j)
        {
            const auto& step = stepSettings[static_cast<size_t> (j)];
            auto& tangents = allPassTangents[static_cast<size_t> (j)];
            if (step.exactVoices && ! preFilter)
            {
                VoiceFilter::allPassTangentArguments (step.cutoff, filterRate, tangents);
                for (auto& t : tangents)
                    t = std::tan (t);
            }
            auto& coefficients = filterSteps[static_cast<size_t> (j)].allPass;
            for (size_t i = 0; i < coefficients.size(); ++i)
                coefficients[i] = VoiceFilter::allPassCoefficientFromTangent (tangents[i]);
        }
    }
    const auto allPassOf = [&] (int j) { return allPassHeard ? &filterSteps[static_cast<size_t> (j)].allPass : nullptr; };

    // The scalar filters and shapers take their settings where they run, and at
    // the chunk's first and last step; the vector kernels take them directly.
    applyChainSettings (stepSettings[0], &onePoleGains[0], allPassOf (0));

    // One set's drive and filters over a run of steps, in passes, in its order.
    const auto runSet = [&] (std::array<DriveShaper, 2>& set, std::array<VoiceFilter, 2>& setFilters, int order, float* runLeft,
                             float* runRight, int first, int count)
    {
        FilterPair pair (math);
        const auto filterRun = [&]
        {
            pair.run (setFilters[0], setFilters[1], filterSteps.data() + first, runLeft + 2 * first, runRight + 2 * first, count);
            pair.release();
        };

        if (order == static_cast<int> (DrivePosition::preFilter))
        {
            driveRun (set, runLeft, runRight, first, count);
            filterRun();
        }
        else
        {
            filterRun();
            driveRun (set, runLeft, runRight, first, count);
        }
    };

    // While the drive position crossfades, both sets run: each over the steps
    // the crossfade fills, in passes, then the crossfade of their outputs
    // sample by sample, as runDriveFilterStage does.
    int first = 0;
    if (drivePositionFadeRemaining > 1 && drivePassApplies (driveShapers) && drivePassApplies (fadeDriveShapers)
        && FilterPair::applies (voiceFilters[0], voiceFilters[1]) && FilterPair::applies (fadeVoiceFilters[0], fadeVoiceFilters[1]))
    {
        const int fadeSteps = std::min (n, drivePositionFadeRemaining / 2);
        if (! exactFilterIn (0, fadeSteps))
        {
            const int fadeSamples = 2 * fadeSteps;
            float* newLeft = fadingLeft.data();
            float* newRight = fadingRight.data();
            std::copy_n (left, fadeSamples, newLeft);
            std::copy_n (right, fadeSamples, newRight);
            runSet (driveShapers, voiceFilters, drivePositionBefore, left, right, 0, fadeSteps);
            runSet (fadeDriveShapers, fadeVoiceFilters, drivePositionNow, newLeft, newRight, 0, fadeSteps);

            for (int i = 0; i < fadeSamples; ++i)
            {
                const int remaining = drivePositionFadeRemaining--;
                const float theta = crossfadeAngle (remaining, drivePositionFadeLength);
                const float c = std::cos (theta), s = std::sin (theta);
                left[i] = left[i] * c + newLeft[i] * s;
                right[i] = right[i] * c + newRight[i] * s;
                if (remaining == 1)
                    finishDrivePositionFade();
            }
            first = fadeSteps;
        }
    }

    const int rest = n - first;
    if (rest > 0 && drivePositionFadeRemaining <= 0 && drivePassApplies (shapers) && ! exactFilterIn (first, rest)
        && FilterPair::applies (filters[0], filters[1]))
    {
        // Nothing crossfades: one pass of the drive and one of the filters.
        runSet (shapers, filters, drivePositionNow, left, right, first, rest);
    }
    else if (rest > 0)
    {
        const bool restDrivePass = drivePositionFadeRemaining <= 0 && drivePassApplies (shapers);
        if (restDrivePass && preFilter)
            driveRun (shapers, left, right, first, rest);

        FilterPair filterPair (math);
        for (int j = first; j < n; ++j)
        {
            const auto& step = stepSettings[static_cast<size_t> (j)];
            const auto& levels = step.levels;
            applyChainSettings (step, &onePoleGains[static_cast<size_t> (j)], allPassOf (j));
            float* l = left + 2 * j;
            float* r = right + 2 * j;

            if (drivePositionFadeRemaining > 0)
            {
                // Both drive/filter sets run while the drive position crossfades:
                // outside the passes above, one sample at a time.
                filterPair.release();
                for (int k = 0; k < 2; ++k)
                    runDriveFilterStage (l[k], r[k], levels);
                continue;
            }

            const auto drive = [&]
            {
                const Float4 x = lanes (l[0], r[0], l[1], r[1]);
                Float4 shaped;
                if (driveQuadApplies (shapers[0], shapers[1]))
                {
                    shaped = shapeDriveQuad (shapers[0], shapers[1], x, math);
                }
                else
                {
                    // One at a time, the first sample before the second.
                    alignas (16) float out[4] { shapers[0].process (l[0]), shapers[1].process (r[0]), 0.0f, 0.0f };
                    out[2] = shapers[0].process (l[1]);
                    out[3] = shapers[1].process (r[1]);
                    shaped = Float4::load_aligned (out);
                }
                const Lanes y (x + (shaped * levels.driveOutput - x) * levels.driveMix);
                l[0] = y[0], r[0] = y[1], l[1] = y[2], r[1] = y[3];
            };

            const auto filter = [&]
            {
                if (FilterPair::applies (filters[0], filters[1]) && ! (step.exactVoices && ! preFilter))
                {
                    filterPair.run (filters[0], filters[1], &filterSteps[static_cast<size_t> (j)], l, r, 1);
                    return;
                }

                filterPair.release();
                for (int k = 0; k < 2; ++k)
                {
                    l[k] = l[k] + (filters[0].process (l[k]) - l[k]) * levels.filterMix;
                    r[k] = r[k] + (filters[1].process (r[k]) - r[k]) * levels.filterMix;
                }
            };

            if (preFilter)
            {
                if (! restDrivePass)
                    drive();
                filter();
            }
            else
            {
                filter();
                if (! restDrivePass)
                    drive();
            }
        }
        filterPair.release();

        if (restDrivePass && ! preFilter)
            driveRun (shapers, left, right, first, rest);
    }
    applyChainSettings (stepSettings[static_cast<size_t> (n - 1)], &onePoleGains[static_cast<size_t> (n - 1)], allPassOf (n - 1));

    for (int i = 0; i < 2 * n; ++i)
    {
        left[i] += postFilterSubLeft[static_cast<size_t> (i)];
        right[i] += postFilterSubRight[static_cast<size_t> (i)];
    }
}

void SynthEngine::processDriveFilterChain (std::array<DriveShaper, 2>& shapers, std::array<VoiceFilter, 2>& filters,
                                           int order, float& left, float& right, const StepLevels& levels) noexcept
{
    const auto drive = [&] (size_t side, float x)
    { return x + (shapers[side].process (x) * levels.driveOutput - x) * levels.driveMix; };
    const auto filter = [&] (size_t side, float x) { return x + (filters[side].process (x) - x) * levels.filterMix; };

    if (order == static_cast<int> (DrivePosition::preFilter))
    {
        const float yL = drive (0, left);
        const float yR = drive (1, right);
        left = filter (0, yL);
        right = filter (1, yR);
    }
    else
    {
        const float yL = filter (0, left);
        const float yR = filter (1, right);
        left = drive (0, yL);
        right = drive (1, yR);
    }
}
} // namespace vestrel
