#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/DcBlocker.h"
#include "engine/DriveShaper.h"
#include "engine/Lfo.h"
#include "engine/ModMatrix.h"
#include "engine/NoiseGenerator.h"
#include "engine/OscillatorVoice.h"
#include "engine/SubOscillator.h"
#include "engine/VoiceFilter.h"
#include "engine/simd/VectorMath.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace vestrel
{
namespace simd
{
class HalfBandDownsampler;
} // namespace simd

// The synthesizer's single monophonic voice. Two phase-distortion oscillators of
// two voices each (A left, B right) are mixed or ring-multiplied with noise at
// twice the host rate, DC-blocked, joined by the sub oscillator, sent through a
// drive stage and a filter in either order, downsampled, joined by the
// post-filter noise, shaped by the amplitude envelope and output gain,
// DC-blocked again and added into the host's buffer.
//
// The engine reads its settings itself from the parameter tree's raw values,
// once per rendered chunk, and smooths the continuous ones per host sample.
class SynthEngine
{
public:
    explicit SynthEngine (juce::AudioProcessorValueTreeState& parameters);
    ~SynthEngine();

    // Message thread, while no audio is rendered; may allocate.
    void prepare (double sampleRate, int maximumBlockSize);
    int getLatencySamples() const noexcept;

    // Adds the voice into samples [startSample, startSample + numSamples) of
    // channels 0 and 1 (or folded into channel 0 of a mono buffer); adds nothing
    // while the amplitude envelope is idle.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    void noteOn (int note, float velocity, bool legato) noexcept;
    void noteOff() noexcept;

    // Written by the processor.
    std::atomic<float> modWheel { 0.0f };
    std::atomic<float> aftertouch { 0.0f };
    float pitchBend = 0.0f;
    float hostBpm = 0.0f;

    // The key of the sounding note before the octave shift; -1 after noteOff.
    int currentNote = -1;

    bool isSounding() const noexcept { return ampEnvelope.isActive(); }

    // Tests only: take none of the shortcuts that give the same sound for less
    // (shared filter coefficients, settings for the idle drive/filter set, one
    // render for two voices or sub oscillators that play alike, no LFO settings
    // handed over again unchanged, no upsampling of the silent work buffer), and
    // compute with the scalar kernels: the reference for all of it.
    bool useReferencePaths = false;

    // Tests only: compute the voice path one voice, channel and sample at a time
    // with the runtime's math functions instead of the vector kernels of
    // VectorKernels.h: the reference those are held to.
    bool useScalarKernels = false;

    // Tests only: the vector kernels' math in SSE2 even where the processor
    // offers AVX2 and FMA, as on a baseline x86-64 machine.
    bool useBaselineInstructions = false;

private:
    // Raw parameter values the engine reads, in binding order.
    enum VoiceParameter
    {
        pPhaseMode, pMode, pDetuneMode, pStereoMode, pOsc1Wave, pOsc2Wave, pSubWave, pSubMode, pSyncOsc1, pSyncOsc2,
        pDriveMode, pDrivePosition, pDriveAutoMakeup, pFilterModel, pNoiseColour, pSubRouting, pVelToFilterEnv,
        pVelToDrive, pOsc2PhaseOffset, pLfo1Retrig, pGlideTime, pOctave, pOsc1Level, pOsc2Level, pSubLevel, pDrive,
        pOsc2Detune, pOsc2DetuneHz, pOsc1DcwDepth, pOsc2DcwDepth, pOscDrift, pSubDcwDepth, pFilterCutoff, pFilterReso,
        pFilterEnvAmount, pOutputGain, pLfo1Rate, pLfo1Depth, pLfo1Phase, pNoiseLevel, pNoiseRouting,
        pOsc1PulseWidth, pOsc2PulseWidth, pDriveGain, pDriveEnabled, pFilterEnabled,
        numVoiceParameters
    };

    struct MatrixSlotParameters
    {
        std::atomic<float>* source = nullptr;
        std::atomic<float>* destination = nullptr;
        std::atomic<float>* amount = nullptr;
        std::atomic<float>* curve = nullptr;
    };

    struct EnvelopeParams
    {
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* sustain = nullptr;
        std::atomic<float>* release = nullptr;

        juce::ADSR::Parameters read() const noexcept;
    };

    using Smoother = juce::SmoothedValue<float>;

    // The last argument and result of a costly pure function of one control
    // value: a value that holds still from one control step to the next costs a
    // comparison instead of a power. Arguments are compared bit for bit, so the
    // result is always exactly what calling the function would give.
    class Remembered
    {
    public:
        template <typename Function>
        float operator() (float argument, Function&& function) noexcept
        {
            if (! valid || std::memcmp (&lastArgument, &argument, sizeof (float)) != 0)
            {
                lastArgument = argument;
                lastResult = function (argument);
                valid = true;
            }
            return lastResult;
        }

    private:
        float lastArgument = 0.0f;
        float lastResult = 0.0f;
        bool valid = false;
    };

    // Values fixed for both oversampled samples of one control step.
    struct StepLevels
    {
        float osc1 = 0.0f, osc2 = 0.0f, sub = 0.0f;
        float preFilterNoise = 0.0f;
        float driveOutput = 1.0f, driveMix = 1.0f, filterMix = 1.0f;
        bool ring = false;
    };

    void bindVoiceParameters();
    void bindMatrixParameters();
    void bindEnvelopeParameters();

    void updateParameterTargets() noexcept;
    void readMatrixSlots() noexcept;
    void updateEnvelopes() noexcept;
    void updateFilterEnvelopeSettings() noexcept;
    void updateModes() noexcept;
    void snapParameters() noexcept;
    void updateGlide() noexcept;
    void updateLfoRate (float rateHz, float rateForDivision, float phaseDegrees) noexcept;
    void configureLfo (float rateHz, float rateForDivision, float phaseDegrees) noexcept;
    void resetPhases (float osc2Phase) noexcept;
    void jumpSmoothersToTargets() noexcept;
    std::array<Smoother*, 30> collectSmoothers() noexcept;

    void renderChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    // What one control step decides for the voice path: everything the two
    // oversampled samples of the step are rendered with.
    struct StepSettings
    {
        alignas (16) std::array<float, 4> frequency {}; // osc 1 A, osc 1 B, osc 2 A, osc 2 B
        alignas (16) std::array<float, 4> dcwDepth {};
        alignas (16) std::array<float, 4> drift {};
        alignas (16) std::array<float, 4> pulseWidth {};
        float subIncrement = 0.0f, subDcw = 0.0f;
        float driveAmount = 1.0f;
        float cutoffOctaves = 0.0f, baseCutoff = 20000.0f; // cutoff = baseCutoff x 2^cutoffOctaves, clamped
        float cutoff = 20000.0f, resonance = 0.0f;
        float postFilterNoise = 0.0f;
        bool exactVoices = false; // the vector kernels render the voices with the runtime's math functions
        StepLevels levels;
    };

    // cutoffsInOnePass: leave each step's cutoff to the vector kernels' pass.
    int runControlSteps (int numSamples, bool cutoffsInOnePass) noexcept;
    template <bool smoothersSteady>
    int runControlStepsWith (int numSamples, bool cutoffsInOnePass) noexcept;
    void applyVoiceSettings (const StepSettings& step) noexcept;
    void applyChainSettings (const StepSettings& step, const float* onePoleGain,
                             const std::array<float, 6>* allPass = nullptr) noexcept;
    void renderVoicePath (float* left, float* right, int numSamples) noexcept;
    void renderVoicePathWithKernels (float* left, float* right, int numSamples) noexcept;
    void renderOversampledPair (float* left, float* right, int index, const StepLevels& levels) noexcept;
    void renderVoicesOneByOne (float& a1, float& b1, float& a2, float& b2) noexcept;

    // One oversampled sample on its way into the drive/filter chain: the voice
    // and pre-filter noise mix with the sub's share before the chain, and the
    // sub's share after it.
    struct ChainInput
    {
        float left = 0.0f, right = 0.0f;
        float sub[2] {};
        float postWeight = 0.0f;
    };
    ChainInput mixChainInput (float a1, float b1, float a2, float b2, float noiseLeft, float noiseRight,
                              const float (&sub)[2], const StepLevels& levels) noexcept;
    void renderSubOscillators (float (&samples)[2], const StepLevels& levels) noexcept;
    void finishDrivePositionFade() noexcept;
    void runDriveFilterStage (float& left, float& right, const StepLevels& levels) noexcept;
    void processDriveFilterChain (std::array<DriveShaper, 2>& shapers, std::array<VoiceFilter, 2>& filters, int order,
                                  float& left, float& right, const StepLevels& levels) noexcept;

    float raw (VoiceParameter parameter) const noexcept;
    int rawIndex (VoiceParameter parameter) const noexcept;
    int octaveShift() const noexcept;

    juce::AudioProcessorValueTreeState& apvts;

    std::array<OscillatorVoice, 4> oscVoices; // osc 1 A, osc 1 B, osc 2 A, osc 2 B
    std::array<SubOscillator, 2> subOscillators;
    std::array<DcBlocker, 2> voiceDcBlockers;
    std::array<DcBlocker, 2> outputDcBlockers;
    std::array<DriveShaper, 2> driveShapers;
    std::array<VoiceFilter, 2> voiceFilters;
    std::array<NoiseGenerator, 2> noiseGenerators;
    std::array<DriveShaper, 2> fadeDriveShapers;
    std::array<VoiceFilter, 2> fadeVoiceFilters;

    juce::ADSR ampEnvelope;
    juce::ADSR filterEnvelope;
    juce::ADSR osc1DcwEnvelope;
    juce::ADSR osc2DcwEnvelope;

    Lfo lfo;

    juce::dsp::Oversampling<float> oversampling;
    // The oversampler's own 2x buffer, found once in prepare: upsampling the
    // work buffer every chunk would only fill it with zeros that are cleared
    // straight away.
    juce::dsp::AudioBlock<float> oversampledStorage;
    // Its downsampling stage for both channels at once (VectorKernels.h).
    std::unique_ptr<simd::HalfBandDownsampler> downsampler;

    Smoother osc1LevelSmoother, osc2LevelSmoother, subLevelSmoother, driveSmoother, osc2DetuneSmoother,
        osc2DetuneHzSmoother, osc1DcwDepthSmoother, osc2DcwDepthSmoother, driftSmoother, subDcwDepthSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother;
    Smoother resonanceSmoother, filterEnvAmountSmoother, outputGainSmoother, modWheelSmoother, aftertouchSmoother,
        pitchBendSmoother, lfoRateSmoother, lfoDepthSmoother, lfoPhaseSmoother, noiseLevelSmoother,
        noiseRoutingSmoother, osc1PulseWidthSmoother, osc2PulseWidthSmoother, driveGainSmoother;
    Smoother driveEnabledSmoother, filterEnabledSmoother;
    Smoother filterAttackSmoother, filterDecaySmoother, filterSustainSmoother, filterReleaseSmoother;

    std::array<std::atomic<float>*, numVoiceParameters> voiceParameters {};
    std::array<MatrixSlotParameters, numModSlots> matrixParameters {};
    std::atomic<float>* lfoShapeValue = nullptr;
    std::atomic<float>* lfoSyncValue = nullptr;
    juce::NormalisableRange<float> lfoRateRange { 0.05f, 20.0f, 0.0f, 1.0f };
    Remembered ratePosition; // the rate knob's normalised position, for the sync divisions

    // The LFO settings last handed over: the same ones again change nothing.
    struct LfoSettings
    {
        float rateHz = 0.0f, rateForDivision = 0.0f, phaseDegrees = 0.0f;
        int shape = 0;
        bool synced = false;
        bool valid = false;
    };
    LfoSettings lfoSettings;
    int lfoShapeNow = 0;     // the chunk's lfo1Shape
    bool lfoSyncedNow = false; // and lfo1Sync
    Remembered pitchRatio, keyFrequency, detuneRatio, driveMakeup, driveGainFromDb;
    Remembered osc1LevelMod, osc2LevelMod, subLevelMod, outputLevelMod, noiseLevelMod;

    double baseSampleRate = 44100.0;
    float glideNote = 0.0f;
    float targetNote = 0.0f;
    float glideCoefficient = 1.0f;
    float velocity = 1.0f;
    float keyTrack = 0.5f;
    float filterEnvVelocityScale = 1.0f;
    float driveVelocityScale = 1.0f;

    int drivePositionNow = 0, drivePositionBefore = 0;
    int subRoutingNow = 0, subRoutingBefore = 0;
    int drivePositionFadeRemaining = 0, drivePositionFadeLength = 1;
    int subRoutingFadeRemaining = 0, subRoutingFadeLength = 1;
    int fadeInLength = 1, fadeInRemaining = 0;

    std::array<ModSlot, numModSlots> matrixSlots {};
    float lfoRateMod = 0.0f;
    float lfoDepthMod = 0.0f;
    float osc2PhaseMod = 0.0f;

    EnvelopeParams ampParams, filterParams, osc1DcwParams, osc2DcwParams;

    juce::AudioBuffer<float> workBuffer;
    std::vector<StepSettings> stepSettings;
    // Eight floats aligned for the widest vector registers: per step, its two
    // oversampled samples of the four voices; or eight samples of the sub.
    struct alignas (32) EightFloats
    {
        float values[8];
    };
    std::vector<EightFloats> voiceSamples;
    std::vector<EightFloats> subSamples;
    std::vector<EightFloats> cutoffPowers;
    std::vector<float> postFilterSubLeft, postFilterSubRight;   // per oversampled sample
    std::vector<float> driveAmounts, drivenLeft, drivenRight;   // per oversampled sample, for the drive pass
    std::vector<float> fadingLeft, fadingRight;                 // per oversampled sample, the set fading in
    std::vector<float> onePoleGains;                            // per step, the filters' tangents
    std::vector<simd::FilterStep> filterSteps;                  // per step, what the vector filters take
    std::vector<std::array<float, 6>> allPassTangents;          // per step, the phase model's tangents
    int foldFadeSteps = 0; // control steps left of a drive-mode crossfade away from the fold
    std::vector<float> stepGains;
    std::vector<float> noisePostLeft;
    std::vector<float> noisePostRight;

    JUCE_DECLARE_NON_COPYABLE (SynthEngine)
};
} // namespace vestrel
