/*
 * Tests of the preset strip widget, driven directly through its public methods rather than through
 * a host editor. Layout is checked at two sizes. Counter and name drawing are checked pixel for
 * pixel against a column drawn here with the same fonts and colours. Button clicks and menu
 * results are checked through `Fired`, which records every callback in firing order. The rename
 * editor is checked from a left press through Return, Escape, a blank name or focus loss. Tests
 * that need real keyboard focus or a popup menu put the strip in a desktop window and skip when no
 * display exists.
 */
#include <gtest/gtest.h>

#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/PresetNavStrip.h"

#include <functional>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// Every callback of a strip, recorded by name in the order they fire.
struct Fired
{
    // Overwrites all eight callbacks of the strip, so any earlier handlers are lost. Each lambda
    // captures `this`, so this object must stay alive for as long as the strip can still fire.
    explicit Fired (PresetNavStrip& strip)
    {
        strip.onPreviousPreset = [this] { names.push_back ("previous"); };
        strip.onNextPreset = [this] { names.push_back ("next"); };
        strip.onBrowse = [this] { names.push_back ("browse"); };
        // The new name is appended after "rename ", e.g. "rename Deep Bass", so one `Names`
        // comparison checks both that the rename fired and which text it carried.
        strip.onRename = [this] (const juce::String& name) { names.push_back ("rename " + name.toStdString()); };
        strip.onSave = [this] { names.push_back ("save"); };
        strip.onSaveAs = [this] { names.push_back ("save as"); };
        strip.onLoadFromFile = [this] { names.push_back ("load"); };
        strip.onRevealFolder = [this] { names.push_back ("reveal"); };
    }

    // Tests compare the whole vector, so an extra, missing or reordered callback all fail the same
    // check.
    std::vector<std::string> names;
};

using Names = std::vector<std::string>;

// Builds a single-click press at the given component-local point, with the given button as the
// only held modifier. Pressure is the default, and orientation, rotation and tilt are zero. The
// component is both the event component and the originator, and the press position equals the
// event position.
juce::MouseEvent pressAt (juce::Component& component, int x, int y, juce::ModifierKeys::Flags button)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (static_cast<float> (x), static_cast<float> (y));
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (button),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, at, now, 1, false);
}

// Calls `mouseDown` directly instead of going through the desktop, so no window, hit test or
// display is needed; the strip sees only the position and the button.
void leftPress (PresetNavStrip& strip, int x, int y) { strip.mouseDown (pressAt (strip, x, y, juce::ModifierKeys::leftButtonModifier)); }
void rightPress (PresetNavStrip& strip, int x, int y) { strip.mouseDown (pressAt (strip, x, y, juce::ModifierKeys::rightButtonModifier)); }

// A left press on the name, then the message loop runs once, as it does before the
// user's first key arrives (the editor settles its initial text asynchronously).
juce::TextEditor* openRenameEditor (PresetNavStrip& strip)
{
    // (120, 27) lies inside the name line {36, 18, 204, 18} of the default 372 x 36 layout.
    leftPress (strip, 120, 27);
    // The predicate never holds, so this just runs pending messages for the whole allowance of 20
    // before the editor is returned.
    dispatchUntil ([] { return false; }, 20);
    return strip.getRenameEditor();
}

// The strip as the header shows it: over the page background.
juce::Image render (juce::Component& c, float scale = 1.0f)
{
    // The image is sized to the scaled component, e.g. 372 x 36 at 1.5 gives 558 x 54.
    auto image = blankImage (juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                             juce::roundToInt (static_cast<float> (c.getHeight()) * scale));
    juce::Graphics g (image);
    // Filling with the page background first makes anti-aliased and translucent strokes blend as
    // they would in the header. `expectedTextColumn` fills the same way, so compared pixels can
    // match exactly.
    g.fillAll (theme::background);
    // The transform is added after the fill, so the fill covers the whole scaled image and only
    // the component's drawing is scaled.
    g.addTransform (juce::AffineTransform::scale (scale));
    // Paints the children as well, so button faces and any open rename editor appear in the
    // picture.
    c.paintEntireComponent (g, false);
    return image;
}

// Exact per-pixel equality over the area; the first differing pixel returns false. Both images
// must cover the area at the same size, as `render` and `expectedTextColumn` do for the default
// strip.
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// The text column of a 372 x 36 strip, drawn here on its own.
juce::Image expectedTextColumn (const juce::String& counter, const juce::String& name)
{
    // The counter sits in the top half (rows 0–17) and the name in the bottom half (rows 18–35),
    // both spanning x 36 to 239. The trailing `true` lets `drawText` cut text that is too wide
    // with an ellipsis, which is how the long-name case is expected to look.
    auto image = blankImage (372, 36);
    juce::Graphics g (image);
    g.fillAll (theme::background);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.setColour (theme::textDim);
    g.drawText (counter, 36, 0, 204, 18, juce::Justification::centredLeft, true);
    g.setFont (makeFont (fontSpecFor (FontRole::body)));
    g.setColour (theme::textBright);
    g.drawText (name, 36, 18, 204, 18, juce::Justification::centredLeft, true);
    return image;
}

// The union of the counter and name boxes. Comparing only this area keeps the arrow and browse
// faces out of text checks.
const juce::Rectangle<int> textColumn { 36, 0, 204, 36 };

// Without a primary display no real window can take focus or show a menu, so the tests below that
// need one call `GTEST_SKIP`.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

//==============================================================================
TEST (PresetNavStrip, ButtonsAndLayout)
{
    // A new strip already has its working size, with no `setSize` call.
    PresetNavStrip strip;
    EXPECT_EQ (strip.getWidth(), 372);
    EXPECT_EQ (strip.getHeight(), 36);
    EXPECT_EQ (strip.getTooltip(), juce::String::fromUTF8 ("Click name to rename \xc2\xb7 right-click for Save / Load / Reveal folder"));
    EXPECT_EQ (strip.getRenameEditor(), nullptr);

    // Exactly the three buttons while no rename is open; an open editor adds a fourth child.
    ASSERT_EQ (strip.getNumChildComponents(), 3);
    struct Expected
    {
        const char* name;
        const char* title;
    };
    // Child order is prev, next, browse. The short name is both the component name and the button
    // text; the title is the longer readable label.
    const Expected buttons[] = { { "prev", "Previous preset" }, { "next", "Next preset" }, { "browse", "Browse presets" } };

    for (int i = 0; i < 3; ++i)
    {
        auto* button = dynamic_cast<juce::Button*> (strip.getChildComponent (i));
        ASSERT_NE (button, nullptr);
        SCOPED_TRACE (buttons[i].name);
        EXPECT_EQ (button->getName(), buttons[i].name);
        EXPECT_EQ (button->getButtonText(), buttons[i].name);
        EXPECT_EQ (button->getTitle(), buttons[i].title);
        EXPECT_TRUE (button->getTooltip().isEmpty()); // the strip's tip shows over the text only
        EXPECT_TRUE (button->getWantsKeyboardFocus());
        EXPECT_TRUE (button->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        EXPECT_TRUE (button->isVisible());
    }

    struct Layout
    {
        int w, h;
        juce::Rectangle<int> previous, next, browse, rename;
    };
    // Arrows are 28 wide and full height. Browse is 96 wide, inset 4 at top and bottom and flush
    // right. The name line runs from x 36 to the next arrow, with 8 px before browse. At 300 x 31:
    // 300 - 36 - 28 - 8 - 96 = 132 wide. The name gets 31 / 2 = 15 rows at y 16, and the counter
    // keeps the other 16.
    const Layout layouts[] = {
        { 372, 36, { 0, 0, 28, 36 }, { 240, 0, 28, 36 }, { 276, 4, 96, 28 }, { 36, 18, 204, 18 } },
        { 300, 31, { 0, 0, 28, 31 }, { 168, 0, 28, 31 }, { 204, 4, 96, 23 }, { 36, 16, 132, 15 } },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.w);
        strip.setSize (l.w, l.h);
        EXPECT_EQ (strip.getChildComponent (0)->getBounds(), l.previous);
        EXPECT_EQ (strip.getChildComponent (1)->getBounds(), l.next);
        EXPECT_EQ (strip.getChildComponent (2)->getBounds(), l.browse);

        // y = h - 2 (34 or 29) falls on the name line at both heights, so each layout's editor
        // bounds can be read.
        leftPress (strip, 100, l.h - 2);
        ASSERT_NE (strip.getRenameEditor(), nullptr);
        EXPECT_EQ (strip.getRenameEditor()->getBounds(), l.rename);
        // Closes the editor so the next size starts from the three buttons again.
        strip.cancelRename();
    }
}

TEST (PresetNavStrip, ShowsTheCounterAndTheNameItIsGiven)
{
    struct Case
    {
        int index, total;
        const char* name;
        const char* counter;
    };

    // Index and total are zero-padded to two digits, and three-digit numbers show as they are. An
    // index above the total is still shown, and index 0 shows "USER PRESET" instead of a count.
    const Case cases[] = {
        { 1, 1, "", "PRESET 01 / 01" }, // as built, before the editor hands it anything
        { 3, 64, "init clean", "PRESET 03 / 64" },
        { 64, 64, "init clean *", "PRESET 64 / 64" },
        { 100, 128, "bass round", "PRESET 100 / 128" },
        { 7, 5, "not checked", "PRESET 07 / 05" },
        { 0, 64, "My Bell", "USER PRESET" }, // no place in the bank
        { 12, 64, "a name much too long for the column it has to fit in", "PRESET 12 / 64" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.counter);
        PresetNavStrip strip;

        // The 1/1 case skips the setter so that it checks the counter a strip shows as built.
        if (c.index != 1 || c.total != 1)
            strip.setPresetCounter (c.index, c.total);

        strip.setPresetName (c.name);
        EXPECT_TRUE (sameArea (render (strip), expectedTextColumn (c.counter, c.name), textColumn));
    }
}

TEST (PresetNavStrip, EachButtonFiresOnlyItsOwnCallbackAndTheCounterStays)
{
    // Child index paired with the only name that child's click may record.
    const std::pair<int, const char*> cases[] = { { 0, "previous" }, { 1, "next" }, { 2, "browse" } };

    for (const auto& [child, name] : cases)
    {
        SCOPED_TRACE (name);
        PresetNavStrip strip;
        strip.setPresetCounter (3, 64);
        strip.setPresetName ("init clean");
        Fired fired (strip);
        const auto before = render (strip);

        // `triggerClick` delivers the click through the message loop, so the callback is waited
        // for below, not expected at once.
        dynamic_cast<juce::Button*> (strip.getChildComponent (child))->triggerClick();
        ASSERT_TRUE (dispatchUntil ([&] { return ! fired.names.empty(); }));
        EXPECT_EQ (fired.names, Names { name });
        // The text column must look the same after the click; the strip does not step its own
        // counter, so a new index can only arrive from its owner.
        EXPECT_TRUE (sameArea (render (strip), before, textColumn));
    }

    // Unset callbacks are simply not called.
    PresetNavStrip bare;
    // No callbacks are set; the clicks and the message loop run below must simply complete.
    for (int child = 0; child < 3; ++child)
        dynamic_cast<juce::Button*> (bare.getChildComponent (child))->triggerClick();
    dispatchUntil ([] { return false; }, 50);
}

TEST (PresetNavStrip, PresetMenuOffersTheFourActions)
{
    struct Row
    {
        int id; // 0 for a separator
        const char* text;
    };

    // Items 1–4 with separators (id 0) between save, load and reveal. Texts go through `fromUTF8`
    // so raw UTF-8 bytes compare equal to the `juce::String` in the menu.
    const Row rows[] = {
        { 1, "Save preset" },
        { 2, "Save preset as\xe2\x80\xa6" },
        { 0, "" },
        { 3, "Load preset from file\xe2\x80\xa6" },
        { 0, "" },
        { 4, "Reveal user preset folder" },
    };

    const auto menu = PresetNavStrip::createPresetMenu();
    // Walks only the top-level items; the `subMenu` check below confirms there is nothing nested
    // to walk.
    juce::PopupMenu::MenuItemIterator item (menu);

    for (const auto& row : rows)
    {
        ASSERT_TRUE (item.next());
        const auto& it = item.getItem();
        EXPECT_EQ (it.isSeparator, row.id == 0);
        EXPECT_EQ (it.itemID, row.id);
        EXPECT_EQ (it.text, juce::String::fromUTF8 (row.text));
        if (row.id != 0)
        {
            EXPECT_TRUE (it.isEnabled);
        }
        EXPECT_FALSE (it.isTicked);
        EXPECT_EQ (it.subMenu, nullptr);
    }

    // No item may follow the last expected row.
    EXPECT_FALSE (item.next());
}

TEST (PresetNavStrip, MenuChoicesFireTheMatchingCallback)
{
    // Results 1–4 each map to one callback; 0, the value a dismissed menu returns, and any
    // out-of-range value fire nothing.
    const std::pair<int, Names> cases[] = {
        { 1, { "save" } }, { 2, { "save as" } }, { 3, { "load" } }, { 4, { "reveal" } },
        { 0, {} }, // dismissed
        { 5, {} },
        { -1, {} },
    };

    for (const auto& [result, expected] : cases)
    {
        SCOPED_TRACE (result);
        PresetNavStrip strip;
        Fired fired (strip);
        strip.handleMenuResult (result);
        EXPECT_EQ (fired.names, expected);
    }

    // With no callbacks set, every valid result must run without calling anything.
    PresetNavStrip bare; // nothing set: nothing happens
    for (int result = 0; result <= 4; ++result)
        bare.handleMenuResult (result);
}

TEST (PresetNavStrip, LeftPressOnTheNameLineOpensAStyledEditorWithTheNameSelected)
{
    struct Case
    {
        int x, y;
        bool opens;
        const char* where;
    };

    // The name line covers x 36–239 and y 18–35 inclusive. Each edge case has a neighbour one
    // pixel outside that must not open an editor: x 35, x 240, y 17, y 36.
    const Case cases[] = {
        { 36, 18, true, "top left of the name line" },
        { 239, 35, true, "bottom right of the name line" },
        { 120, 27, true, "middle of the name" },
        { 35, 27, false, "gap after the previous arrow" },
        { 240, 27, false, "next arrow" },
        { 120, 17, false, "counter line" },
        { 300, 20, false, "BROWSE" },
        { 120, 36, false, "below the strip" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        PresetNavStrip strip;
        strip.setVisible (true);
        strip.setPresetName ("init clean *");
        Fired fired (strip);
        leftPress (strip, c.x, c.y);

        auto* editor = strip.getRenameEditor();
        EXPECT_EQ (editor != nullptr, c.opens);
        // Opening the editor fires nothing; only a commit reports a rename.
        EXPECT_TRUE (fired.names.empty());

        if (editor == nullptr)
            continue;

        EXPECT_EQ (editor->getParentComponent(), &strip);
        EXPECT_TRUE (editor->isVisible());
        EXPECT_EQ (editor->getName(), "");
        EXPECT_EQ (editor->getPasswordCharacter(), 0);
        EXPECT_EQ (editor->getText(), "init clean *");
        // All 12 characters are selected, so the first typed text replaces the whole name.
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 12));
        EXPECT_EQ (describeFont (editor->getFont()), describeFont (makeFont (fontSpecFor (FontRole::body))));
        EXPECT_EQ (editor->getLeftIndent(), 2);
        EXPECT_EQ (editor->getTopIndent(), 0);
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), theme::panel);
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), theme::textBright);
        EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), theme::textBright);
        EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), theme::accent);
        EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), theme::accent);
        EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), theme::accent);
        // Compared as hex strings so a failure prints both colours readably.
        EXPECT_EQ (hex (editor->findColour (juce::TextEditor::highlightColourId)), hex (juce::Colour (0x4CC8F500)));

        // A further click on the name lands in the editor, not on the strip.
        EXPECT_EQ (strip.getComponentAt (juce::Point<int> (120, 27)), editor);

        // The strip no longer draws the name under the editor: only the counter is left.
        auto own = blankImage (372, 36);
        {
            juce::Graphics g (own);
            // Calls only the strip's own `paint` on a transparent image, so neither the children
            // nor a background fill are drawn. Any ink found here was drawn by the strip itself.
            strip.paint (g);
        }
        // Nothing at all is drawn in the name area, while the counter area above still has ink.
        EXPECT_EQ (strongestInk (own, { 36, 18, 204, 18 }, juce::Colours::transparentBlack), juce::Colours::transparentBlack);
        EXPECT_NE (strongestInk (own, { 36, 0, 204, 18 }, juce::Colours::transparentBlack), juce::Colours::transparentBlack);
    }
}

TEST (PresetNavStrip, ReturnCommitsTheTrimmedNameAndEscapeOrABlankNameKeepsTheOld)
{
    struct Case
    {
        const char* what;
        const char* typed; // nullptr: the shown text is left as it is
        int key;
        const char* name;
        Names fired;
    };

    // Surrounding spaces are trimmed before the rename fires. Return on the untouched text still
    // fires with the text `nameToEdit` supplied. Text made only of spaces, an emptied field, or
    // Escape keeps the shown name and fires nothing.
    const Case cases[] = {
        { "new name", "  Deep Bass  ", juce::KeyPress::returnKey, "Deep Bass", { "rename Deep Bass" } },
        { "unchanged: the name the owner gave, without the marker", nullptr, juce::KeyPress::returnKey, "init clean",
          { "rename init clean" } },
        { "only spaces", "    ", juce::KeyPress::returnKey, "init clean *", {} },
        { "emptied", "", juce::KeyPress::returnKey, "init clean *", {} },
        { "escape", "Other", juce::KeyPress::escapeKey, "init clean *", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetNavStrip strip;
        strip.setPresetCounter (3, 64);
        strip.setPresetName ("init clean *");
        // The editor opens with this text instead of the displayed "init clean *", so the marker
        // is not offered for editing; 10 characters, hence the selection 0–10 below.
        strip.nameToEdit = [] { return juce::String ("init clean"); };
        Fired fired (strip);

        auto* editor = openRenameEditor (strip);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), "init clean");
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 10));

        if (c.typed != nullptr)
            editor->insertTextAtCaret (c.typed); // typing replaces the selection: the whole name

        // `true` means the editor handled the key itself.
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (c.key)));
        // The editor goes away asynchronously; waiting until the strip reports none also proves it
        // is removed, not just hidden.
        ASSERT_TRUE (dispatchUntil ([&] { return strip.getRenameEditor() == nullptr; }));
        // Back to the three buttons: the editor is removed as a child, not kept invisible.
        EXPECT_EQ (strip.getNumChildComponents(), 3);
        EXPECT_EQ (fired.names, c.fired);
        EXPECT_EQ (strip.getPresetName(), c.name);
        EXPECT_TRUE (sameArea (render (strip), expectedTextColumn ("PRESET 03 / 64", c.name), textColumn));
    }
}

TEST (PresetNavStrip, RenameWithoutAnEditorDoesNothing)
{
    PresetNavStrip strip;
    strip.setPresetName ("init clean");
    Fired fired (strip);
    // Both calls have no editor to act on, so neither may fire a callback or change the name.
    strip.commitRename();
    strip.cancelRename();
    EXPECT_TRUE (fired.names.empty());
    EXPECT_EQ (strip.getPresetName(), "init clean");

    // A second press while an editor is open replaces it with a fresh one.
    openRenameEditor (strip)->insertTextAtCaret ("half typed");
    // A second press while one editor is open: the half-typed text is dropped, the editor shows
    // the name again, and the child count of 4 (three buttons plus one editor) shows the old
    // editor was not kept beside the new one.
    leftPress (strip, 120, 27);
    EXPECT_EQ (strip.getRenameEditor()->getText(), "init clean");
    EXPECT_EQ (strip.getNumChildComponents(), 4);
}

//==============================================================================
namespace
{
// A strip in a window of its own, beside a second control that can take the focus.
struct StripWindow : public juce::Component
{
    // Gives the strip a real desktop window and a second focusable control, which real keyboard
    // focus and popup menus need. Style flags of 0 add no native title bar.
    StripWindow()
    {
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (strip);
        addAndMakeVisible (elsewhere);
        strip.setBounds (0, 0, 372, 36);
        elsewhere.setBounds (0, 40, 100, 24);
        setSize (372, 64);
        addToDesktop (0);
        setVisible (true);
    }

    // Closes any menu a right press opened before the strip goes away. The window's look and feel
    // is detached before its `lookAndFeel` member is destroyed, since a component must not point
    // at a destroyed look and feel.
    ~StripWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    LookAndFeel lookAndFeel;
    PresetNavStrip strip;
    juce::TextEditor elsewhere;
};
} // namespace

TEST (PresetNavStrip, FocusLeavingTheEditorCommitsTheRename)
{
    PresetNavStrip strip;
    strip.setPresetName ("init clean");
    Fired fired (strip);

    auto* editor = openRenameEditor (strip);
    ASSERT_NE (editor, nullptr);
    editor->insertTextAtCaret ("Warm Pad");
    // Calling `focusLost` directly stands in for a click elsewhere, so this test runs without a
    // display.
    editor->focusLost (juce::Component::focusChangedByMouseClick); // the user clicks somewhere else

    ASSERT_TRUE (dispatchUntil ([&] { return strip.getRenameEditor() == nullptr; }));
    EXPECT_EQ (fired.names, Names { "rename Warm Pad" });
    EXPECT_EQ (strip.getPresetName(), "Warm Pad");
}

TEST (PresetNavStrip, TheOpenedEditorTakesTheKeyboardFocus)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    StripWindow window;
    window.strip.setPresetName ("init clean");
    Fired fired (window.strip);

    // Test programs running side by side share the display and can take the focus
    // away, which (rightly) commits the rename; try again when that happens.
    bool focused = false;
    // Up to five tries. Each opens a fresh editor and waits for it to hold focus while still being
    // the strip's current editor; a commit caused by focus being taken away ends that try.
    for (int attempt = 0; attempt < 5 && ! focused; ++attempt)
    {
        auto* editor = openRenameEditor (window.strip);
        ASSERT_NE (editor, nullptr);
        focused = dispatchUntil ([&] { return window.strip.getRenameEditor() == editor && editor->hasKeyboardFocus (false); });

        if (focused)
        {
            EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 10));
            // Saved at 3x only after focus is confirmed, so the picture shows the focused editor.
            saveSnapshot (window.createComponentSnapshot (window.getLocalBounds(), true, 3.0f), "preset-strip-renaming-focused-3x");
        }
    }

    EXPECT_TRUE (focused);
    // Committing the unchanged name fires with that name; nothing else fires.
    for (const auto& name : fired.names)
        EXPECT_EQ (name, "rename init clean");
}

TEST (PresetNavStrip, RightPressOnTheCounterOrTheNameOpensThePresetMenu)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        int x, y;
        bool opens;
        const char* where;
    };

    // The whole text column (both lines, from x 36) opens the menu; the gap at x 35, the arrows
    // and browse do not.
    const Case cases[] = {
        { 120, 27, true, "name line" },
        { 120, 10, true, "counter line" },
        { 36, 0, true, "top left of the counter line" },
        { 35, 10, false, "gap after the previous arrow" },
        { 14, 27, false, "previous arrow" },
        { 250, 27, false, "next arrow" },
        { 320, 18, false, "BROWSE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        StripWindow window;
        window.strip.setPresetName ("init clean");
        Fired fired (window.strip);

        rightPress (window.strip, c.x, c.y);
        // `dismissAllActiveMenus` returns whether any menu was showing, so this one call both
        // checks that the menu opened and closes it.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.opens);
        // Lets any result from the dismissed menu arrive before the callbacks are checked.
        dispatchUntil ([] { return false; }, 50);

        // Dismissing the menu does nothing, and a right press never starts a rename.
        EXPECT_TRUE (fired.names.empty());
        EXPECT_EQ (window.strip.getRenameEditor(), nullptr);
    }
}

TEST (PresetNavStrip, KeyboardFocusOutlinesTheButtons)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    StripWindow window;

    for (int child = 0; child < 3; ++child)
    {
        auto* button = window.strip.getChildComponent (child);
        SCOPED_TRACE (button->getName());
        // Each button is focused in turn, and the wait confirms focus actually arrived before
        // drawing.
        button->grabKeyboardFocus();
        ASSERT_TRUE (dispatchUntil ([&] { return button->hasKeyboardFocus (false); }));

        const auto image = render (*button, 4.0f);
        // At 4x, x = 1 at mid-height lies inside the focus outline along the button's left edge.
        EXPECT_TRUE (pixelIs (image, 1, image.getHeight() / 2, theme::accentBright));
    }
}

//==============================================================================
TEST (PresetNavStrip, ArrowFaces)
{
    struct Case
    {
        const char* what;
        bool highlighted, down, enabled;
        juce::Colour fill, chevron;
    };

    const auto background = theme::background;
    // Idle and disabled share a fill (surface at alpha 26 of 255 over the page) and differ only in
    // chevron colour. Hovered adds the hover wash, and pressed adds a shadow on top of that.
    const Case cases[] = {
        { "idle", false, false, true, background.overlaidWith (theme::surface.withAlpha ((juce::uint8) 26)), theme::text },
        { "hovered", true, false, true, composite (theme::surface, { theme::hoverWash }), theme::textBright },
        { "pressed", true, true, true, composite (theme::surface, { theme::hoverWash, theme::shadow }), theme::textBright },
        { "disabled", false, false, false, background.overlaidWith (theme::surface.withAlpha ((juce::uint8) 26)), theme::textMuted },
    };

    constexpr float scale = 4.0f; // strokes several pixels wide, so their middles show the pure colour

    for (const bool pointsRight : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (pointsRight ? "next " : "previous ") + c.what);
            // The first argument chooses the direction: `false` draws the previous arrow, `true`
            // the next.
            PresetNavStrip::ArrowButton arrow (pointsRight, pointsRight ? "next" : "prev");
            arrow.setSize (28, 36);
            arrow.setEnabled (c.enabled);

            // 4x the 28 x 36 button, matching the scale set below.
            auto image = blankImage (28 * 4, 36 * 4);
            {
                juce::Graphics g (image);
                g.fillAll (background);
                g.addTransform (juce::AffineTransform::scale (scale));
                arrow.paintButton (g, c.highlighted, c.down);
            }

            // Button point (3, 18), scaled, lies between the edge and the chevron, so it shows the
            // plain fill.
            EXPECT_TRUE (pixelIs (image, 3 * 4, 18 * 4, c.fill)); // between the edge and the chevron

            // The chevron's tip points the way the arrow goes; its open side is empty.
            const juce::Rectangle<int> leftMiddle { 7 * 4, 16 * 4, 3 * 4, 4 * 4 };
            // Each box is 3 x 4 button pixels at rows 16–19: the left at x 7–9, the right at x
            // 18–20. One holds the chevron's tip and the other its open side, depending on
            // direction.
            const juce::Rectangle<int> rightMiddle { 18 * 4, 16 * 4, 3 * 4, 4 * 4 };
            const auto tip = pointsRight ? rightMiddle : leftMiddle;
            const auto open = pointsRight ? leftMiddle : rightMiddle;
            // The pixel that differs most from the fill in the tip box is the middle of a stroke,
            // which must be exactly the chevron colour.
            EXPECT_EQ (hex (strongestInk (image, tip, c.fill)), hex (c.chevron));
            // The open side may differ from the fill only by blending error, so no chevron ink
            // reaches it.
            EXPECT_LE (channelDistance (strongestInk (image, open, c.fill), c.fill), blendTolerance);
        }
    }

    // The idle outline is a faint hairline.
    PresetNavStrip::ArrowButton arrow (false, "prev");
    arrow.setSize (28, 36);
    auto image = blankImage (28, 36);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        arrow.paintButton (g, false, false);
    }
    // At 1x, x = 0 mid-height is the outline: a hairline at alpha 89 over the idle fill.
    EXPECT_TRUE (pixelIs (image, 0, 18, background.overlaidWith (theme::surface.withAlpha ((juce::uint8) 26))
                                            .overlaidWith (theme::hairline.withAlpha ((juce::uint8) 89))));
}

TEST (PresetNavStrip, BrowseFaces)
{
    struct Case
    {
        const char* what;
        bool highlighted, down;
        float fillAlpha; // of the accent, over whatever lies behind
        juce::Colour text;
    };

    // Idle has no accent fill and pale accent text; hovered and pressed fill with 16% and 22%
    // accent and use bright text.
    const Case cases[] = {
        { "idle", false, false, 0.0f, theme::accentPale },
        { "hovered", true, false, 0.16f, theme::textBright },
        { "pressed", true, true, 0.22f, theme::textBright },
    };

    const auto paintAt4x = [] (const std::function<void (juce::Graphics&)>& draw)
    {
        auto image = blankImage (96 * 4, 28 * 4);
        juce::Graphics g (image);
        g.fillAll (theme::background);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        draw (g);
        return image;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetNavStrip::BrowseButton browse;
        // The label is set to something else to show that the face does not draw the button text.
        browse.setButtonText ("something else"); // the face always reads BROWSE
        browse.setSize (96, 28);

        const auto image = paintAt4x ([&] (juce::Graphics& g) { browse.paintButton (g, c.highlighted, c.down); });
        const auto fill = theme::background.overlaidWith (theme::accent.withAlpha (c.fillAlpha));

        // Button point (8, 14) is inside the outline but left of the word, so it shows the plain
        // fill.
        EXPECT_TRUE (pixelIs (image, 8 * 4, 14 * 4, fill));
        EXPECT_TRUE (pixelIs (image, 1, 14 * 4, theme::accent)); // 1.5 px lime outline
        // The word's box is 56 x 16 at (20, 6); its strongest ink against the fill is the text
        // colour.
        EXPECT_EQ (hex (strongestInk (image, { 20 * 4, 6 * 4, 56 * 4, 16 * 4 }, fill)), hex (c.text));

        // The word itself: the same pixels as BROWSE drawn centred in the label face.
        const auto word = paintAt4x ([&] (juce::Graphics& g)
        {
            // Idle has no fill, so the reference draws none; otherwise a 4-radius rounded fill
            // over the whole face.
            if (c.fillAlpha > 0.0f)
            {
                g.setColour (theme::accent.withAlpha (c.fillAlpha));
                g.fillRoundedRectangle (0.0f, 0.0f, 96.0f, 28.0f, 4.0f);
            }

            g.setColour (c.text);
            g.setFont (makeFont (fontSpecFor (FontRole::label)));
            g.drawText ("BROWSE", 0, 0, 96, 28, juce::Justification::centred, true);
        });
        // Only the central 72 x 20 box at (12, 4) is compared, which keeps the outline, drawn only
        // by the button, out of the check.
        EXPECT_TRUE (sameArea (image, word, { 12 * 4, 4 * 4, 72 * 4, 20 * 4 }));
    }
}

TEST (PresetNavStrip, Snapshot)
{
    struct Board : public juce::Component
    {
        // Four strips stacked 48 px apart from y 8: idle, next and browse hovered, a rename editor
        // open, and previous and browse pressed with a long cut name. The board ends 8 + 4 × 48 =
        // 200 high.
        Board()
        {
            setLookAndFeel (&lookAndFeel);
            idle.setPresetCounter (3, 64);
            idle.setPresetName ("init clean");
            hovered.setPresetCounter (64, 64);
            hovered.setPresetName ("init clean *");
            renaming.setPresetCounter (12, 64);
            renaming.setPresetName ("bass round");
            longName.setPresetCounter (100, 128);
            longName.setPresetName ("a name much too long for the column it has to fit in");

            int y = 8;
            for (auto* s : { &idle, &hovered, &renaming, &longName })
            {
                addAndMakeVisible (s);
                s->setBounds (8, y, 372, 36);
                y += 48;
            }

            // `setState` forces hover and press looks without any mouse.
            dynamic_cast<juce::Button*> (hovered.getChildComponent (1))->setState (juce::Button::buttonOver);
            dynamic_cast<juce::Button*> (hovered.getChildComponent (2))->setState (juce::Button::buttonOver);
            dynamic_cast<juce::Button*> (longName.getChildComponent (0))->setState (juce::Button::buttonDown);
            dynamic_cast<juce::Button*> (longName.getChildComponent (2))->setState (juce::Button::buttonDown);
            // Opens the third strip's rename editor directly, so the snapshot shows it.
            leftPress (renaming, 120, 27);
            setSize (388, y);
        }

        ~Board() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

        LookAndFeel lookAndFeel;
        PresetNavStrip idle, hovered, renaming, longName;
    };

    Board board;
    // The 1x picture is also used for the pixel check below.
    const auto image = board.createComponentSnapshot (board.getLocalBounds());
    saveSnapshot (image, "preset-strip");
    saveSnapshot (board.createComponentSnapshot (board.getLocalBounds(), true, 3.0f), "preset-strip-3x");

    // The rename editor's panel covers the name line of the third strip.
    EXPECT_TRUE (pixelIs (image, 8 + 200, 8 + 2 * 48 + 27, theme::panel));
}

namespace
{
// Pixels of the area that stand out from the page: text, not background.
int inkedPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // A pixel counts when its channel distance from the page background exceeds 60, so only clear
    // ink is counted.
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += channelDistance (image.getPixelAt (x, y), theme::background) > 60 ? 1 : 0;

    return count;
}

// Stacks images top to bottom, each followed by an 8 px gap (the last one too), at the width of
// the widest image.
juce::Image stacked (const std::vector<juce::Image>& images)
{
    int width = 0, height = 0;

    for (const auto& image : images)
    {
        width = juce::jmax (width, image.getWidth());
        height += image.getHeight() + 8;
    }

    auto sheet = blankImage (width, height);
    juce::Graphics g (sheet);
    g.fillAll (theme::background);
    int y = 0;

    for (const auto& image : images)
    {
        g.drawImageAt (image, 0, y);
        y += image.getHeight() + 8;
    }

    return sheet;
}
} // namespace

TEST (PresetNavStrip, TheEditedMarkShowsHoweverLongTheName)
{
    // Long enough to be cut with an ellipsis at every scale tried.
    const juce::String longName ("A very long preset name that keeps on going");
    std::vector<juce::Image> pictures;

    for (const auto scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        PresetNavStrip clean, edited;
        clean.setPresetName (longName);
        // The edited copy differs only by the mark added to the end of its name.
        edited.setPresetName (longName + PresetNavStrip::editedMark);
        const auto cleanImage = render (clean, scale);
        const auto editedImage = render (edited, scale);
        pictures.push_back (editedImage);

        // The asterisk stands high on the line, where the ellipsis a cut name ends in
        // has no ink: the column's last few pixels above the middle of the name line.
        const auto scaled = [scale] (int v) { return juce::roundToInt (static_cast<float> (v) * scale); };
        // The last 10 columns of the text column and the upper half of the name line. At 1x this
        // is x 230–239, y 18–26; other scales round each edge separately.
        const juce::Rectangle<int> markCorner { scaled (textColumn.getRight() - 10), scaled (18),
                                                scaled (10), scaled (27) - scaled (18) };
        EXPECT_GT (inkedPixelsIn (editedImage, markCorner), 0) << "no mark at the end of the name";
        // The plain long name ends in an ellipsis there, which leaves this corner with no ink.
        EXPECT_EQ (inkedPixelsIn (cleanImage, markCorner), 0);
        // The name rows as a whole must differ, so the mark changes what is shown.
        EXPECT_FALSE (sameArea (cleanImage, editedImage, { 0, scaled (18), cleanImage.getWidth(), scaled (18) }));
    }

    // All four scales in one picture, for viewing side by side.
    saveSnapshot (stacked (pictures), "preset-strip-edited-long-name-0.75-1-1.25-1.5");
}
