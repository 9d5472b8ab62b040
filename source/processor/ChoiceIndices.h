#pragma once

// The choices of the synth's parameters as the engine reads them: a choice
// parameter stores the index into its list, and state and preset files store
// that index, so the order of every enum below is part of the file format:
// append, never reorder. Kept free of JUCE so that the engine's AVX2 passes,
// which must compile nothing another file could share, can include it.
namespace vestrel
{
enum class Waveform : int { saw, square, pulse, sinepulse, halfsine, ressaw, restriangle, restrapezoid, pwm };
enum class OscMixMode : int { mix, ring };
enum class PhaseMode : int { free, first, per };
enum class SubMode : int { sine, pd };
enum class DetuneMode : int { cents, hz };
enum class StereoMode : int { wide, mono };
enum class OctaveShift : int { down2, down1, none, up1, up2 };
enum class DriveMode : int { soft, diode, fold };
enum class FilterModel : int { ladder, diode, state, phase };
enum class NoiseColour : int { white, pink, brown };
enum class DrivePosition : int { preFilter, postFilter };
enum class SubRouting : int { preDrive, postFilter };
enum class LfoShape : int { sine, tri, sqr, sampleHold };
enum class LfoSyncMode : int { free, sync };
enum class LfoRetrigMode : int { free, retrig };
enum class ModCurve : int { lin, exp };

enum class ModSource : int { off, velocity, key, modWheel, aftertouch, lfo1, dcwEnvOsc1, dcwEnvOsc2 };

enum class ModDest : int
{
    off, cutoff, drive, amp, osc1Dcw, osc2Dcw, subLevel, pitch, osc1Level, osc2Level, osc2Detune,
    osc2DetuneHz, osc2Phase, subDcw, resonance, filterEnv, drift, lfo1Rate, lfo1Depth, output,
    noiseLevel, osc1Pw, osc2Pw
};

constexpr int numWaveforms = 9;
constexpr int numModSources = 8;
constexpr int numModDestinations = 23;
} // namespace vestrel
