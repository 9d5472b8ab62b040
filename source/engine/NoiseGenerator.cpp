/*
 * Prepares a channel's noise source: seeds the xorshift state, derives the brown leak from the
 * rate and clears the colour filters.
 */
#include "NoiseGenerator.h"

#include <algorithm>

namespace vestrel
{
void NoiseGenerator::prepare (double newSampleRate, uint32_t seed) noexcept
{
    sampleRate = newSampleRate;
    state = seed != 0 ? seed : constructionSeed;
    leak = static_cast<float> (std::clamp (brownLeakRadians / std::max (newSampleRate, 1.0), 0.0, 1.0));
    pink = {};
    brown = 0.0f;
}
} // namespace vestrel
