/*
 * Loads a factory preset into the processor in three checked steps: the entry's availability, its
 * embedded XML, then the processor's own state load.
 */
#include "ui/FactoryPresetLoad.h"

#include "presets/Catalogue.h"
#include "processor/PluginProcessor.h"

namespace vestrel::ui
{
bool loadFactoryPreset (VestrelAudioProcessor& processor, const presets::PresetEntry& entry)
{
    // Each failure returns through this, so it logs one line naming the entry and yields false.
    const auto problem = [&entry] (const juce::String& what)
    {
        juce::Logger::writeToLog ("factory preset: '" + entry.displayName + "' (" + entry.xmlFile + ") " + what
                                  + "; the sound stays as it was");
        return false;
    };

    if (! entry.available)
        return problem ("is not in this build");

    const auto xml = presets::loadFactoryPresetXml (entry.xmlFile);

    if (xml == nullptr)
        return problem ("is not XML");

    if (! processor.loadStateXml (*xml))
        return problem ("is not a preset");

    return true;
}
} // namespace vestrel::ui
