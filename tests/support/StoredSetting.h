#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vestrel::testing
{
// A key's value as written in a settings file on disk; nothing when absent.
inline std::optional<juce::String> storedSetting (const juce::File& file, const juce::String& key)
{
    if (const auto xml = juce::parseXML (file))
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

    return std::nullopt;
}
} // namespace vestrel::testing
