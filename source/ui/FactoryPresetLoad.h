#pragma once

#include <juce_core/juce_core.h>

class VestrelAudioProcessor;

namespace vestrel::presets
{
struct PresetEntry;
}

namespace vestrel::ui
{
// Loads a factory entry's sound into the processor, as stepping and the browser do.
// True when it was loaded. When it could not be (the entry is not in this build, or
// its embedded file is not a preset) nothing changes, and one line saying why,
// starting "factory preset: ", goes to juce::Logger: a build without its whole bank
// is the only way here, so it is told to whoever reads the log rather than the
// player. Message thread only.
bool loadFactoryPreset (VestrelAudioProcessor& processor, const presets::PresetEntry& entry);
} // namespace vestrel::ui
