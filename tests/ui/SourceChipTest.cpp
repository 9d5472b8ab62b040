/*
 * Tests source chips and the two lists that hold them. Source chips are focusable handles that
 * either open an assign menu or start a drag carrying their key. The tests cover key-to-source
 * mapping and colours, the assign menu and its result handler, where the chip paints, and how the
 * menu opens by click or key. They also cover drags and the lists' layout. The handler writes into
 * the processor's four matrix slots, read back through matrixState and slot. Interactive tests put
 * components in a real desktop window and drive the platform mouse through its peer with chosen
 * timestamps. They are skipped when no display exists. Menus are found as the modal component
 * named "menu" and are closed and waited on before the next step.
 */
#include <gtest/gtest.h>

#include "processor/ParameterVocabularies.h"
#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/EnvelopeSourceList.h"
#include "ui/widgets/MidiSourceGrid.h"
#include "ui/widgets/SourceChip.h"

#include <memory>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// Tests that need a desktop window check this first and skip without a primary display.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// What a user reads back from the matrix: the sixteen slot parameters, normalised.
std::vector<float> matrixState (VestrelAudioProcessor& processor)
{
    // Four slots with four parameters each gives sixteen normalised values in fixed order.
    // Comparing two such vectors catches a write to any slot.
    std::vector<float> values;

    for (int slot = 1; slot <= 4; ++slot)
        for (auto id : { "mod" + juce::String (slot) + "Source", "mod" + juce::String (slot) + "Dest",
                         "mod" + juce::String (slot) + "Amount", "matrix" + juce::String (slot) + "Curve" })
            values.push_back (processor.apvts.getParameter (id)->getValue());

    return values;
}

struct Routing
{
    int source, dest;
    float amount;
};

// Returns slot n's source and destination choice indices and its amount in real units.
Routing slot (VestrelAudioProcessor& processor, int n)
{
    const auto number = juce::String (n);
    return { getChoiceIndex (processor.apvts, "mod" + number + "Source"), getChoiceIndex (processor.apvts, "mod" + number + "Dest"),
             getRealValue (processor.apvts, "mod" + number + "Amount") };
}

// The open popup menu, if any: the one modal component a chip's menu creates.
juce::Component* openMenu()
{
    // Only the topmost modal component counts, and only if its name is "menu".
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
}

// A menu window still on screen, open or on its way out.
bool menuOnScreen()
{
    // Scans every desktop window, so it also sees a menu that has left modal state but whose
    // window still exists.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->getName() == "menu")
            return true;

    return false;
}

// Closes whatever menu is open and lets its window go; true when one was open.
bool closeMenu()
{
    // Records whether a menu was modal before dismissing it. It then waits until no menu window
    // remains, so the next step starts with none.
    const auto wasOpen = openMenu() != nullptr;
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchUntil ([] { return ! menuOnScreen(); });
    return wasOpen;
}

// A top-level window on the (virtual) display, so that real mouse and key events
// reach its children through its peer, as they do in a host.
struct Window : public juce::Component
{
    // The window sits at 100, 100 and is 400 x 200.
    Window() { setBounds (100, 100, 400, 200); }

    void show()
    {
        // Until show is called the window has no peer, and Pointer and the key tests use that
        // peer; callers must call show first.
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    // Any menu left open by a test is closed before the window goes.
    ~Window() override { closeMenu(); }
};

// The editor's stand-in: the drag-and-drop container the chips start their drags in.
struct DragHost : public Window, public juce::DragAndDropContainer
{
    // Logs each drag's description and source component, so tests can count drags and see who
    // started them.
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        started.push_back (details.description.toString().toStdString());
        sources.push_back (details.sourceComponent.get());
    }

    std::vector<std::string> started;
    std::vector<juce::Component*> sources;
};

// A control that accepts any dragged source, as a knob or value chip would.
struct DropSpot : public juce::Component, public juce::DragAndDropTarget
{
    // Accepts any drag and logs each dropped description.
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override { dropped.push_back (details.description); }

    std::vector<juce::var> dropped;
};

// The system's mouse, driven through the window's peer with times we choose, so
// that the framework's own notion of "dragging" and "moved" holds.
struct Pointer
{
    explicit Pointer (juce::Component& w) : window (w) {}

    // press and dragTo send the same button state; the peer treats it as a drag when the button is
    // already down. release sends no buttons.
    void press (juce::Component& c, juce::Point<float> at) { send (c, at, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Component& c, juce::Point<float> at) { send (c, at, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Component& c, juce::Point<float> at) { send (c, at, 0); }

    void send (juce::Component& c, juce::Point<float> at, int buttons)
    {
        // Each event is 10 ms after the previous one, so a press and its first drag are 10 ms
        // apart.
        time += 10;
        // The point is given in c's coordinates and converted into the window's before the peer
        // gets it.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint (&c, at),
                                            juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// A mouse event delivered straight to a chip's handler.
juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, dragged);
}

// Left edge of the grip for a chip of this width.
int gripX (int width) { return juce::jmax (juce::jmax (width - 8, 0) - 16, 0); }

struct SourceChips : public ::testing::Test
{
    VestrelAudioProcessor processor;
};
} // namespace

//==============================================================================
TEST (SourceKeys, KeysNameTheirSourceAndColourExactly)
{
    struct Case
    {
        const char* key;
        int source;
        juce::Colour colour;
    };

    // The seven known keys map to sources 1 to 7. Matching is exact and case-sensitive, so a near
    // miss, an empty key or "off" gives 0 and the accent colour.
    const Case cases[] = {
        { "velocity", 1, juce::Colour (0xFFF2F4E8) },   { "key", 2, juce::Colour (0xFFA8B2BE) },
        { "modwheel", 3, juce::Colour (0xFF39D4FF) },   { "aftertouch", 4, juce::Colour (0xFFFF6AC1) },
        { "lfo1", 5, juce::Colour (0xFFC8F500) },       { "dcw1Env", 6, juce::Colour (0xFF7AB8FF) },
        { "dcw2Env", 7, juce::Colour (0xFFB98CFF) },
        // Anything else is no source at all and wears the accent.
        { "LFO1", 0, theme::accent },                    { "Velocity", 0, theme::accent },
        { "lfo 1", 0, theme::accent },                   { "", 0, theme::accent },
        { "off", 0, theme::accent },                     { "5", 0, theme::accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (sourceIndexForKey (c.key), c.source);
        // Colours are compared as hex strings, so a failure prints readable values.
        EXPECT_EQ (hex (sourceColour (c.key)), hex (c.colour));
    }
}

TEST (SourceKeys, ChipIsAFocusableDragHandleNamedForScreenReaders)
{
    SourceChip chip ("modwheel", "MOD W");

    // The default size is 156 x 44.
    EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (0, 0, 156, 44));
    EXPECT_EQ (chip.getKey(), "modwheel");
    EXPECT_EQ (hex (chip.getColour()), hex (theme::sourceModwheel));
    EXPECT_TRUE (chip.getWantsKeyboardFocus());
    EXPECT_TRUE (chip.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ (chip.getTitle(), "MOD W");
    EXPECT_EQ (chip.getHelpText(), "Drag to a destination, or press Return to choose a modulation destination.");
}

//==============================================================================
TEST (SourceChipMenu, HeaderNamesTheChipAndTheDestinationsFollow)
{
    // Fourteen destinations, with ids 101 to 114 in menu order.
    const std::vector<std::pair<int, std::string>> destinations {
        { 101, "OSC 1 DCW" },     { 102, "OSC 2 DCW" },        { 103, "OSC 2 detune" },    { 104, "OSC 1 level" },
        { 105, "OSC 2 level" },   { 106, "Filter cutoff" },    { 107, "Filter resonance" }, { 108, "Filter envelope" },
        { 109, "Drive" },         { 110, "Sub level" },        { 111, "Noise level" },     { 112, "LFO 1 rate" },
        { 113, "LFO 1 depth" },   { 114, "Output" },
    };

    // The header keeps the label as written: a lower-case label stays lower case.
    for (const auto& [key, label] : { std::pair { "modwheel", "MOD W" }, std::pair { "lfo1", "LFO 1" }, std::pair { "key", "Key" } })
    {
        SCOPED_TRACE (label);
        // The label is passed unchanged to the chip.
        const SourceChip chip (key, label);
        const auto menu = chip.buildAssignMenu();

        juce::PopupMenu::MenuItemIterator items (menu);
        ASSERT_TRUE (items.next());
        EXPECT_TRUE (items.getItem().isSectionHeader);
        // The first item is a section header: "Assign " followed by the label exactly as written.
        EXPECT_EQ (items.getItem().text, juce::String ("Assign ") + label);

        std::vector<std::pair<int, std::string>> seen;
        // After the header, every item must be enabled, unticked and not a header.
        while (items.next())
        {
            const auto& item = items.getItem();
            EXPECT_TRUE (item.isEnabled) << item.text;
            EXPECT_FALSE (item.isTicked) << item.text;
            EXPECT_FALSE (item.isSectionHeader) << item.text;
            seen.emplace_back (item.itemID, item.text.toStdString());
        }

        EXPECT_EQ (seen, destinations);
    }
}

TEST (SourceChipMenu, EachItemRoutesTheChipsSourceToItsDestination)
{
    struct Case
    {
        int itemId;
        vestrel::ModDest dest;
        const char* key;
        vestrel::ModSource source;
    };

    using D = vestrel::ModDest;
    using S = vestrel::ModSource;
    const Case cases[] = {
        { 101, D::osc1Dcw, "velocity", S::velocity },     { 102, D::osc2Dcw, "key", S::key },
        { 103, D::osc2Detune, "modwheel", S::modWheel },   { 104, D::osc1Level, "aftertouch", S::aftertouch },
        { 105, D::osc2Level, "lfo1", S::lfo1 },            { 106, D::cutoff, "velocity", S::velocity },
        { 107, D::resonance, "dcw1Env", S::dcwEnvOsc1 },   { 108, D::filterEnv, "dcw2Env", S::dcwEnvOsc2 },
        { 109, D::drive, "velocity", S::velocity },        { 110, D::subLevel, "key", S::key },
        { 111, D::noiseLevel, "modwheel", S::modWheel },   { 112, D::lfo1Rate, "aftertouch", S::aftertouch },
        { 113, D::lfo1Depth, "lfo1", S::lfo1 },            { 114, D::output, "dcw1Env", S::dcwEnvOsc1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.itemId) + " from " + c.key);
        // A fresh processor per case keeps slot 2 free every time.
        VestrelAudioProcessor processor;
        SourceChip chip (c.key, "chip");
        chip.setParameterTree (&processor.apvts);

        // Slot 1 holds velocity on amp by default, so the first free slot is 2.
        SourceChip::handleAssignResult (&chip, c.itemId);

        // An assignment writes the chip's source and the item's destination with amount 0.35, and
        // leaves slot 1 alone.
        const auto routed = slot (processor, 2);
        EXPECT_EQ (routed.source, static_cast<int> (c.source));
        EXPECT_EQ (routed.dest, static_cast<int> (c.dest));
        EXPECT_FLOAT_EQ (routed.amount, 0.35f);
        EXPECT_EQ (slot (processor, 1).dest, static_cast<int> (D::amp));
    }
}

TEST_F (SourceChips, DismissedUnknownOrRefusedChoicesLeaveTheMatrixAlone)
{
    auto chip = std::make_unique<SourceChip> ("lfo1", "LFO 1");
    chip->setParameterTree (&processor.apvts);
    const auto untouched = matrixState (processor);

    // Ids outside 101 to 114, including 0, change nothing.
    SourceChip::handleAssignResult (chip.get(), 0);   // menu dismissed
    SourceChip::handleAssignResult (chip.get(), 100); // not an item
    SourceChip::handleAssignResult (chip.get(), 115);
    EXPECT_EQ (matrixState (processor), untouched);

    SourceChip noTree ("lfo1", "LFO 1");
    // A chip with no tree writes nothing, even for a valid id.
    SourceChip::handleAssignResult (&noTree, 106);
    EXPECT_EQ (matrixState (processor), untouched);

    juce::Component::SafePointer<SourceChip> gone (chip.get());
    chip.reset();
    // Once the chip is destroyed, the SafePointer reads null and the handler does nothing.
    SourceChip::handleAssignResult (gone, 106);
    EXPECT_EQ (matrixState (processor), untouched);

    // Every slot busy on some other destination: the choice is refused quietly.
    SourceChip velocity ("velocity", "VEL");
    velocity.setParameterTree (&processor.apvts);
    // Fills slots 2 to 4 with source 2 on three other destinations, so with slot 1 on amp no slot
    // is free for velocity to cutoff.
    for (const auto dest : { vestrel::ModDest::drive, vestrel::ModDest::subLevel, vestrel::ModDest::output })
        ASSERT_TRUE (assignDroppedSource (processor.apvts, 2, static_cast<int> (dest)));

    const auto full = matrixState (processor);
    SourceChip::handleAssignResult (&velocity, 106);
    EXPECT_EQ (matrixState (processor), full);
}

//==============================================================================
TEST (SourceChipPaint, DotLabelAndGripSitWhereTheChipsWidthPutsThem)
{
    for (const auto width : { 156, 100 })
    {
        SCOPED_TRACE (width);
        // The long label gets cut on the narrow chip.
        SourceChip chip ("dcw2Env", "dcw 2 env"); // long enough to be cut on the narrow chip
        chip.setSize (width, 44);
        const auto image = chip.createComponentSnapshot (chip.getLocalBounds());

        const auto grip = gripX (width);
        const auto labelLeft = 26;
        // The label runs from x 26 to 124 on the 156-wide chip and from 26 to 68 on the 100-wide
        // one.
        const auto labelRight = labelLeft + (width == 156 ? 98 : 42);
        EXPECT_EQ (grip, width == 156 ? 132 : 76);

        EXPECT_TRUE (pixelIs (image, 4, 22, theme::surface));
        EXPECT_TRUE (pixelIs (image, 13, 22, theme::sourceDcw2Env)); // the dot's centre
        // The grip dots sit in columns grip and grip + 5 and rows 18 and 23; each is sampled one
        // pixel in from its corner.
        for (const auto x : { grip, grip + 5 })
            for (const auto y : { 18, 23 })
                EXPECT_TRUE (pixelIs (image, x + 1, y + 1, theme::text)) << x << ", " << y;

        // The label is bright, in capitals, and stays between the dot and the grip.
        const auto ink = strongestInk (image, { labelLeft, 8, labelRight - labelLeft, 28 }, theme::surface);
        EXPECT_GT (channelDistance (ink, theme::surface), 150) << hex (ink);
        EXPECT_GE (ink.getRed(), ink.getBlue()) << hex (ink); // the warm white of textBright, not the dot's violet
        // The gaps are x 19 to 26 between the dot and the label, and from the label's right edge
        // to the grip. Both must show only the card.
        for (const auto& gap : { juce::Rectangle<int> (19, 4, 26 - 19, 36), juce::Rectangle<int> (labelRight, 4, grip - labelRight, 36) })
            EXPECT_LE (channelDistance (strongestInk (image, gap, theme::surface), theme::surface), blendTolerance)
                << gap.toString();
    }
}

TEST (SourceChipPaint, HoverPressAndDisabledShowOnTheCardAndGrip)
{
    struct Case
    {
        const char* name;
        bool enter, press, exit, enabled;
        juce::Colour card, grip;
    };

    const auto colour = theme::sourceAftertouch;
    // Hovering or pressing tints the card and turns the grip to the chip's colour. Leaving resets
    // both, and disabled darkens only the card. The dot keeps its colour throughout.
    const Case cases[] = {
        { "idle", false, false, false, true, theme::surface, theme::text },
        { "hovered", true, false, false, true, composite (theme::surface, { theme::hoverWash }), colour },
        { "pressed", true, true, false, true, composite (theme::surface, { theme::hoverWash, theme::shadow }), colour },
        // Leaving the chip forgets the press as well as the hover.
        { "left", true, true, true, true, theme::surface, theme::text },
        { "disabled", false, false, false, false, composite (theme::surface, { theme::shadowStrong }), theme::text },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        parent.setSize (200, 60);
        SourceChip chip ("aftertouch", "A.T.");
        parent.addAndMakeVisible (chip);
        // Disabling the parent disables the chip too.
        parent.setEnabled (c.enabled);

        if (c.enter)
            chip.mouseEnter (mouseOn (chip, { 40.0f, 22.0f }, false));
        if (c.press)
            chip.mouseDown (mouseOn (chip, { 40.0f, 22.0f }, false));
        if (c.exit)
            chip.mouseExit (mouseOn (chip, { 200.0f, 22.0f }, false));

        const auto image = chip.createComponentSnapshot (chip.getLocalBounds());
        EXPECT_TRUE (pixelIs (image, 4, 22, c.card));
        EXPECT_TRUE (pixelIs (image, gripX (156) + 1, 19, c.grip));
        EXPECT_TRUE (pixelIs (image, 13, 22, colour));
    }
}

//==============================================================================
TEST_F (SourceChips, AClickOpensTheMenuBesideTheChipAndTheChoiceAssigns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window; // no drag container: the menu works all the same
    SourceChip chip ("velocity", "VEL");
    chip.setParameterTree (&processor.apvts);
    window.addAndMakeVisible (chip);
    chip.setTopLeftPosition (20, 30);
    window.show();

    Pointer mouse (window);
    // The menu opens on release, not on press.
    mouse.press (chip, { 40.0f, 22.0f });
    EXPECT_EQ (openMenu(), nullptr); // the press alone opens nothing
    mouse.release (chip, { 40.0f, 22.0f });

    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    const auto chipOnScreen = chip.getScreenBounds();
    const auto menuOnScreen = menu->getScreenBounds();
    // The menu must touch one edge of the chip: below, above, right or left.
    EXPECT_TRUE (menuOnScreen.getY() == chipOnScreen.getBottom() || menuOnScreen.getBottom() == chipOnScreen.getY()
                 || menuOnScreen.getX() == chipOnScreen.getRight() || menuOnScreen.getRight() == chipOnScreen.getX())
        << "menu " << menuOnScreen.toString() << " beside chip " << chipOnScreen.toString();

    saveSnapshot (menu->createComponentSnapshot (menu->getLocalBounds(), true, 2.0f), "source-chip-menu-2x");

    // Ends the menu as if "Filter cutoff" were chosen. The result arrives asynchronously, so the
    // test waits for slot 2. Velocity is source 1 and cutoff is destination 1.
    menu->exitModalState (106); // the user picks "Filter cutoff"
    ASSERT_TRUE (dispatchUntil ([&] { return slot (processor, 2).source != 0; }));
    const auto routed = slot (processor, 2);
    EXPECT_EQ (routed.source, 1);
    EXPECT_EQ (routed.dest, 1);
    EXPECT_FLOAT_EQ (routed.amount, 0.35f);

    // A press that wanders off before the release is no click.
    mouse.press (chip, { 40.0f, 22.0f });
    // A 20 px move between press and release means the release opens no menu, even in a window
    // with no drag container.
    mouse.dragTo (chip, { 60.0f, 22.0f });
    mouse.release (chip, { 60.0f, 22.0f });
    EXPECT_FALSE (closeMenu());

    // Without a tree the chip has nothing to assign through, so no menu.
    SourceChip dragOnly ("key", "KEY");
    window.addAndMakeVisible (dragOnly);
    dragOnly.setTopLeftPosition (200, 30);
    mouse.press (dragOnly, { 40.0f, 22.0f });
    mouse.release (dragOnly, { 40.0f, 22.0f });
    EXPECT_FALSE (closeMenu());
}

TEST_F (SourceChips, ReturnOrSpaceOnAFocusedChipOpensTheMenuAndOtherKeysPassOn)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    SourceChip chip ("lfo1", "LFO 1");
    chip.setParameterTree (&processor.apvts);
    window.addAndMakeVisible (chip);
    chip.setTopLeftPosition (20, 30);
    window.show();

    // Focus arrives through the message loop, so the test waits for it.
    chip.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return chip.hasKeyboardFocus (false); }));
    const auto focused = chip.createComponentSnapshot (chip.getLocalBounds());
    // A focused chip draws the focus colour at its left edge.
    EXPECT_TRUE (pixelIs (focused, 0, 22, theme::accentBright));
    saveSnapshot (window.createComponentSnapshot (chip.getBounds().expanded (4), true, 3.0f), "source-chip-focused-3x");

    for (const auto keyCode : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (keyCode);
        // The key goes through the window's peer, so it is routed to the focused chip. It must be
        // handled and open the menu.
        EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress (keyCode)));
        EXPECT_NE (openMenu(), nullptr);
        EXPECT_TRUE (closeMenu());
        // Closing the menu returns focus to the chip; the test waits for that before trying the
        // next key.
        ASSERT_TRUE (dispatchUntil ([&] { return chip.hasKeyboardFocus (false); }));
    }

    for (const auto& other : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::tabKey) })
    {
        SCOPED_TRACE (other.getTextDescription());
        // Other keys return false, so they pass on to the chip's parents.
        EXPECT_FALSE (chip.keyPressed (other));
        EXPECT_FALSE (closeMenu());
    }
}

TEST_F (SourceChips, AChoiceArrivingAfterTheChipIsGoneDoesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto untouched = matrixState (processor);
    auto chip = std::make_unique<SourceChip> ("key", "KEY");
    chip->setParameterTree (&processor.apvts);
    chip->showAssignMenu();

    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The chip is destroyed while its menu is still open.
    chip.reset();
    menu->exitModalState (106);
    // Ending the menu then delivers choice 106 with no chip to receive it, and the matrix must not
    // change.
    ASSERT_TRUE (dispatchUntil ([] { return ! menuOnScreen(); })); // the late choice has been delivered

    EXPECT_EQ (matrixState (processor), untouched);
}

//==============================================================================
struct SourceChipDrag : public SourceChips
{
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body.
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        modwheel.setParameterTree (&processor.apvts);
        for (auto* c : { static_cast<juce::Component*> (&modwheel), static_cast<juce::Component*> (&lfo), static_cast<juce::Component*> (&spot) })
            host.addAndMakeVisible (c);

        modwheel.setTopLeftPosition (10, 10);
        lfo.setTopLeftPosition (10, 80);
        spot.setBounds (250, 10, 100, 100);
        host.show();
    }

    // Waits until the host reports no drag running.
    bool dragEnds() { return dispatchUntil ([&] { return ! host.isDragAndDropActive(); }); }

    // Members are built in order, so host exists before the chips and spot are added and before
    // mouse takes a reference to it.
    DragHost host;
    SourceChip modwheel { "modwheel", "MOD W" };
    SourceChip lfo { "lfo1", "LFO 1" }; // no tree: drags only
    DropSpot spot;
    Pointer mouse { host };
};

TEST_F (SourceChipDrag, DraggingCarriesTheKeyToWhereItIsDropped)
{
    mouse.press (lfo, { 40.0f, 22.0f });
    // A 10-pixel move starts a drag even from lfo, which has no tree. The description is the key
    // as a string.
    mouse.dragTo (lfo, { 50.0f, 22.0f });
    ASSERT_TRUE (host.isDragAndDropActive());
    EXPECT_EQ (host.started, std::vector<std::string> { "lfo1" });
    EXPECT_EQ (host.sources, std::vector<juce::Component*> { &lfo });
    EXPECT_TRUE (host.getCurrentDragDescription().isString());

    // Later moves of the same gesture carry the one drag along.
    mouse.dragTo (spot, { 30.0f, 50.0f });
    mouse.dragTo (spot, { 50.0f, 50.0f });
    EXPECT_EQ (host.getNumCurrentDrags(), 1);
    // Releasing over the spot delivers the key there once.
    mouse.release (spot, { 50.0f, 50.0f });

    ASSERT_EQ (spot.dropped.size(), 1u);
    EXPECT_TRUE (spot.dropped[0].isString());
    EXPECT_EQ (spot.dropped[0].toString(), "lfo1");
    EXPECT_TRUE (dragEnds());
    EXPECT_EQ (host.started.size(), 1u);
}

TEST_F (SourceChipDrag, ADragTooShortToCountAsMovedStillOpensNoMenu)
{
    // Two pixels in twenty milliseconds: the framework doesn't call that a drag, but
    // a drag did start, so the release is not a click.
    mouse.press (modwheel, { 40.0f, 22.0f });
    mouse.dragTo (modwheel, { 42.0f, 22.0f });
    mouse.release (modwheel, { 42.0f, 22.0f });

    EXPECT_EQ (host.started, std::vector<std::string> { "modwheel" });
    EXPECT_FALSE (closeMenu());
    EXPECT_TRUE (dragEnds());

    // The flag is per gesture: the next plain click opens the menu.
    mouse.press (modwheel, { 40.0f, 22.0f });
    mouse.release (modwheel, { 40.0f, 22.0f });
    EXPECT_TRUE (closeMenu());
}

TEST_F (SourceChipDrag, ASecondDragWhileOneRunsDoesNothing)
{
    mouse.press (modwheel, { 40.0f, 22.0f });
    mouse.dragTo (modwheel, { 60.0f, 22.0f });
    ASSERT_EQ (host.getNumCurrentDrags(), 1);

    // Another chip asked to drag meanwhile (a second finger, say) starts nothing.
    lfo.mouseDown (mouseOn (lfo, { 40.0f, 22.0f }, false));
    lfo.mouseDrag (mouseOn (lfo, { 60.0f, 22.0f }, true));
    EXPECT_EQ (host.getNumCurrentDrags(), 1);
    EXPECT_EQ (host.started, std::vector<std::string> { "modwheel" });
    EXPECT_EQ (host.getCurrentDragDescription().toString(), "modwheel");

    // The release is over modwheel, not the spot, so nothing is dropped.
    mouse.release (modwheel, { 60.0f, 22.0f });
    EXPECT_TRUE (dragEnds());
    EXPECT_TRUE (spot.dropped.empty());
}

//==============================================================================
TEST (SourceLists, ChipsSitWhereTheSynthPageSizesPutThem)
{
    using R = juce::Rectangle<int>;

    // With a null tree the chips can drag but cannot assign.
    EnvelopeSourceList envelopes (nullptr);
    envelopes.setSize (220, 128);
    ASSERT_EQ (envelopes.getNumChildComponents(), 2);
    EXPECT_EQ (envelopes.getChildComponent (0), &envelopes.dcw1EnvChip);
    // The envelope chips sit 8 px in and are 204 wide, with rows at y 28 and 76, each 44 tall.
    EXPECT_EQ (envelopes.dcw1EnvChip.getBounds(), R (8, 28, 204, 44));
    EXPECT_EQ (envelopes.dcw2EnvChip.getBounds(), R (8, 76, 204, 44));

    MidiSourceGrid midi (nullptr);
    midi.setSize (220, 128);
    ASSERT_EQ (midi.getNumChildComponents(), 4);
    // Two 100-wide columns at x 8 and 112 (8 + 100 + 4), ending at 212 with 8 px to spare.
    const R expected[] = { { 8, 28, 100, 44 }, { 112, 28, 100, 44 }, { 8, 76, 100, 44 }, { 112, 76, 100, 44 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (midi.getChildComponent (i), midi.chips[(size_t) i].get());
        EXPECT_EQ (midi.chips[(size_t) i]->getBounds(), expected[i]) << i;
        EXPECT_TRUE (midi.chips[(size_t) i]->isVisible());
    }

    // A shortened page takes the height off the bottom row; an odd width gives the
    // right column the spare pixel.
    midi.setSize (221, 100);
    EXPECT_EQ (midi.chips[0]->getBounds(), R (8, 28, 100, 44));
    EXPECT_EQ (midi.chips[1]->getBounds(), R (112, 28, 101, 44));
    EXPECT_EQ (midi.chips[2]->getBounds(), R (8, 76, 100, 16));
    EXPECT_EQ (midi.chips[3]->getBounds(), R (112, 76, 101, 16));

    // Too small for anything: nothing gets a negative size.
    for (auto size : { juce::Point<int> (10, 10), juce::Point<int> (0, 0) })
    {
        midi.setSize (size.x, size.y);
        envelopes.setSize (size.x, size.y);
        for (auto* chip : { midi.chips[0].get(), midi.chips[1].get(), midi.chips[3].get(), &envelopes.dcw2EnvChip })
            EXPECT_TRUE (chip->getWidth() >= 0 && chip->getHeight() >= 0) << chip->getBounds().toString();
    }
}

TEST_F (SourceChips, ListsHoldTheirSourcesInOrderAndAssignThroughTheTree)
{
    EnvelopeSourceList envelopes (&processor.apvts);
    MidiSourceGrid midi (&processor.apvts);

    const std::vector<SourceChip*> chips { midi.chips[0].get(), midi.chips[1].get(), midi.chips[2].get(),
                                           midi.chips[3].get(), &envelopes.dcw1EnvChip, &envelopes.dcw2EnvChip };
    const char* const keys[] = { "velocity", "key", "modwheel", "aftertouch", "dcw1Env", "dcw2Env" };
    const char* const labels[] = { "VEL", "KEY", "MOD W", "A.T.", "DCW 1 ENV", "DCW 2 ENV" };
    // The lists hold sources 1 to 4 and 6 to 7; source 5 (lfo1) is in neither.
    const int sources[] = { 1, 2, 3, 4, 6, 7 };

    for (size_t i = 0; i < chips.size(); ++i)
    {
        SCOPED_TRACE (keys[i]);
        EXPECT_EQ (chips[i]->getKey(), keys[i]);
        EXPECT_EQ (chips[i]->getTitle(), labels[i]);
        EXPECT_EQ (hex (chips[i]->getColour()), hex (sourceColour (keys[i])));

        // Each chip's choice reaches the matrix: "Filter cutoff" takes over slot 2.
        SourceChip::handleAssignResult (chips[i], 106);
        EXPECT_EQ (slot (processor, 2).source, sources[i]);
        EXPECT_EQ (slot (processor, 2).dest, 1);
    }

    // Built without a tree, the same lists leave the matrix alone.
    const auto before = matrixState (processor);
    // A grid built with a null tree must leave the matrix untouched.
    MidiSourceGrid unbound (nullptr);
    SourceChip::handleAssignResult (unbound.chips[0].get(), 109);
    EXPECT_EQ (matrixState (processor), before);
}

TEST (SourceLists, PanelAndCaptionFrameTheChips)
{
    EnvelopeSourceList envelopes (nullptr);
    envelopes.setSize (220, 128);
    MidiSourceGrid midi (nullptr);
    midi.setSize (220, 128);

    for (auto* list : { static_cast<juce::Component*> (&envelopes), static_cast<juce::Component*> (&midi) })
    {
        const auto image = list->createComponentSnapshot (list->getLocalBounds());
        // Both lists draw a hairline at x 0 with the panel colour just inside it. The panel also
        // shows below the chips and under the caption.
        EXPECT_TRUE (pixelIs (image, 0, 64, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 4, 64, theme::panel));
        EXPECT_TRUE (pixelIs (image, 110, 124, theme::panel)); // below the last row
        EXPECT_TRUE (pixelIs (image, 110, 26, theme::panel));  // the gap under the caption

        // The caption: normal text colour on the panel, in the caption row only.
        const auto ink = strongestInk (image, { 8, 8, 100, 16 }, theme::panel);
        EXPECT_GT (channelDistance (ink, theme::panel), 100) << hex (ink);
        EXPECT_LE (channelDistance (ink, theme::text), 60) << hex (ink);
    }
}

//==============================================================================
TEST (SourceChipSnapshot, ChipsAndListsForReview)
{
    // Left column: every source at the page's two chip widths; right: the lists.
    struct Board : public juce::Component
    {
        // Eight keys, including one that names no source, at widths 204 and 100 give chips 0 to
        // 15. The three state chips that follow are 16 to 18.
        Board()
        {
            const char* const rows[][2] = { { "velocity", "VEL" }, { "key", "KEY" }, { "modwheel", "MOD W" },
                                             { "aftertouch", "A.T." }, { "lfo1", "LFO 1" }, { "dcw1Env", "DCW 1 ENV" },
                                             { "dcw2Env", "DCW 2 ENV" }, { "nonsense", "Unknown source" } };
            int y = 10;
            for (const auto& row : rows)
            {
                for (const auto width : { 204, 100 })
                {
                    auto& chip = *chips.add (new SourceChip (row[0], row[1]));
                    addAndMakeVisible (chip);
                    chip.setBounds (width == 204 ? 10 : 222, y, width, 44);
                }
                // Rows are 48 apart, so after eight rows y is 10 + 8 * 48 = 394 and the board is
                // 448 tall.
                y += 48;
            }

            // States along the bottom: hovered, pressed, disabled.
            for (int i = 0; i < 3; ++i)
            {
                auto& chip = *chips.add (new SourceChip ("modwheel", "MOD W"));
                addAndMakeVisible (chip);
                chip.setBounds (10 + i * 160, y, 156, 44);
            }
            // Chip 16 is hovered, chip 17 is hovered and pressed, and chip 18 is disabled.
            chips[16]->mouseEnter (mouseOn (*chips[16], { 5.0f, 5.0f }, false));
            chips[17]->mouseEnter (mouseOn (*chips[17], { 5.0f, 5.0f }, false));
            chips[17]->mouseDown (mouseOn (*chips[17], { 5.0f, 5.0f }, false));
            chips[18]->setEnabled (false);

            addAndMakeVisible (envelopes);
            envelopes.setBounds (340, 10, 220, 128);
            addAndMakeVisible (midi);
            midi.setBounds (340, 146, 220, 128);
            setSize (570, y + 54);
        }

        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

        juce::OwnedArray<SourceChip> chips;
        EnvelopeSourceList envelopes { nullptr };
        MidiSourceGrid midi { nullptr };
    };

    Board board;
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);
    // At least one pixel must differ from empty, so a blank render fails before the image is
    // saved.
    EXPECT_GT (inkedPixels (image), 0);
    saveSnapshot (image, "source-chips-2x");
}
