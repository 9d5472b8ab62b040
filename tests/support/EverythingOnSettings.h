#pragma once

// The "everything on" patch: both oscillators wide and detuned with DCW and
// drift, the sub in "pd" mode, pink noise on both sides of the chain, diode
// drive, a resonant filter swept by its envelope and by the LFO. The engine
// benchmark times it, the vector kernels are held to the scalar reference on
// it, and older processors are held to this one with it. Values are raw (dB,
// Hz, choice indices), as preset files store them; parameters not listed keep
// their defaults. Free of the processor, so that tests which only host the
// built bundle can write it as a preset too.

#include "processor/ChoiceIndices.h"

#include <vector>

namespace everythingon
{
struct Setting
{
    const char* id;
    float value;
};

inline std::vector<Setting> settings (vestrel::FilterModel filterModel = vestrel::FilterModel::ladder)
{
    return {
        { "osc1Wave", static_cast<float> (vestrel::Waveform::ressaw) },
        { "osc1DcwDepth", 0.8f },
        { "osc2Wave", static_cast<float> (vestrel::Waveform::square) },
        { "osc2DcwDepth", 0.6f },
        { "osc2Level", -3.0f },
        { "osc2Detune", 7.0f },
        { "stereoMode", static_cast<float> (vestrel::StereoMode::wide) },
        { "oscDrift", 0.5f },
        { "subMode", static_cast<float> (vestrel::SubMode::pd) },
        { "subWave", static_cast<float> (vestrel::Waveform::saw) },
        { "subDcwDepth", 0.5f },
        { "subLevel", -6.0f },
        { "noiseColour", static_cast<float> (vestrel::NoiseColour::pink) },
        { "noiseLevel", -24.0f },
        { "noiseRouting", 0.3f },
        { "drive", 12.0f },
        { "driveMode", static_cast<float> (vestrel::DriveMode::diode) },
        { "filterModel", static_cast<float> (filterModel) },
        { "filterCutoff", 900.0f },
        { "filterReso", 0.5f },
        { "filterEnvAmount", 24.0f },
        { "filterSustain", 0.4f },
        { "lfo1Depth", 0.7f },
        { "lfo1Rate", 3.0f },
        { "mod2Source", static_cast<float> (vestrel::ModSource::lfo1) },
        { "mod2Dest", static_cast<float> (vestrel::ModDest::cutoff) },
        { "mod2Amount", 0.3f },
    };
}
} // namespace everythingon
