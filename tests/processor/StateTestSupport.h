#pragma once

#include "processor/InspectableProcessor.h"
#include "support/OversizedXml.h"

#include <array>
#include <cstring>
#include <optional>

namespace vestrel::testing
{
// Everything a state load may touch, for comparing before and after.
struct Snapshot
{
    std::vector<float> raw;        // the engine's view of every parameter
    std::vector<float> normalised; // the parameter objects' (the host's) view
    std::array<int, 128> bindings {};
    int pendingLearn = -1;
    juce::String name, source;
    bool dirty = false;
    int activeView = 0;
    bool resetRequested = false;

    bool operator== (const Snapshot& other) const
    {
        return raw == other.raw && normalised == other.normalised && bindings == other.bindings
               && pendingLearn == other.pendingLearn && name == other.name && source == other.source
               && dirty == other.dirty && activeView == other.activeView && resetRequested == other.resetRequested;
    }
    bool operator!= (const Snapshot& other) const { return ! (*this == other); }
};

inline Snapshot snapshotOf (InspectableProcessor& processor)
{
    Snapshot s;
    for (auto* parameter : processor.parameterList)
    {
        s.raw.push_back (processor.apvts.getRawParameterValue (parameter->paramID)->load());
        s.normalised.push_back (parameter->getValue());
    }
    s.bindings = processor.bindings();
    s.pendingLearn = processor.pendingLearnIndex.load();
    s.name = processor.getPresetName();
    s.source = processor.getPresetSource();
    s.dirty = processor.isPresetDirty();
    s.activeView = processor.activeViewIndex.load();
    s.resetRequested = processor.resetRequested.load();
    return s;
}

// A host chunk around `xmlText`, built byte by byte the way the format lays it out:
// magic, little-endian length, text, zero byte.
inline juce::MemoryBlock chunkAround (const juce::String& xmlText, std::optional<juce::int64> lengthField = {},
                                      juce::uint32 magic = 0x21324356)
{
    const auto text = xmlText.toStdString();
    const auto length = static_cast<juce::uint32> (lengthField.value_or (static_cast<juce::int64> (text.size())));
    juce::MemoryBlock chunk;
    chunk.append (&magic, 4); // this machine is little-endian, like the format
    chunk.append (&length, 4);
    chunk.append (text.data(), text.size());
    const char zero = 0;
    chunk.append (&zero, 1);
    return chunk;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

inline void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}

// The XML text inside a chunk written by the processor.
inline juce::String textOf (const juce::MemoryBlock& chunk)
{
    juce::uint32 length = 0;
    std::memcpy (&length, static_cast<const char*> (chunk.getData()) + 4, 4);
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, static_cast<int> (length));
}

// "<PARAMS>" with the given "PARAM" children and anything else appended verbatim.
inline juce::String paramsXml (std::initializer_list<std::pair<const char*, const char*>> values,
                               const juce::String& extra = {})
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>");
    for (const auto& [id, value] : values)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return text + extra + "</PARAMS>";
}

// Moves a parameter the way the host or an editor knob does.
inline void setParameter (InspectableProcessor& processor, const char* id, float value)
{
    auto& parameter = processor.parameter (id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Binds a controller through the real learn path.
inline void learnController (InspectableProcessor& processor, const char* id, int controller)
{
    processor.beginMidiLearn (id);
    processor.handleLearnableController (controller, 0);
}

// A processor far from its defaults in every part of its state.
inline void makeEverythingNonDefault (InspectableProcessor& processor)
{
    setParameter (processor, "filterCutoff", 1000.0f);
    setParameter (processor, "octave", 0.0f);
    setParameter (processor, "filterEnabled", 0.0f);
    setParameter (processor, "osc1Wave", 3.0f);
    learnController (processor, "filterReso", 7);
    learnController (processor, "octave", 1);
    processor.setPresetInfo ("Lead", "user:lead");
    setParameter (processor, "filterReso", 0.25f); // an edit: dirty
    processor.activeViewIndex = 2;
    processor.resetRequested = false;
}
} // namespace vestrel::testing
