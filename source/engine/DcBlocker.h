#pragma once

namespace vestrel
{
// First-order DC-blocking high-pass: removes offsets the oscillators, drive and
// brown noise can build up, with its corner well below the audible band so the
// bass is left alone.
struct DcBlocker
{
    double sampleRate = 44100.0;
    float cutoffHz = 10.0f;
    float coefficient = 0.995f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    // Highest corner, as a fraction of the rate: keeps the pole inside the unit
    // circle and away from Nyquist.
    static constexpr double maximumCutoffRatio = 0.45;

    // Corner limit used while no sample rate is known.
    static constexpr float fallbackCutoffLimit = 20000.0f;

    // Sets the rate, clears the filter state and sets the corner.
    void prepare (double newSampleRate, float newCutoffHz) noexcept;

    // Sets the corner frequency, clamped to 0 .. 0.45 x the rate. Without a
    // sample rate the coefficient is 0 and the output is silent.
    void setCutoff (float hz) noexcept;

    float process (float x) noexcept
    {
        const float y = (x + previousOutput - previousInput) * coefficient;
        previousInput = x;
        previousOutput = y;
        return y;
    }
};
} // namespace vestrel
