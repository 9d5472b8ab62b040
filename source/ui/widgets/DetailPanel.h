#pragma once

#include "presets/Catalogue.h"
#include "ui/widgets/PreviewPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vestrel::ui::widgets
{
// The filled lime button of the browser ("LOAD").
class AccentButton : public juce::Button
{
public:
    explicit AccentButton (const juce::String& buttonText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccentButton)
};

// The favourite star: filled when on, outlined when off. A click only reports
// itself; whoever keeps the favourites sets the toggle state.
class StarButton : public juce::Button
{
public:
    StarButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StarButton)
};

// The file when its path is not empty and it is a regular file (a link to one
// counts); else the empty file. A folder, a FIFO or a device is passed over: opening
// a FIFO to read it would wait for a writer for ever.
juce::File fileIfExists (const juce::File& file);

// The picture in a preview file, or an invalid image. Whatever lies in a previews
// folder may have been put there by anyone, so only a regular file of at most
// `largestPreviewFileBytes` is read (never waiting on it), and its bytes are decoded
// only as decodePreviewPicture allows.
juce::Image loadPreviewPicture (const juce::File& file);

// Whether a preview name is a plain file name that stays inside the folder it is
// looked up in. Names with a path separator, "..", or a leading "~" (which the file
// class reads as the home folder) are refused, so a crafted manifest entry can't
// make the browser read pictures from anywhere else.
bool isSafePreviewName (const juce::String& src);

// The picture named by a preset's preview entry: looked up in "presets/previews"
// below the working directory and up to five of its ancestors, then below the
// plug-in module's file and up to seven of its ancestors. The first regular file
// wins; the empty file when nothing is found or the name is refused.
juce::File findPreviewImage (const juce::String& src);

// The same search from given starting points (the working directory and the module
// file), so a search can be tried out away from the real ones.
juce::File findPreviewImage (const juce::String& src, const juce::File& workingDirectory, const juce::File& moduleFile);

// The right column of the preset browser: category line, name, description, the
// preview box, the signature table, "LOAD" and the favourite star for one entry.
// It loads nothing and keeps no favourites; the browser wires both buttons.
class DetailPanel : public juce::Component
{
public:
    DetailPanel();

    std::function<void()> onLoad;             // "LOAD" was clicked
    std::function<void()> onFavouriteToggled; // the star was clicked

    // Shows an entry (null for none) of the named category. Looks the preview
    // picture up anew every time, even for the entry already shown.
    void setEntry (const presets::PresetEntry* newEntry, const juce::String& newCategoryName);

    // The star's state, set without a click notification.
    void setFavourite (bool isFavourite);

    void paint (juce::Graphics&) override;
    void resized() override;

    void drawSignature (juce::Graphics&) const;
    void drawPreview (juce::Graphics&) const;

    void enableForEntry();

    const presets::PresetEntry* entry = nullptr;
    juce::String categoryName;
    juce::Image previewImage; // invalid when there is no picture

    std::unique_ptr<AccentButton> loadButton;
    std::unique_ptr<StarButton> starButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
} // namespace vestrel::ui::widgets
