#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace vestrel::testing
{
// PATH for as long as it lives, so a test decides which programs can be found.
class ScopedPath
{
public:
    explicit ScopedPath (const juce::File& folder) : previous (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedPath() { setenv ("PATH", previous.c_str(), 1); }

private:
    std::string previous;
};
} // namespace vestrel::testing
