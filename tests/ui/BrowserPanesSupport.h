#pragma once

#include "presets/Catalogue.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>

// Helpers shared by the tests of the preset browser's three columns.
namespace vestrel::ui::testing::browser
{
inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

//==============================================================================
// Crafted catalogues: manifest text plus a stand-in for the embedded preset files.
inline juce::String manifest (const juce::String& categories)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<presetManifest version=\"1\">\n" + categories + "\n</presetManifest>\n";
}

inline juce::String category (const juce::String& attributes, const juce::String& presets)
{
    return "<category " + attributes + ">" + presets + "</category>";
}

inline juce::String preset (const juce::String& attributes, const juce::String& children = {})
{
    return "<preset " + attributes + ">" + children + "</preset>";
}

// Every identifier in `present` resolves to a small non-empty file; all others are missing.
inline presets::ResourceLookup filesLookup (juce::StringArray present)
{
    return [present] (const char* identifier, int& size) -> const char*
    {
        static const char body[] = "<PARAMS/>";

        if (identifier != nullptr && present.contains (identifier))
        {
            size = static_cast<int> (sizeof (body) - 1);
            return body;
        }

        size = 0;
        return nullptr;
    };
}

// The first entry with that display name, or null.
inline const presets::PresetEntry* findEntry (const presets::Catalogue& catalogue, const juce::String& displayName)
{
    for (const auto* entry : catalogue.allEntries())
        if (entry->displayName == displayName)
            return entry;

    return nullptr;
}

//==============================================================================
// A mouse event at a position in the component, as JUCE would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, position, now, clicks, false);
}

inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y, int clicks = 1)
{
    return mouseAt (component, juce::Point<float> (static_cast<float> (x), static_cast<float> (y)), clicks);
}

// What the component paints itself, without its children.
inline juce::Image paintedAlone (juce::Component& component)
{
    auto image = blankImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

//==============================================================================
// Reading text back: `reference` is the picture with the area cleared to `background`
// and `draw` applied there. If the picture shows exactly that in the area, the text,
// its font, colour, box and alignment are what `draw` says.
inline ::testing::AssertionResult areaShows (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour background,
                                             const std::function<void (juce::Graphics&)>& draw)
{
    auto reference = picture.createCopy();
    {
        juce::Graphics g (reference);
        g.reduceClipRegion (area);
        g.setColour (background);
        g.fillRect (area);
        draw (g);
    }

    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += channelDistance (picture.getPixelAt (x, y), reference.getPixelAt (x, y)) > blendTolerance ? 1 : 0;

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels of " << area.toString() << " differ from the expected text";
}

// The same for one line of text drawn with drawText in `drawArea`, compared in
// `compareArea` only (where nothing else is drawn).
inline ::testing::AssertionResult areaShowsText (const juce::Image& picture, juce::Rectangle<int> compareArea,
                                                 juce::Rectangle<int> drawArea, juce::Colour background,
                                                 const juce::String& text, FontRole role, juce::Colour colour,
                                                 juce::Justification justification, bool ellipsis = true)
{
    return areaShows (picture, compareArea, background,
                      [&] (juce::Graphics& g)
                      {
                          g.setColour (colour);
                          g.setFont (makeFont (fontSpecFor (role)));
                          g.drawText (text, drawArea, justification, ellipsis);
                      });
}

inline ::testing::AssertionResult areaShowsText (const juce::Image& picture, juce::Rectangle<int> area,
                                                 juce::Colour background, const juce::String& text, FontRole role,
                                                 juce::Colour colour, juce::Justification justification, bool ellipsis = true)
{
    return areaShowsText (picture, area, area, background, text, role, colour, justification, ellipsis);
}

// Whether any pixel of the area differs from the colour.
inline bool anyInk (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour background)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (picture.getPixelAt (x, y), background) > blendTolerance)
                return true;

    return false;
}

//==============================================================================
// A folder of its own under the system's temporary folder, deleted with everything in it.
// The name carries a fresh unique id: tests run in parallel processes, and two of them
// asking at the same moment for "a name that doesn't exist yet" would get the same one.
struct TemporaryFolder
{
    TemporaryFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("vestrel-browser-test-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }

    ~TemporaryFolder() { root.deleteRecursively(); }

    juce::File root;
};

// Runs with the process's working directory somewhere else, restoring it afterwards.
struct WorkingDirectoryScope
{
    explicit WorkingDirectoryScope (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~WorkingDirectoryScope() { previous.setAsCurrentWorkingDirectory(); }

    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

// A PNG of one colour, its folders made as needed.
inline bool writePng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace vestrel::ui::testing::browser
