#pragma once

#include "engine/PdWaveform.h"

namespace vestrel
{
// The sub oscillator one octave below the main pair: a plain sine, or a
// phase-distortion shape without band-limiting or a DCW pitch limit (it sits
// low enough not to need either). The engine renders it; it has no behaviour
// of its own.
struct SubOscillator
{
    double sampleRate = 44100.0;
    float inverseSampleRate = 1.0f / 44100.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    int mode = 0; // SubMode
    int wave = 0; // Waveform
    float dcw = 0.0f;
    float gain = 1.0f;
    PdShapeCache shapeCache;
};
} // namespace vestrel
