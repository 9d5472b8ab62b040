#pragma once

// The "everything on" patch (support/EverythingOnSettings.h) written into a
// processor's parameters, before prepareToPlay.

#include "processor/PluginProcessor.h"
#include "support/EverythingOnSettings.h"

namespace everythingon
{
inline void apply (VestrelAudioProcessor& processor, vestrel::FilterModel filterModel = vestrel::FilterModel::ladder)
{
    for (const auto& setting : settings (filterModel))
        processor.apvts.getRawParameterValue (setting.id)->store (setting.value);
}
} // namespace everythingon
