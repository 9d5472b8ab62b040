#pragma once

#include "processor/PluginProcessor.h"

#include <array>

namespace vestrel::testing
{
// The real processor with its inner state in view, for tests that must see what a
// host or the editor can't: the learn map, the pending learn, the reset request.
class InspectableProcessor final : public ProcessorWithEngine<SynthEngine>
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    using ProcessorBase::activeViewIndex;
    using ProcessorBase::handleLearnableController;
    using ProcessorBase::midiLearnMap;
    using ProcessorBase::parameterList;
    using ProcessorBase::pendingLearnIndex;
    using ProcessorBase::resetRequested;
    using ProcessorBase::stateLock;

    // Controller -> parameter index for all 128 controllers.
    std::array<int, 128> bindings() const
    {
        std::array<int, 128> result {};
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = midiLearnMap[i].load();
        return result;
    }

    float rawValue (const char* id) const { return apvts.getRawParameterValue (id)->load(); }
    juce::RangedAudioParameter& parameter (const char* id) const { return *apvts.getParameter (id); }
};
} // namespace vestrel::testing
