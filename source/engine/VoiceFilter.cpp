/*
 * Implements the scalar voice filter. It has three cascades of four zero-delay one-pole sections
 * with saturated feedback (ladder, diode and state) and a six-section all-pass phase model. Cutoff
 * and resonance become per-model gains and feedback amounts, either directly through setCutoff or
 * through computeCoefficients and applyCoefficients. applyCoefficients can put off the all-pass
 * coefficients (phaseCoefficientsPending) until a model change needs them. process runs the
 * current model, or, for fadeLength samples after setModel, both the current and previous model,
 * mixed by a cosine and sine of crossfadeAngle.
 */
#include "engine/VoiceFilter.h"

#include "engine/Crossfade.h"
#include "processor/ParameterVocabularies.h"

#include <algorithm>
#include <cmath>

namespace vestrel
{
using namespace filtershape;

namespace
{
// Cutoffs stay between 20 Hz and 45 % of the filter's rate, short of the
// Nyquist frequency where the tangent blows up.
constexpr float lowestCutoff = 20.0f;
constexpr float highestCutoffRatio = 0.45f;
constexpr float pi = 3.1415927f;

// The diode model's output low-pass sits at 30 Hz (2π × 30 = 188.49556).
constexpr float diodeLowAngularFrequency = 188.49556f;

// The six all-pass sections spread from half to twice the cutoff in equal
// ratios: (2 fc / (fc / 2))^(1/5) per section.
constexpr float phaseSpreadExponent = 0.2f;
constexpr int numAllPassSections = 6;

// NaN-safe: a cutoff that isn't a number falls to the lowest one instead of
// spreading NaN through every state.
float clampCutoff (float hz, double sampleRate) noexcept
{
    const float highest = highestCutoffRatio * static_cast<float> (sampleRate);
    // Example: at 48 kHz the highest cutoff is 21600 Hz, so 30000 Hz gives 21600 and 5 Hz gives
    // 20.
    const float atLeastLowest = hz > lowestCutoff ? hz : lowestCutoff;
    return atLeastLowest < highest ? atLeastLowest : highest;
}

// Pre-warped gain of a trapezoidal one-pole, so the analog cutoff lands exactly.
float onePoleGain (float cutoff, double sampleRate) noexcept
{
    // The gain rises steeply toward the Nyquist frequency. A cutoff of a quarter of the rate gives
    // tan (π / 4) = 1, so G = g / (1 + g) = 0.5.
    return std::tan (pi * cutoff / static_cast<float> (sampleRate));
}

float diodeLowCoefficient (double sampleRate) noexcept
{
    // Depends only on the rate: at 48 kHz it is about 0.0039. The clamp keeps it within 0 to 1.
    return std::clamp (diodeLowAngularFrequency / static_cast<float> (sampleRate), 0.0f, 1.0f);
}

// The tangent's argument of a first-order all-pass whose phase passes -90
// degrees at `frequency`, and the coefficient from that tangent.
float allPassArgument (float frequency, double sampleRate) noexcept
{
    return pi * frequency / static_cast<float> (sampleRate);
}

float allPassCoefficient (float frequency, double sampleRate) noexcept
{
    return VoiceFilter::allPassCoefficientFromTangent (std::tan (allPassArgument (frequency, sampleRate)));
}

float phaseSpreadRatio (float cutoff) noexcept
{
    // max (1, cutoff / 2) keeps the divisor at 1 or more. Below 2 Hz the ratio becomes (2 fc)^0.2
    // instead of 4^0.2, which is why allPassFrequencies sends those cutoffs down the per-cutoff
    // path.
    return std::pow (2.0f * cutoff / std::max (1.0f, cutoff / 2.0f), phaseSpreadExponent);
}

float phaseSpreadStep (float ratio, int section) noexcept
{
    // Section 0 gets ratio^0 = 1 (fc / 2); section 5 gets ratio^5, about 4 (2 fc).
    return std::pow (ratio, static_cast<float> (section));
}

void allPassCoefficientsFromRatio (float cutoff, double sampleRate, float ratio, std::array<float, 6>& coefficients) noexcept
{
    for (int i = 0; i < numAllPassSections; ++i)
    {
        // Each section is clamped on its own. With fc = 20000 at 48 kHz, fc / 2 × 4 = 40000 is
        // pinned at 21600, so the upper sections can share one frequency.
        const float frequency = clampCutoff (cutoff / 2.0f * phaseSpreadStep (ratio, i), sampleRate);
        coefficients[static_cast<size_t> (i)] = allPassCoefficient (frequency, sampleRate);
    }
}

// For every cutoff of 2 Hz or more, 2 fc and fc / 2 are exact in float, so the
// spread ratio is powf (4, 0.2) whatever the cutoff and its powers can be taken
// once. They are computed at run time through the very calls the per-cutoff
// path makes (not folded by the compiler), so both give the same bits. The
// table is filled during static initialisation, before any audio runs.
constexpr float lowestCutoffWithFixedSpread = 2.0f;

const std::array<float, 6> fixedSpreadSteps = []
{
    // 1000 is arbitrary: 2000 / 500 = 4, the same ratio every cutoff of 2 Hz or more gives.
    volatile float anyCutoff = 1000.0f;
    const float ratio = phaseSpreadRatio (anyCutoff);
    std::array<float, 6> steps {};
    for (int i = 0; i < numAllPassSections; ++i)
        steps[static_cast<size_t> (i)] = phaseSpreadStep (ratio, i);
    return steps;
}();

// The six sections' frequencies for a clamped cutoff.
void allPassFrequencies (float cutoff, double sampleRate, std::array<float, 6>& frequencies) noexcept
{
    // Written as a negated >= so that NaN, like any cutoff below 2, takes the per-cutoff path.
    if (! (cutoff >= lowestCutoffWithFixedSpread))
    {
        const float ratio = phaseSpreadRatio (cutoff);
        for (int i = 0; i < numAllPassSections; ++i)
            frequencies[static_cast<size_t> (i)] = clampCutoff (cutoff / 2.0f * phaseSpreadStep (ratio, i), sampleRate);
        return;
    }

    for (size_t i = 0; i < fixedSpreadSteps.size(); ++i)
        frequencies[i] = clampCutoff (cutoff / 2.0f * fixedSpreadSteps[i], sampleRate);
}

void computeAllPassCoefficients (float cutoff, double sampleRate, std::array<float, 6>& coefficients) noexcept
{
    std::array<float, 6> frequencies {};
    allPassFrequencies (cutoff, sampleRate, frequencies);
    for (size_t i = 0; i < frequencies.size(); ++i)
        coefficients[i] = allPassCoefficient (frequencies[i], sampleRate);
}

// One zero-delay (trapezoidal) one-pole section with gain G = g / (1 + g).
inline float onePoleSection (float input, float& s, float G) noexcept
{
    const float v = (input - s) * G;
    const float y = v + s;
    // The state becomes 2y − s, the trapezoidal integrator's update, carried into the next sample.
    s = y + v;
    return y;
}

// The cascade's output predicted from its states alone, without this sample's
// input: the feedback path's stand-in for a solved zero-delay loop.
inline float feedbackEstimate (float G, float g, float s1, float s2, float s3, float s4) noexcept
{
    // Example: all four states at 0.4 with g = 1 (G = 0.5) give (0.05 + 0.1 + 0.2 + 0.4) / 2 =
    // 0.375.
    return (G * G * G * s1 + G * G * s2 + G * s3 + s4) / (1.0f + g);
}

inline void allPassSection (float& signal, float a, float& z) noexcept
{
    // First-order all-pass: the output is z − a·x and the new state is a·output + x, so each
    // section delays by one sample through z.
    const float v = z - a * signal;
    z = v * a + signal;
    signal = v;
}
} // namespace

void VoiceFilter::prepare (double sampleRate, int newFadeLength) noexcept
{
    ladder.sampleRate = sampleRate;
    diode.sampleRate = sampleRate;
    state.sampleRate = sampleRate;
    phase.sampleRate = sampleRate;
    // At least 1, so setModel always starts a crossfade of one sample or more.
    fadeLength = std::max (1, newFadeLength);
    // This also ends any crossfade, since clearState zeroes fadeRemaining.
    clearState();
}

void VoiceFilter::setResonance (float resonance) noexcept
{
    // Resonance 0 gives k = 0 in every model, which lets the vector kernels skip the tanh.
    ladder.k = ladderFeedbackRange * resonance;
    diode.k = diodeFeedbackRange * resonance;
    state.k = stateFeedbackRange * resonance;
    phase.k = phaseFeedbackRange * resonance;
}

void VoiceFilter::setCutoff (float hz) noexcept
{
    ladder.g = onePoleGain (clampCutoff (hz, ladder.sampleRate), ladder.sampleRate);

    diode.g = onePoleGain (clampCutoff (hz, diode.sampleRate), diode.sampleRate);
    // Depends only on the rate, but it is refreshed with every cutoff.
    diode.lowCoefficient = diodeLowCoefficient (diode.sampleRate);

    state.g = onePoleGain (clampCutoff (hz, state.sampleRate), state.sampleRate);

    const float fc = clampCutoff (hz, phase.sampleRate);
    phase.cutoff = fc;
    std::array<float, 6> a {};
    // Unlike applyCoefficients, this computes all six all-pass coefficients on every call,
    // whatever model is playing, and so clears any pending flag.
    allPassCoefficientsFromRatio (fc, phase.sampleRate, phaseSpreadRatio (fc), a);
    setAllPassCoefficients (a);
}

void VoiceFilter::setAllPassCoefficients (const std::array<float, 6>& a) noexcept
{
    phase.a1 = a[0];
    phase.a2 = a[1];
    phase.a3 = a[2];
    phase.a4 = a[3];
    phase.a5 = a[4];
    phase.a6 = a[5];
    // From here on, the six coefficients match phase.cutoff.
    phaseCoefficientsPending = false;
}

float VoiceFilter::onePoleGainArgument (float hz, double sampleRate) noexcept
{
    // Callers can take the tangent of this themselves and pass the result as g to the
    // four-argument computeCoefficients.
    return pi * clampCutoff (hz, sampleRate) / static_cast<float> (sampleRate);
}

void VoiceFilter::allPassTangentArguments (float hz, double sampleRate, std::array<float, 6>& arguments) noexcept
{
    // The array first holds the six section frequencies and is then turned into tangent arguments
    // in place.
    allPassFrequencies (clampCutoff (hz, sampleRate), sampleRate, arguments);
    for (auto& argument : arguments)
        argument = allPassArgument (argument, sampleRate);
}

VoiceFilter::Coefficients VoiceFilter::computeCoefficients (float hz, double sampleRate, bool withPhase) noexcept
{
    return computeCoefficients (hz, sampleRate, withPhase, std::tan (onePoleGainArgument (hz, sampleRate)));
}

VoiceFilter::Coefficients VoiceFilter::computeCoefficients (float hz, double sampleRate, bool withPhase, float g) noexcept
{
    Coefficients result;
    // Stored clamped, because applyCoefficients later hands it to updatePhaseCoefficients and
    // setModel reads it back from phase.cutoff.
    result.cutoff = clampCutoff (hz, sampleRate);
    result.g = g;
    result.lowCoefficient = diodeLowCoefficient (sampleRate);
    result.hasPhase = withPhase;

    if (withPhase)
        computeAllPassCoefficients (result.cutoff, sampleRate, result.allPass);

    return result;
}

VoiceFilter::Coefficients VoiceFilter::computeCoefficients (float hz, double sampleRate, float g,
                                                            const std::array<float, 6>& allPass) noexcept
{
    auto result = computeCoefficients (hz, sampleRate, false, g);
    // Marks the supplied all-pass coefficients for use, even though the call above left them
    // uncomputed.
    result.hasPhase = true;
    result.allPass = allPass;
    return result;
}

void VoiceFilter::applyCoefficients (const Coefficients& coefficients) noexcept
{
    ladder.g = coefficients.g;
    diode.g = coefficients.g;
    diode.lowCoefficient = coefficients.lowCoefficient;
    state.g = coefficients.g;
    phase.cutoff = coefficients.cutoff;

    // There are three cases: supplied coefficients are taken as they are; if the phase model is
    // playing or fading out, they are computed now; otherwise the work is put off and flagged, so
    // cutoff changes on the other models cost no all-pass work.
    if (coefficients.hasPhase)
    {
        setAllPassCoefficients (coefficients.allPass);
    }
    else if (needsPhaseCoefficients())
    {
        updatePhaseCoefficients (coefficients.cutoff);
    }
    else
    {
        phaseCoefficientsPending = true;
    }
}

bool VoiceFilter::needsPhaseCoefficients() const noexcept
{
    constexpr int phaseModel = static_cast<int> (FilterModel::phase);
    // The previous model counts only while a fade still runs it.
    return model == phaseModel || (fadeRemaining > 0 && previousModel == phaseModel);
}

void VoiceFilter::updatePhaseCoefficients (float cutoff) noexcept
{
    std::array<float, 6> a {};
    computeAllPassCoefficients (cutoff, phase.sampleRate, a);
    setAllPassCoefficients (a);
}

void VoiceFilter::setModel (int newModel) noexcept
{
    // Choosing the model already playing must not restart the fade.
    if (newModel == model)
        return;

    previousModel = model;
    fadeRemaining = fadeLength;
    model = newModel;

    // A deferred cutoff is turned into coefficients here, before the phase model's first sample.
    if (phaseCoefficientsPending && needsPhaseCoefficients())
        updatePhaseCoefficients (phase.cutoff);
}

void VoiceFilter::snapModel (int newModel) noexcept
{
    // Switches with no crossfade: previousModel is set equal to model so nothing fades out.
    model = newModel;
    previousModel = newModel;
    fadeRemaining = 0;

    if (phaseCoefficientsPending && needsPhaseCoefficients())
        updatePhaseCoefficients (phase.cutoff);
}

void VoiceFilter::clearState() noexcept
{
    ladder.s1 = ladder.s2 = ladder.s3 = ladder.s4 = 0.0f;
    diode.s1 = diode.s2 = diode.s3 = diode.s4 = 0.0f;
    diode.low = 0.0f;
    state.s1 = state.s2 = state.s3 = state.s4 = 0.0f;
    // lastOutput is the phase model's feedback source, so it is cleared along with the all-pass
    // states.
    phase.lastOutput = 0.0f;
    phase.z1 = phase.z2 = phase.z3 = phase.z4 = phase.z5 = phase.z6 = 0.0f;
    fadeRemaining = 0;
}

float VoiceFilter::process (float x) noexcept
{
    if (fadeRemaining <= 0)
        return processModel (model, x);

    // Both models run on every faded sample, so both keep their states moving.
    const float incoming = processModel (model, x);
    const float outgoing = processModel (previousModel, x);
    const float theta = crossfadeAngle (fadeRemaining, fadeLength);
    // The angle is taken before the countdown, so the first faded sample uses fadeRemaining =
    // fadeLength.
    --fadeRemaining;
    return outgoing * std::cos (theta) + incoming * std::sin (theta);
}

float VoiceFilter::processModel (int modelToRun, float x) noexcept
{
    switch (static_cast<FilterModel> (modelToRun))
    {
        case FilterModel::ladder:
        {
            auto& m = ladder;
            const float G = m.g / (1.0f + m.g);
            const float estimate = feedbackEstimate (G, m.g, m.s1, m.s2, m.s3, m.s4);
            // The input gain wins back part of the pass band that feedback takes.
            float y = (1.0f + m.k / 2.0f) * x - m.k * std::tanh (estimate);
            y = onePoleSection (y, m.s1, G);
            y = onePoleSection (y, m.s2, G);
            y = onePoleSection (y, m.s3, G);
            return onePoleSection (y, m.s4, G);
        }

        case FilterModel::diode:
        {
            auto& m = diode;
            const float G = m.g / (1.0f + m.g);
            const float estimate = feedbackEstimate (G, m.g, m.s1, m.s2, m.s3, m.s4);
            // Negative estimates are saturated through a scaled tanh with a different knee, so the
            // two polarities clip unevenly.
            const float saturated = estimate >= 0.0f ? std::tanh (estimate)
                                                     : diodeNegativeKnee * std::tanh (estimate / diodeNegativeKnee);
            float y = x - m.k * saturated;
            y = onePoleSection (y, m.s1, G);
            y = onePoleSection (y, m.s2, G);
            y = onePoleSection (y, m.s3, G);
            y = onePoleSection (y, m.s4, G);
            // A one-pole low-pass follows the cascade output (at 30 Hz when set from
            // diodeLowCoefficient), and part of it is subtracted below.
            m.low += (y - m.low) * m.lowCoefficient;
            return (y - diodeLowRemoval * m.low) * diodeOutputLevel;
        }

        case FilterModel::state:
        {
            auto& m = state;
            const float G = m.g / (1.0f + m.g);
            // Unlike the other cascades, feedback here comes from the last section's state, with
            // no prediction.
            float y = x - m.k * std::tanh (m.s4);
            y = onePoleSection (y, m.s1, G);
            y = onePoleSection (y, m.s2, G);
            y = onePoleSection (y, m.s3, G);
            y = onePoleSection (y, m.s4, G);
            return stateOutputLevel * y;
        }

        case FilterModel::phase:
        {
            auto& m = phase;
            // Feedback comes from the previous sample's output, one sample late.
            float u = x - m.k * m.lastOutput;
            allPassSection (u, m.a1, m.z1);
            allPassSection (u, m.a2, m.z2);
            allPassSection (u, m.a3, m.z3);
            allPassSection (u, m.a4, m.z4);
            allPassSection (u, m.a5, m.z5);
            allPassSection (u, m.a6, m.z6);
            m.lastOutput = u;
            // Dry input plus the all-pass output, scaled by phaseMix.
            return (m.lastOutput + x) * phaseMix;
        }

        default:
            // Any unknown model number passes the input through unchanged.
            return x;
    }
}
} // namespace vestrel
