#include "engine/OscillatorVoice.h"

#include <algorithm>

namespace vestrel
{
void OscillatorVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inverseSampleRate = newSampleRate > 0.0 ? static_cast<float> (1.0 / newSampleRate) : 0.0f;
    lowestIncrement = lowestFrequencyHz * inverseSampleRate;
    phase = 0.0f;
    increment = 0.0f;
    driftValue = 0.0f;

    // The envelope's rates follow at its next setParameters. juce::ADSR requires
    // a positive rate, so an unusable one leaves the envelope's rate as it was;
    // with no inverse rate the phase stands still anyway.
    if (newSampleRate > 0.0)
        dcwEnvelope.setSampleRate (newSampleRate);

    driftCoefficient = std::clamp (driftSmoothingRadians * inverseSampleRate, 0.0f, 1.0f);
    driftTarget = 0.0f;
    driftHoldRemaining = 0;
    driftHoldLength = std::max (1, static_cast<int> (newSampleRate / driftDrawsPerSecond + 0.5));
    wrapped = false;
    wrapFraction = 0.0f;
}
} // namespace vestrel
