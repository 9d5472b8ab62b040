#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VestrelAudioProcessor;

namespace vestrel::presets
{
class Catalogue;
}

namespace vestrel::ui::views
{
// The full-window preset browser: categories on the left, a searchable, sortable
// list with an AUDITION box on every row in the middle, the selected preset's
// details with LOAD and a favourite star on the right.
//
// An audition loads only the sound: the processor's preset name and source, the
// editor's title and preset position stay as they were, and the page stays open;
// the preset then counts as edited. A load (double-click, LOAD, Return) reports the
// entry's file name through onPresetChosen, then asks to close; an entry that could
// not be loaded is not reported and the page stays open. Favourites live in the
// shared settings file.
//
// The page keeps its category, search text, sort mode, selection and scroll
// position while hidden. Message thread only.
class BrowseView : public juce::Component
{
public:
    // The catalogue must outlive the page (the editor owns both and builds the
    // catalogue first).
    BrowseView (VestrelAudioProcessor& processor, const presets::Catalogue& catalogue);
    ~BrowseView() override;

    // Back to the synth page.
    std::function<void()> onClose;
    // A preset was loaded; receives its catalogue file name (e.g. "murk_line.xml").
    std::function<void (juce::String)> onPresetChosen;

    void paint (juce::Graphics&) override;
    // Escape closes, Up and Down move the selection, Return loads it; with Shift,
    // Ctrl or Alt held none of them is taken.
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // The page's one child, which holds the three columns and all browser logic.
    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowseView)
};
} // namespace vestrel::ui::views
