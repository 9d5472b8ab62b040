#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/widgets/InlineEditor.h"

#include <functional>
#include <memory>

namespace vestrel::ui::widgets
{
// The preset control of the header: a previous arrow, a counter (PRESET 03 / 64) over
// the preset name, a next arrow and a BROWSE button. A left click on the name renames
// the preset in place; a right click on the counter or the name offers save, save as,
// load and reveal. The strip performs none of these itself: it fires the callbacks its
// owners set, and it shows whatever counter and name it is handed.
class PresetNavStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    // A chevron button, drawn plain until hovered, pressed or focused.
    class ArrowButton : public juce::Button
    {
    public:
        ArrowButton (bool pointsRight, const juce::String& name);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        bool pointsRight;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrowButton)
    };

    // The lime-outlined button that opens the browser.
    class BrowseButton : public juce::Button
    {
    public:
        BrowseButton();

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowseButton)
    };

    PresetNavStrip();
    ~PresetNavStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Ends the shown name of a preset edited since it was loaded or saved.
    static inline const juce::String editedMark { " *" };

    // What the strip shows; it neither clamps nor checks the counter. An index below 1
    // stands for a preset with no place in the bank (a user's own), and the counter
    // then reads USER PRESET.
    void setPresetName (const juce::String& name);
    void setPresetCounter (int index, int total);

    const juce::String& getPresetName() const noexcept { return presetName; }

    // End an inline rename: commit takes the trimmed text as the new name (a blank
    // text keeps the old one, without a callback); cancel keeps the name as it was.
    void commitRename();
    void cancelRename();

    // The open rename editor, or null when no rename is in progress.
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }

    // Dispatches a choice from the preset menu: 1 save, 2 save as, 3 load from file,
    // 4 reveal folder; 0 (dismissed) and anything else do nothing.
    void handleMenuResult (int result);

    // The menu a right click on the counter or the name opens, with the item ids
    // handleMenuResult takes.
    static juce::PopupMenu createPresetMenu();

    // Callbacks; each fires only when set.
    std::function<void()> onPreviousPreset;
    std::function<void()> onNextPreset;
    std::function<void()> onBrowse;
    std::function<void (const juce::String&)> onRename;
    std::function<void()> onSave;
    std::function<void()> onSaveAs;
    std::function<void()> onLoadFromFile;
    std::function<void()> onRevealFolder;
    // The text a rename starts from, when the shown name carries more than the name
    // itself (the dirty marker); without it, the shown name.
    std::function<juce::String()> nameToEdit;

private:
    bool isOnTextColumn (juce::Point<int> position) const noexcept;
    bool isOnNameLine (juce::Point<int> position) const noexcept;
    void beginRename();
    void closeRenameEditor();
    juce::Rectangle<int> renameEditorBounds() const;

    int presetIndex = 1;
    int presetTotal = 1;
    juce::String presetName;

    ArrowButton previousArrow { false, "prev" };
    ArrowButton nextArrow { true, "next" };
    BrowseButton browseButton;

    // Return, a press elsewhere and focus loss commit a rename, escape cancels it.
    InlineEditor renameEditor { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNavStrip)
};
} // namespace vestrel::ui::widgets
