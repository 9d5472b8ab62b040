#pragma once

#include <array>

namespace vestrel
{
// How the models saturate and what they put out, shared by
// VoiceFilter::processModel and the engine's vector kernels.
namespace filtershape
{
// Resonance 0..1 scales each model's feedback; the ladder and diode reach the
// edge of self-oscillation, the state and phase models stay just short of it.
constexpr float ladderFeedbackRange = 3.95f;
constexpr float diodeFeedbackRange = 4.2f;
constexpr float stateFeedbackRange = 0.95f;
constexpr float phaseFeedbackRange = 0.95f;

// The diode's feedback saturates more softly when it swings negative.
constexpr float diodeNegativeKnee = 0.85f;
// Its output takes away 60 % of the 30 Hz low-passed signal: lean bass.
constexpr float diodeLowRemoval = 0.6f;
constexpr float diodeOutputLevel = 0.95f;
constexpr float stateOutputLevel = 0.85f;
// Dry and all-passed signal in equal parts: the sum cancels into notches.
constexpr float phaseMix = 0.5f;
} // namespace filtershape

// The resonant low-pass of one channel, in four models (`FilterModel`). Every
// model keeps its own state and coefficients, so a model change crossfades
// between two filters that both keep running, and a model that is switched away
// resumes from where it stopped when it comes back.
//
// Ladder, diode and state are four cascaded zero-delay one-pole sections that
// differ in their feedback and output; phase is six all-pass sections with
// feedback, mixed with the dry input so its notches sweep with the cutoff.
struct VoiceFilter
{
    // Four one-pole sections with feedback k; used by the ladder and state models.
    struct CascadeModel
    {
        double sampleRate = 44100.0;
        float g = 0.0f;
        float k = 0.0f;
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    // The cascade plus a 30 Hz low-pass used to thin out the bass at the output.
    struct DiodeModel
    {
        double sampleRate = 44100.0;
        float g = 0.0f;
        float k = 0.0f;
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        float low = 0.0f;
        float lowCoefficient = 0.0f;
    };

    struct PhaseModel
    {
        double sampleRate = 44100.0;
        float cutoff = 1000.0f;
        float k = 0.0f;
        float lastOutput = 0.0f;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f, a5 = 0.0f, a6 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f, z3 = 0.0f, z4 = 0.0f, z5 = 0.0f, z6 = 0.0f;
    };

    // Everything a cutoff sets, for every model at one sample rate. The engine
    // computes it once per control step and applies it to all of its filters;
    // the result is bit for bit what setCutoff gives each filter.
    struct Coefficients
    {
        float g = 0.0f;              // one-pole gain shared by ladder, diode and state
        float lowCoefficient = 0.0f; // diode's 30 Hz low-pass
        float cutoff = 1000.0f;      // the clamped cutoff (phase model)
        bool hasPhase = false;       // whether allPass below was computed
        std::array<float, 6> allPass {};
    };

    int model = 0;
    int previousModel = 0;
    CascadeModel ladder;
    DiodeModel diode;
    CascadeModel state;
    PhaseModel phase;
    int fadeLength = 1;
    int fadeRemaining = 0;

    // True when the phase model's all-pass coefficients lag behind the cutoff
    // because applyCoefficients was given none while that model was silent;
    // they are brought up to date the moment the model is selected again.
    bool phaseCoefficientsPending = false;

    // Sets every model's sample rate and the crossfade length, and silences
    // every model. Coefficients are left for the next setCutoff.
    void prepare (double sampleRate, int newFadeLength) noexcept;

    // Feedback of every model from a resonance of 0..1.
    void setResonance (float resonance) noexcept;

    // Coefficients of all four models for one cutoff, each at its own rate.
    void setCutoff (float hz) noexcept;

    // The same coefficients as setCutoff, computed once for filters that run at
    // `sampleRate`. The phase model's all-pass coefficients (six tangents) are
    // computed only when `withPhase` is set.
    static Coefficients computeCoefficients (float hz, double sampleRate, bool withPhase) noexcept;

    // The same with the one-pole gain g given: tan (onePoleGainArgument (hz, sampleRate)),
    // worked out elsewhere (the engine's vector kernels take the tangents of a
    // whole chunk's cutoffs at once).
    static Coefficients computeCoefficients (float hz, double sampleRate, bool withPhase, float g) noexcept;
    static float onePoleGainArgument (float hz, double sampleRate) noexcept;

    // Likewise for the phase model: the arguments of its six tangents, the
    // coefficient each tangent gives, and the coefficients with those given.
    static void allPassTangentArguments (float hz, double sampleRate, std::array<float, 6>& arguments) noexcept;
    static float allPassCoefficientFromTangent (float t) noexcept { return (1.0f - t) / (1.0f + t); }
    static Coefficients computeCoefficients (float hz, double sampleRate, float g, const std::array<float, 6>& allPass) noexcept;

    // Takes coefficients computed for this filter's rate. Without the all-pass
    // part, a filter that hears its phase model computes it here; one that
    // doesn't catches up when that model is selected.
    void applyCoefficients (const Coefficients& coefficients) noexcept;

    // Whether the phase model is heard now, so its all-pass coefficients are needed.
    bool needsPhaseCoefficients() const noexcept;

    // A new model fades in over fadeLength samples while the old one fades out;
    // the same model again changes nothing.
    void setModel (int newModel) noexcept;

    // Jumps to a model with no crossfade, as at a note-on.
    void snapModel (int newModel) noexcept;

    // Silences every model and ends any crossfade; model, coefficients and
    // feedback stay.
    void clearState() noexcept;

    // One sample through the current model, crossfading while a model change runs.
    float process (float x) noexcept;

    // One sample through one model; only that model's state advances. Any
    // other model number passes the input through.
    float processModel (int modelToRun, float x) noexcept;

private:
    void updatePhaseCoefficients (float cutoff) noexcept;
    void setAllPassCoefficients (const std::array<float, 6>& a) noexcept;
};
} // namespace vestrel
