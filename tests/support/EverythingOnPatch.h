#pragma once

// The "everything on" patch: both oscillators wide and detuned with DCW and
// drift, the sub in "pd" mode, pink noise on both sides of the chain, diode
// drive, a resonant filter swept by its envelope and by the LFO. The engine
// benchmark times it, and the vector kernels are held to the scalar reference
// on it. Values are raw (dB, Hz, choice indices), written before prepareToPlay.

#include "processor/PluginProcessor.h"

namespace everythingon
{
inline void apply (VestrelAudioProcessor& processor, vestrel::FilterModel filterModel = vestrel::FilterModel::ladder)
{
    const auto set = [&processor] (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); };

    set ("osc1Wave", static_cast<float> (vestrel::Waveform::ressaw));
    set ("osc1DcwDepth", 0.8f);
    set ("osc2Wave", static_cast<float> (vestrel::Waveform::square));
    set ("osc2DcwDepth", 0.6f);
    set ("osc2Level", -3.0f);
    set ("osc2Detune", 7.0f);
    set ("stereoMode", static_cast<float> (vestrel::StereoMode::wide));
    set ("oscDrift", 0.5f);
    set ("subMode", static_cast<float> (vestrel::SubMode::pd));
    set ("subWave", static_cast<float> (vestrel::Waveform::saw));
    set ("subDcwDepth", 0.5f);
    set ("subLevel", -6.0f);
    set ("noiseColour", static_cast<float> (vestrel::NoiseColour::pink));
    set ("noiseLevel", -24.0f);
    set ("noiseRouting", 0.3f);
    set ("drive", 12.0f);
    set ("driveMode", static_cast<float> (vestrel::DriveMode::diode));
    set ("filterModel", static_cast<float> (filterModel));
    set ("filterCutoff", 900.0f);
    set ("filterReso", 0.5f);
    set ("filterEnvAmount", 24.0f);
    set ("filterSustain", 0.4f);
    set ("lfo1Depth", 0.7f);
    set ("lfo1Rate", 3.0f);
    set ("mod2Source", static_cast<float> (vestrel::ModSource::lfo1));
    set ("mod2Dest", static_cast<float> (vestrel::ModDest::cutoff));
    set ("mod2Amount", 0.3f);
}
} // namespace everythingon
