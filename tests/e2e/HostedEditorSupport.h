#pragma once

#include "host/VestrelHost.h"
#include "support/MessageLoop.h"
#include "support/ScreenGrab.h"
#include "support/Snapshot.h"

#include <cstdlib>

// The plug-in's editor as a host shows it: created through the VST3 view, embedded
// in a real window on the (virtual) display, and read back from the screen.
namespace vestrel::e2e
{
using vestrel::testing::dispatchUntil;
using vestrel::testing::grabScreen;
using vestrel::testing::placeOnScreen;
using vestrel::testing::rgbDistance;
using vestrel::testing::saveSnapshot;
using vestrel::testing::settle;

// The editor's page background and the hairline under its header (ARGB).
inline const juce::Colour pageBackground { 0xFF090A0B };
inline const juce::Colour headerHairline { 0xFF4D5A63 };
// The grain laid over the whole editor moves a channel by a few units.
constexpr int grainTolerance = 8;

// The plug-in reads and writes its settings and user presets under the home folder:
// for a test, that is a folder of its own.
struct ScopedHome
{
    ScopedHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-e2e-home-" + juce::Uuid().toString());
};

using vestrel::host::HostWindow;

// The plug-in's record of its current preset as a host saves it with the project:
// the "UISTATE" element (presetName, presetSource, presetDirty), or an empty one.
inline juce::XmlElement presetRecordOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto stream = vestrel::host::componentStream (state);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (stream.getData(), static_cast<int> (stream.getSize())))
        if (const auto* record = xml->getChildByName ("UISTATE"))
            return *record;

    return juce::XmlElement ("UISTATE");
}

// The largest colour difference between two screen shots over an area of both.
inline int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            largest = juce::jmax (largest, rgbDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return largest;
}

inline bool looksLikeTheEditor (const juce::Image& image)
{
    return image.isValid() && rgbDistance (image.getPixelAt (600, 68), pageBackground) <= grainTolerance
        && rgbDistance (image.getPixelAt (4, 63), headerHairline) <= grainTolerance;
}
} // namespace vestrel::e2e
