#pragma once

#include <cstdint>

namespace vestrel
{
// Per-channel seeds: different, so the two channels' noise is uncorrelated and
// the noise sounds wide; fixed, so every render of a note is the same.
constexpr uint32_t noiseSeedLeft = 0xA1B2C3D4u;
constexpr uint32_t noiseSeedRight = 0xD4C3B2A1u;

// A bank of one-pole low-passes whose sum falls at -3 dB per octave across the
// audible band: white noise in, pink noise out. Written once for any sample
// type the arithmetic works on, so the engine's vector kernels run the same
// steps on four lanes as NoiseGenerator runs on one.
template <typename Sample>
struct PinkFilterBank
{
    Sample b0 {}, b1 {}, b2 {}, b3 {}, b4 {}, b5 {}, b6 {};

    Sample next (Sample white) noexcept
    {
        b0 = 0.99886f * b0 + 0.0555179f * white;
        b1 = 0.99332f * b1 + 0.0750759f * white;
        b2 = 0.969f * b2 + 0.153852f * white;
        b3 = 0.8665f * b3 + 0.3104856f * white;
        b4 = 0.55f * b4 + 0.5329522f * white;
        b5 = -0.7616f * b5 - 0.016898f * white;
        const Sample out = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * white) * 0.11f;
        b6 = 0.115926f * white;
        return out;
    }
};

// White, pink or brown noise from a 32-bit xorshift generator. Cheap enough to
// draw several times per control step: a few integer operations and at most
// seven multiply-adds per sample, no library random source.
struct NoiseGenerator
{
    // Seed until prepare gives the channel its own.
    static constexpr uint32_t constructionSeed = 0xC0FFEE13u;

    double sampleRate = 44100.0;
    uint32_t state = constructionSeed;
    int colour = 0; // NoiseColour: 0 white, 1 pink, 2 brown
    PinkFilterBank<float> pink;
    float brown = 0.0f;
    float leak = static_cast<float> (brownLeakRadians / 44100.0);

    // The brown integrator leaks back to 0 with a 16 Hz corner (2 pi x 16 rad/s),
    // which keeps it from wandering off into a DC offset while leaving the
    // audible band's -6 dB per octave slope intact.
    static constexpr double brownLeakRadians = 100.53096491487338;

    // Amount of fresh white noise fed straight into the brown integrator on top
    // of the leak, which sets brown noise's level.
    static constexpr float brownInputGain = 0.02f;

    // Sets the rate and seed and clears the colour filters. A zero seed would
    // keep the generator silent for ever, so it is replaced by the construction seed.
    void prepare (double newSampleRate, uint32_t seed) noexcept;

    float nextSample() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;

        // The state read as signed, scaled by 2^-31 into -1..1.
        const float white = static_cast<float> (static_cast<int32_t> (state)) * 0x1p-31f;

        switch (colour)
        {
            case 0:
                return white;

            case 1:
                return pink.next (white);

            case 2:
            {
                brown = brown + (white - brown) * leak + brownInputGain * white;
                if (brown > 1.0f)
                    brown = 1.0f;
                else if (brown < -1.0f)
                    brown = -1.0f;
                return brown;
            }

            default:
                return 0.0f;
        }
    }
};
} // namespace vestrel
