#include "engine/SynthEngine.h"

#include "engine/Crossfade.h"
#include "engine/PdWaveform.h"
#include "engine/SilenceFloors.h"

#include <cmath>
#include <limits>

namespace vestrel
{
namespace
{
constexpr float twoPi = 6.2831855f;

constexpr double smoothingSeconds = 0.005;  // continuous parameters glide over 5 ms
constexpr double crossfadeSeconds = 0.005;  // mode switches fade with equal power over 5 ms
constexpr double fadeInSeconds = 0.003;     // a note from silence fades in over 3 ms
constexpr int minimumWorkSamples = 64;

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

    // The loudness table is measured on first use; do that here rather than at the
    // first note on the audio thread.
    pdWaveGain();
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

    stepGains.resize (static_cast<size_t> (workSamples), 0.0f);
    noisePostLeft.resize (static_cast<size_t> (workSamples), 0.0f);
    noisePostRight.resize (static_cast<size_t> (workSamples), 0.0f);

    fadeInLength = fadeSamples (sampleRate, fadeInSeconds);
    fadeInRemaining = 0;

    workBuffer.setSize (2, workSamples, false, false, true);

    bindVoiceParameters();
    bindMatrixParameters();
    bindEnvelopeParameters();
    lfoShapeValue = apvts.getRawParameterValue ("lfo1Shape");
    lfoSyncValue = apvts.getRawParameterValue ("lfo1Sync");
    if (auto* rate = apvts.getParameter ("lfo1Rate"))
        lfoRateRange = rate->getNormalisableRange();
    ratePosition = {};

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
    // The knob's position only changes while the rate is being turned; the
    // skewed range's power function needn't run at every control step.
    const float position = ratePosition (rateForDivision, [this] (float rate) { return lfoRateRange.convertTo0to1 (rate); });
    const int shape = lfoShapeValue != nullptr ? truncateToInt (lfoShapeValue->load (std::memory_order_relaxed)) : 0;
    const bool synced = lfoSyncValue != nullptr && truncateToInt (lfoSyncValue->load (std::memory_order_relaxed)) == 1;
    lfo.configure (rateHz, position, shape, synced, phaseDegrees);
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

    lfo.setTempo (hostBpm > 0.0f ? hostBpm : 120.0f);
    updateLfoRate (lfoRateSmoother.getCurrentValue(), lfoRateSmoother.getCurrentValue(),
                   lfoPhaseSmoother.getCurrentValue());

    StepLevels levels;
    levels.ring = rawIndex (pMode) == static_cast<int> (OscMixMode::ring);
    const bool hzDetune = rawIndex (pDetuneMode) != 0;
    const bool mono = rawIndex (pStereoMode) == static_cast<int> (StereoMode::mono);
    const bool autoMakeup = raw (pDriveAutoMakeup) > 0.5f;

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (workBuffer.getWritePointer (channel), n);

    juce::dsp::AudioBlock<float> workBlock (workBuffer);
    auto hostBlock = workBlock.getSubBlock (0, static_cast<size_t> (n));
    auto oversampledBlock = oversampling.processSamplesUp (hostBlock);
    oversampledBlock.clear();
    float* oversampledLeft = oversampledBlock.getChannelPointer (0);
    float* oversampledRight = oversampledBlock.getChannelPointer (1);

    for (int j = 0; j < n; ++j)
    {
        glideNote += (targetNote - glideNote) * glideCoefficient;
        // The filter envelope's settings glide sample by sample like every other
        // setting, so the envelope is the same wherever the host's blocks fall.
        updateFilterEnvelopeSettings();
        const float filterEnvelopeLevel = filterEnvelope.getNextSample();
        for (auto* smoother : { &filterAttackSmoother, &filterDecaySmoother, &filterSustainSmoother, &filterReleaseSmoother })
            smoother->getNextValue();
        const float wheel = modWheelSmoother.getNextValue();
        const float pressure = aftertouchSmoother.getNextValue();
        const float dcwEnvelope1 = osc1DcwEnvelope.getNextSample();
        const float dcwEnvelope2 = osc2DcwEnvelope.getNextSample();

        const float rate = lfoRateSmoother.getNextValue();
        const float degrees = lfoPhaseSmoother.getNextValue();
        updateLfoRate (juce::jlimit (0.001f, 200.0f, rate + lfoRateMod), rate, degrees);
        const float depth = lfoDepthSmoother.getNextValue();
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
        const float bend = pitchBendSmoother.getNextValue();
        const float pitchOffset = mod[ModDest::pitch] + bend;
        const float ratio = pitchOffset != 0.0f ? pitchRatio (pitchOffset, [] (float p) { return std::exp2 (p / 12.0f); }) : 1.0f;
        const float baseFrequency = keyFrequency (glideNote, [] (float key) { return referencePitchHz * std::exp2 ((key - referenceKey) / 12.0f); })
                                    * ratio;

        float osc2FrequencyA, osc2FrequencyB;
        if (hzDetune)
        {
            const float detune = osc2DetuneHzSmoother.getNextValue() + mod[ModDest::osc2DetuneHz];
            osc2DetuneSmoother.getNextValue();
            osc2FrequencyA = baseFrequency + detune;
            osc2FrequencyB = mono ? baseFrequency + detune : baseFrequency - detune;
        }
        else
        {
            const float cents = osc2DetuneSmoother.getNextValue() + mod[ModDest::osc2Detune];
            osc2DetuneHzSmoother.getNextValue();
            const float osc2Ratio = detuneRatio (cents, [] (float c) { return std::exp2 (c / 1200.0f); });
            osc2FrequencyA = baseFrequency * osc2Ratio;
            osc2FrequencyB = mono ? baseFrequency * osc2Ratio : baseFrequency / osc2Ratio;
        }

        oscVoices[0].frequency = oscVoices[1].frequency = baseFrequency;
        oscVoices[2].frequency = osc2FrequencyA;
        oscVoices[3].frequency = osc2FrequencyB;
        // The sub's pitch is a key's frequency, never below 0 Hz; a pitch raised
        // past half the voice's rate stays just under it, like the oscillators'.
        for (auto& sub : subOscillators)
            sub.increment = std::min (baseFrequency * 0.5f * sub.inverseSampleRate, OscillatorVoice::highestIncrement);

        // Tone
        const float dcw1 = juce::jlimit (0.0f, 1.0f, osc1DcwDepthSmoother.getNextValue() + mod[ModDest::osc1Dcw]);
        const float dcw2 = juce::jlimit (0.0f, 1.0f, osc2DcwDepthSmoother.getNextValue() + mod[ModDest::osc2Dcw]);
        oscVoices[0].dcwDepth = oscVoices[1].dcwDepth = dcw1;
        oscVoices[2].dcwDepth = oscVoices[3].dcwDepth = dcw2;

        const float drift = juce::jlimit (0.0f, 1.0f, driftSmoother.getNextValue() + mod[ModDest::drift]);
        for (auto& voice : oscVoices)
            voice.driftAmount = drift;

        const float subDcw = juce::jlimit (0.0f, 1.0f, subDcwDepthSmoother.getNextValue() + mod[ModDest::subDcw]);
        for (auto& sub : subOscillators)
            sub.dcw = subDcw;

        const float pw1 = juce::jlimit (0.05f, 0.95f, osc1PulseWidthSmoother.getNextValue() + mod[ModDest::osc1Pw]);
        const float pw2 = juce::jlimit (0.05f, 0.95f, osc2PulseWidthSmoother.getNextValue() + mod[ModDest::osc2Pw]);
        oscVoices[0].pulseWidth = oscVoices[1].pulseWidth = pw1;
        oscVoices[2].pulseWidth = oscVoices[3].pulseWidth = pw2;

        // Levels
        levels.osc1 = modulateLevel (osc1LevelSmoother.getNextValue(), mod[ModDest::osc1Level], osc1LevelMod);
        levels.osc2 = modulateLevel (osc2LevelSmoother.getNextValue(), mod[ModDest::osc2Level], osc2LevelMod);
        levels.sub = modulateLevel (subLevelSmoother.getNextValue(), mod[ModDest::subLevel], subLevelMod);

        // Drive
        const float driveDb = driveSmoother.getNextValue() * driveVelocityScale + mod[ModDest::drive];
        float makeup = 1.0f;
        if (autoMakeup && driveDb > 0.01f)
        {
            const int shape = driveShapers[0].mode;
            const float share = shape == static_cast<int> (DriveMode::diode)  ? makeupDiode
                                : shape == static_cast<int> (DriveMode::fold) ? makeupFold
                                                                              : makeupSoft;
            makeup = driveMakeup (share * driveDb, [] (float db) { return std::pow (10.0f, db / 20.0f); });
        }
        levels.driveOutput = driveGainSmoother.getNextValue() * makeup;
        levels.driveMix = juce::jlimit (0.0f, 1.0f, driveEnabledSmoother.getNextValue());
        levels.filterMix = juce::jlimit (0.0f, 1.0f, filterEnabledSmoother.getNextValue());

        // Set 2 of the drive and filter is heard only while the drive position
        // crossfades; outside a crossfade it needs no settings at all.
        const bool secondSetHeard = drivePositionFadeRemaining > 0 || useReferencePaths;

        const float driveAmount = driveGainFromDb (juce::jlimit (0.0f, maximumDriveDb, driveDb),
                                                   [] (float db) { return std::pow (10.0f, db / 20.0f); });
        for (auto& shaper : driveShapers)
            shaper.amount = driveAmount;
        if (secondSetHeard)
            for (auto& shaper : fadeDriveShapers)
                shaper.amount = driveAmount;

        // Filter
        const float baseCutoff = cutoffSmoother.getNextValue();
        const float envelopeAmount = filterEnvAmountSmoother.getNextValue();
        const float cutoffSemitones = (envelopeAmount * filterEnvVelocityScale + mod[ModDest::filterEnv]) * filterEnvelopeLevel
                                      + mod[ModDest::cutoff];
        const float cutoff = juce::jlimit (20.0f, 20000.0f, std::exp2 (cutoffSemitones / 12.0f) * baseCutoff);
        const float resonance = juce::jlimit (0.0f, 1.0f, resonanceSmoother.getNextValue() + mod[ModDest::resonance]);

        if (useReferencePaths)
        {
            for (auto* filters : { &voiceFilters, &fadeVoiceFilters })
                for (auto& filter : *filters)
                {
                    filter.setCutoff (cutoff);
                    filter.setResonance (resonance);
                }
        }
        else
        {
            // One set of coefficients serves all four filters (they share rate and
            // cutoff), and the phase model's six tangents are only worked out
            // while that model is heard.
            const bool withPhase = voiceFilters[0].needsPhaseCoefficients()
                                   || (secondSetHeard && fadeVoiceFilters[0].needsPhaseCoefficients());
            const auto coefficients = VoiceFilter::computeCoefficients (cutoff, 2.0 * baseSampleRate, withPhase);

            for (auto& filter : voiceFilters)
            {
                filter.applyCoefficients (coefficients);
                filter.setResonance (resonance);
            }

            if (secondSetHeard)
                for (auto& filter : fadeVoiceFilters)
                {
                    filter.applyCoefficients (coefficients);
                    filter.setResonance (resonance);
                }
        }

        // Output
        const float amplitude = ampEnvelope.getNextSample();
        const bool lastStep = ! ampEnvelope.isActive();
        const float outputGain = modulateLevel (outputGainSmoother.getNextValue(), mod[ModDest::output], outputLevelMod);
        stepGains[static_cast<size_t> (j)] = outputGain * amplitude * mod[ModDest::amp];

        lfoRateMod = mod[ModDest::lfo1Rate];
        lfoDepthMod = mod[ModDest::lfo1Depth];

        // Noise: split between before the drive and filter and after them
        const float routing = juce::jlimit (0.0f, 1.0f, noiseRoutingSmoother.getNextValue());
        const float noiseLevel = modulateLevel (noiseLevelSmoother.getNextValue(), mod[ModDest::noiseLevel], noiseLevelMod);
        levels.preFilterNoise = (1.0f - routing) * noiseLevel;
        const float postGain = routing * noiseLevel;
        noisePostLeft[static_cast<size_t> (j)] = noiseGenerators[0].nextSample() * postGain;
        noisePostRight[static_cast<size_t> (j)] = noiseGenerators[1].nextSample() * postGain;

        renderOversampledPair (oversampledLeft, oversampledRight, 2 * j, levels);

        // The voice stops at the sample its envelope ends on, not at the end of
        // the chunk: what it leaves behind (filter, blocker and oscillator states)
        // must not depend on how the host cut its blocks.
        if (lastStep)
        {
            n = j + 1;
            hostBlock = workBlock.getSubBlock (0, static_cast<size_t> (n));
            break;
        }
    }

    oversampling.processSamplesDown (hostBlock);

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

void SynthEngine::renderOversampledPair (float* left, float* right, int index, const StepLevels& levels) noexcept
{
    for (int k = 0; k < 2; ++k)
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

        float a1, b1, a2, b2;
        renderPair (oscVoices[0], oscVoices[1], a1, b1);
        renderPair (oscVoices[2], oscVoices[3], a2, b2);

        float subSamples[2];
        for (size_t side = 0; side < 2; ++side)
        {
            auto& sub = subOscillators[side];
            const float value = sub.mode != static_cast<int> (SubMode::sine)
                                    ? evaluatePdShape (sub.shapeCache.get (sub.wave, sub.dcw), sub.phase) * sub.gain
                                    : std::sin (twoPi * sub.phase);
            sub.phase += sub.increment;
            if (sub.phase >= 1.0f)
                sub.phase -= std::floor (sub.phase);
            subSamples[side] = value * levels.sub;
        }

        const float noiseLeft = noiseGenerators[0].nextSample();
        const float noiseRight = noiseGenerators[1].nextSample();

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

        l += preWeight * subSamples[0];
        r += preWeight * subSamples[1];

        if (drivePositionFadeRemaining < 1)
        {
            processDriveFilterChain (driveShapers, voiceFilters, drivePositionNow, l, r, levels);
        }
        else
        {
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
            {
                // The set that faded in carries on as set 1 with the state it built
                // up; the other is cleared, ready for the next change.
                std::swap (driveShapers, fadeDriveShapers);
                std::swap (voiceFilters, fadeVoiceFilters);
                for (auto& shaper : fadeDriveShapers)
                    shaper.clearState();
                for (auto& filter : fadeVoiceFilters)
                    filter.clearState();
                drivePositionBefore = drivePositionNow;
            }
        }

        left[index + k] = l + postWeight * subSamples[0];
        right[index + k] = r + postWeight * subSamples[1];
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
