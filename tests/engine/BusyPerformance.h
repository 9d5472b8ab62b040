#pragma once

// A busy patch and a busy performance: nearly everything in the engine that keeps
// state or reads a parameter per chunk is exercised, for tests that compare whole
// renders sample for sample.

#include "engine/EngineFixture.h"

namespace enginetest
{
using vestrel::ModDest;
using vestrel::ModSource;

// Everything that keeps state or reads a parameter per chunk is on: both
// oscillators (one synced), the sub in "pd" mode, pink noise on both sides of the
// chain, drive, the ladder with its envelope, the LFO on the cutoff, the mod
// wheel on the DCW, drift, glide and wide stereo.
inline void makeBusy (Synth& synth)
{
    synth.set ("osc1Wave", 5.0f)
        .set ("osc1DcwDepth", 0.8f)
        .set ("osc2Wave", 1.0f)
        .set ("osc2DcwDepth", 0.5f)
        .set ("osc2Level", -4.0f)
        .set ("osc2Detune", 9.0f)
        .set ("syncOsc2", 1.0f)
        .set ("stereoMode", 0.0f)
        .set ("oscDrift", 0.7f)
        .set ("subMode", 1.0f)
        .set ("subWave", 2.0f)
        .set ("subDcwDepth", 0.6f)
        .set ("subLevel", -8.0f)
        .set ("noiseColour", 1.0f)
        .set ("noiseLevel", -20.0f)
        .set ("noiseRouting", 0.4f)
        .set ("drive", 14.0f)
        .set ("driveMode", 1.0f)
        .set ("driveAutoMakeup", 1.0f)
        .set ("filterCutoff", 700.0f)
        .set ("filterReso", 0.55f)
        .set ("filterEnvAmount", 30.0f)
        .set ("filterDecay", 0.3f)
        .set ("filterSustain", 0.3f)
        .set ("ampRelease", 0.05f)
        .set ("glideTime", 0.08f)
        .set ("legato", 1.0f)
        .set ("lfo1Depth", 0.8f)
        .set ("lfo1Rate", 4.5f)
        .set ("mod2Source", static_cast<float> (ModSource::lfo1))
        .set ("mod2Dest", static_cast<float> (ModDest::cutoff))
        .set ("mod2Amount", 0.3f)
        .set ("mod3Source", static_cast<float> (ModSource::modWheel))
        .set ("mod3Dest", static_cast<float> (ModDest::osc1Dcw))
        .set ("mod3Amount", -0.6f);
}

// Legato runs with glide, releases into silence and a fresh start after one,
// a retrigger after a release that hasn't ended, bends and mod-wheel moves.
inline Performance busyPerformance()
{
    Performance p;
    p.noteOn (0, 48, 100)
        .modWheel (5003, 90)
        .noteOn (9000, 55, 70) // legato: glides
        .at (12345, juce::MidiMessage::pitchWheel (1, 12000))
        .noteOff (15000, 48)
        .noteOn (20017, 60, 127)
        .modWheel (25000, 10)
        .noteOff (30000, 55)
        .noteOff (30000, 60) // released: silent from about 32400
        .noteOn (36000, 52, 90)
        .at (40001, juce::MidiMessage::pitchWheel (1, 3000))
        .noteOff (45000, 52)
        .noteOn (46000, 57, 60) // while the release still sounds
        .noteOn (50000, 64, 110)
        .noteOff (60000, 64)
        .noteOff (60000, 57);
    return p;
}

inline constexpr int busyLength = 66000;
} // namespace enginetest
