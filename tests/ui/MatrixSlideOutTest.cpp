#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/MatrixSlideOut.h"

#include <array>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// The editor's size for the panel.
constexpr int panelWidth = 1068;
constexpr int panelHeight = 320;

// A row's bar inside a laid-out row: track over x 0..156, centre at 78; a pixel row
// through the middle of its 15 px height.
constexpr int trackCentre = 78;
constexpr int halfTrack = 78;
constexpr int barMidY = 7;

std::vector<std::string> oneEdit (const char* id)
{
    const std::string name (id);
    return { "begin " + name, "value " + name, "end " + name };
}

std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The sixteen slot parameters, for a HostLog of every event a host sees on them.
const std::initializer_list<const char*> slotIDs { "mod1Source", "mod1Dest", "mod1Amount", "matrix1Curve",
                                                   "mod2Source", "mod2Dest", "mod2Amount", "matrix2Curve",
                                                   "mod3Source", "mod3Dest", "mod3Amount", "matrix3Curve",
                                                   "mod4Source", "mod4Dest", "mod4Amount", "matrix4Curve" };

// A parameter written the way host automation writes it: in its own units, from a
// thread of its own.
void setRealFromHost (juce::RangedAudioParameter& parameter, float value)
{
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); });
    host.join();
}

// What a row shows, in one line: source (or "free"), destination box, percent, curve.
std::string describe (const RoutingRow& row)
{
    juce::String line = row.sourceButton.isVisible() ? row.sourceButton.getButtonText() : juce::String ("free");
    line << " | " << row.destinationBox.getText() << " | "
         << (row.amountBar.isVisible() ? juce::String::formatted ("%+d", juce::roundToInt (row.amountBar.value * 100.0f))
                                       : juce::String ("no bar"))
         << " | " << (row.linCell->getToggleState() ? "LIN" : "") << (row.expCell->getToggleState() ? "EXP" : "");
    return line.toStdString();
}

juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// The same picture but for the glyph cache's rounding on the edges of glyphs.
::testing::AssertionResult looksAlike (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > blendTolerance)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (a.getPixelAt (x, y))
                                                     << ", expected " << hex (b.getPixelAt (x, y));

    return ::testing::AssertionSuccess();
}

// A click as the button's own mouse handlers get it: at once, not posted.
void clickNow (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    auto& component = static_cast<juce::Component&> (button);
    component.mouseDown (mouseOn (button, centre, centre, false));
    component.mouseUp (mouseOn (button, centre, centre, false));
}

// A key as the focused control's own handler gets it.
bool press (juce::Component& control, int keyCode)
{
    return control.keyPressed (juce::KeyPress (keyCode));
}

// The open popup menu, if any.
juce::Component* openMenu()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
}

struct MenuLine
{
    std::string text;
    bool ticked;
    bool enabled;

    bool operator== (const MenuLine& other) const
    {
        return text == other.text && ticked == other.ticked && enabled == other.enabled;
    }

    friend std::ostream& operator<< (std::ostream& out, const MenuLine& line)
    {
        return out << line.text << (line.ticked ? " (ticked)" : "") << (line.enabled ? "" : " (disabled)");
    }
};

// The open menu's items as a screen reader finds them.
std::vector<MenuLine> menuLines (juce::Component& menu)
{
    std::vector<MenuLine> lines;

    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler())
            lines.push_back ({ handler->getTitle().toStdString(), handler->getCurrentState().isChecked(),
                               handler->getActions().contains (juce::AccessibilityActionType::press) });

    return lines;
}

// Picks an item of the open menu as a screen reader does: highlight it, trigger it.
bool chooseInMenu (juce::Component& menu, const juce::String& text)
{
    for (auto* item : menu.getChildren())
        if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return handler->getActions().invoke (juce::AccessibilityActionType::press);

    return false;
}

struct MatrixSlideOutTest : public ::testing::Test
{
    MatrixSlideOutTest()
    {
        slideOut = std::make_unique<MatrixSlideOut> (processor);
        slideOut->setLookAndFeel (&lookAndFeel);
        slideOut->setBounds (0, 0, panelWidth, panelHeight);
    }

    ~MatrixSlideOutTest() override
    {
        if (slideOut != nullptr)
            slideOut->setLookAndFeel (nullptr);
    }

    RoutingRow& row (int index) { return slideOut->getRow (index); }
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }
    int choiceIndex (const juce::String& id) { return getChoiceIndex (processor.apvts, id); }

    // Runs the message loop until the row shows `line` (posted refreshes included).
    ::testing::AssertionResult rowShows (int index, const std::string& line)
    {
        if (dispatchUntil ([&] { return describe (row (index)) == line; }, 1000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "row " << index + 1 << " shows \"" << describe (row (index)) << "\"";
    }

    std::array<std::string, 4> allRows()
    {
        return { describe (row (0)), describe (row (1)), describe (row (2)), describe (row (3)) };
    }

    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
    std::unique_ptr<MatrixSlideOut> slideOut;
};
} // namespace

//==============================================================================
TEST_F (MatrixSlideOutTest, DefaultSlotsShowInTheirRows)
{
    // Slot 1 carries velocity on amp at +50 %; slots 2 to 4 are free.
    const std::array<std::string, 4> expected { "VEL | amp | +50 | LIN", "free | off | no bar | LIN",
                                                "free | off | no bar | LIN", "free | off | no bar | LIN" };
    const auto& destinations = dynamic_cast<juce::AudioParameterChoice&> (parameter ("mod1Dest")).choices;
    ASSERT_EQ (destinations.size(), 23);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i + 1);
        EXPECT_EQ (row (i).index, i + 1);
        EXPECT_EQ (row (i).getParentComponent(), slideOut.get());
        EXPECT_EQ (describe (row (i)), expected[(size_t) i]);

        // Every destination, in the parameter's order, item ID = index + 1.
        auto& box = row (i).destinationBox;
        ASSERT_EQ (box.getNumItems(), destinations.size());
        for (int k = 0; k < destinations.size(); ++k)
        {
            EXPECT_EQ (box.getItemId (k), k + 1);
            EXPECT_EQ (box.getItemText (k), destinations[k]);
        }
    }

    const auto image = snapshot (*slideOut);

    // The card panel with its hairline outline, the rows' own outlines inside it at
    // y 52, 120, 188 and 256, and the panel's fill between them.
    EXPECT_TRUE (pixelIs (image, 534, 0, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 534, panelHeight - 1, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 0, 160, theme::hairline));
    EXPECT_TRUE (pixelIs (image, panelWidth - 1, 160, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 8, 160, theme::panel));

    for (auto [top, height] : { std::pair { 52, 60 }, std::pair { 120, 60 }, std::pair { 188, 60 }, std::pair { 256, 48 } })
    {
        SCOPED_TRACE (top);
        EXPECT_TRUE (pixelIs (image, 22, top, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 22, top + height - 1, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 16, top + height / 2, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 1051, top + height / 2, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 22, top - 4, theme::panel));
    }

    // The in-use dot beside "01" only; rows 2 to 4 show neither dot nor bar.
    EXPECT_TRUE (pixelIs (image, 16 + 42, 52 + 30, theme::modulation));
    EXPECT_TRUE (pixelIs (image, 16 + 42, 120 + 30, theme::panel));
    const auto bar = row (0).amountBar.getBounds() + row (0).getPosition();
    EXPECT_TRUE (pixelIs (image, bar.getX() + trackCentre + 36, bar.getY() + barMidY, theme::accent));
    EXPECT_TRUE (pixelIs (image, bar.getX() + trackCentre + 42, bar.getY() + barMidY, theme::hairline));
    EXPECT_TRUE (pixelIs (image, bar.getX() + trackCentre + 36, bar.getY() + 68 + barMidY, theme::panel));

    // The title in the heading face and the text colour, where the label puts it.
    auto& title = slideOut->getTitleLabel();
    EXPECT_EQ (title.getText(), "MODULATION MATRIX");
    const auto textArea = title.getBorderSize().subtractedFrom (title.getBounds());
    auto reference = blankImage (textArea.getWidth(), textArea.getHeight());
    {
        juce::Graphics g (reference);
        g.fillAll (theme::panel);
        g.setColour (theme::text);
        g.setFont (makeFont (fontSpecFor (FontRole::heading)));
        g.drawFittedText ("MODULATION MATRIX", reference.getBounds(), juce::Justification::centredLeft, 2);
    }
    EXPECT_GT (inkedPixels (reference), 100);
    EXPECT_TRUE (looksAlike (image.getClippedImage (textArea).createCopy(), reference));

    // The close button's ✕ on its card: the caption face has the glyph.
    const auto close = slideOut->getCloseButton().getBounds();
    EXPECT_TRUE (pixelIs (image, close.getX() + 4, close.getCentreY(), theme::surface));
    EXPECT_GT (channelDistance (strongestInk (image, close.reduced (6), theme::surface), theme::surface), 100);
}

TEST_F (MatrixSlideOutTest, LayoutFollowsTheBoundsItIsGiven)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> title, close;
        std::array<juce::Rectangle<int>, 4> rows;
    };

    const Case cases[] = {
        // The editor's panel: the last row gets the 48 px left over.
        { 1068, 320, { 16, 16, 1008, 28 }, { 1024, 16, 28, 28 },
          { { { 16, 52, 1036, 60 }, { 16, 120, 1036, 60 }, { 16, 188, 1036, 60 }, { 16, 256, 1036, 48 } } } },
        // Too low for all four: later rows get what is left, down to nothing.
        { 400, 160, { 16, 16, 340, 28 }, { 356, 16, 28, 28 },
          { { { 16, 52, 368, 60 }, { 16, 120, 368, 24 }, { 16, 144, 368, 0 }, { 16, 144, 368, 0 } } } },
        // Smaller than the padding: nothing has any size, nothing is negative.
        { 20, 20, { 16, 16, 0, 0 }, { 16, 16, 0, 0 },
          { { { 16, 16, 0, 0 }, { 16, 16, 0, 0 }, { 16, 16, 0, 0 }, { 16, 16, 0, 0 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        slideOut->setSize (c.width, c.height);
        EXPECT_EQ (slideOut->getTitleLabel().getBounds(), c.title);
        EXPECT_EQ (slideOut->getCloseButton().getBounds(), c.close);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (row (i).getBounds(), c.rows[(size_t) i]) << "row " << i + 1;
    }
}

//==============================================================================
TEST_F (MatrixSlideOutTest, HostChangesToAnySlotParameterReachOnlyTheirRow)
{
    struct Change
    {
        const char* id;
        float value; // in the parameter's own units: a choice index or an amount
        int row;
        const char* shows;
    };

    const Change changes[] = {
        { "mod1Amount", -0.25f, 0, "VEL | amp | -25 | LIN" },
        { "mod1Dest", 1.0f, 0, "VEL | cutoff | -25 | LIN" },
        { "matrix1Curve", 1.0f, 0, "VEL | cutoff | -25 | EXP" },
        { "mod1Source", 0.0f, 0, "free | off | no bar | EXP" },
        // A free slot's destination moves but the box keeps "off".
        { "mod2Dest", 14.0f, 1, "free | off | no bar | LIN" },
        { "mod2Source", 3.0f, 1, "MWHL | resonance | +0 | LIN" },
        { "mod2Amount", 0.8f, 1, "MWHL | resonance | +80 | LIN" },
        { "matrix2Curve", 1.0f, 1, "MWHL | resonance | +80 | EXP" },
        { "mod3Source", 7.0f, 2, "DCW2 | off | +0 | LIN" },
        { "mod3Dest", 22.0f, 2, "DCW2 | osc2 pw | +0 | LIN" },
        { "mod3Amount", -1.0f, 2, "DCW2 | osc2 pw | -100 | LIN" },
        { "matrix3Curve", 1.0f, 2, "DCW2 | osc2 pw | -100 | EXP" },
        { "mod4Amount", 0.35f, 3, "free | off | no bar | LIN" },
        { "matrix4Curve", 1.0f, 3, "free | off | no bar | EXP" },
        { "mod4Source", 4.0f, 3, "AT | off | +35 | EXP" },
        { "mod4Dest", 20.0f, 3, "AT | noise level | +35 | EXP" },
    };

    HostLog log (processor.apvts, slotIDs);
    std::vector<std::string> hostWrites;

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.id);
        const auto before = allRows();
        setRealFromHost (parameter (change.id), change.value);
        hostWrites.push_back (std::string ("value ") + change.id);

        EXPECT_TRUE (rowShows (change.row, change.shows));

        const auto after = allRows();
        for (int i = 0; i < 4; ++i)
            if (i != change.row)
            {
                EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "row " << i + 1;
            }
    }

    // The panel only followed: it wrote nothing back (a box going to "off" included).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (log.events, hostWrites);
}

TEST_F (MatrixSlideOutTest, AutomationRacingTheMessageLoopEndsOnTheLastValue)
{
    auto& amount = parameter ("mod1Amount");
    std::atomic<bool> done { false };

    // The host writes a stream of amounts while the message loop runs refreshes.
    std::thread host ([&] {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> anyAmount (0.0f, 1.0f);

        for (int i = 0; i < 3000; ++i)
        {
            amount.setValueNotifyingHost (anyAmount (random));

            if (i % 100 == 0) // let the message loop catch up now and then
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        amount.setValueNotifyingHost (amount.convertTo0to1 (-0.61f));
        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    host.join();
    EXPECT_TRUE (rowShows (0, "VEL | amp | -61 | LIN"));
    EXPECT_FLOAT_EQ (row (0).amountBar.value, -0.61f);
}

//==============================================================================
TEST_F (MatrixSlideOutTest, EditsInARowWriteOnlyItsSlotOneGestureEach)
{
    // All four slots in use, all linear.
    for (int slot = 2; slot <= 4; ++slot)
        vestrel::ui::matrix::setChoiceIndex (processor, "mod" + juce::String (slot) + "Source", slot);

    ASSERT_TRUE (rowShows (3, "AT | off | +0 | LIN"));

    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto n = std::to_string (slot);
        const auto source = "mod" + n + "Source", dest = "mod" + n + "Dest", amount = "mod" + n + "Amount",
                   curve = "matrix" + n + "Curve";
        auto& r = row (slot - 1);

        struct Edit
        {
            const char* what;
            std::function<void()> act;
            std::vector<std::string> writes;
        };

        const std::vector<Edit> edits = {
            { "pick drive in the box", [&] { r.destinationBox.setSelectedId (3, juce::sendNotificationSync); },
              oneEdit (dest.c_str()) },
            { "pick drive again", [&] { r.destinationBox.setSelectedId (3, juce::sendNotificationSync); }, {} },
            { "click EXP", [&] { r.expCell->triggerClick(); }, oneEdit (curve.c_str()) },
            { "click EXP again", [&] { r.expCell->triggerClick(); }, {} },
            { "Return on LIN", [&] { press (*r.linCell, juce::KeyPress::returnKey); },
              oneEdit (curve.c_str()) },
            { "click the row's clear button", [&] { r.clearButton.triggerClick(); },
              oneEdit (source.c_str()) + oneEdit (amount.c_str()) },
        };

        for (const auto& edit : edits)
        {
            SCOPED_TRACE ("slot " + n + ": " + edit.what);
            HostLog log (processor.apvts, slotIDs);
            edit.act();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            EXPECT_EQ (log.events, edit.writes);
        }

        // Cleared: source off, amount nil; destination and curve kept. The row is free.
        EXPECT_EQ (choiceIndex (source), 0);
        EXPECT_EQ (getRealValue (processor.apvts, amount), 0.0f);
        EXPECT_EQ (choiceIndex (dest), 2);
        EXPECT_EQ (choiceIndex (curve), 0);
        EXPECT_TRUE (rowShows (slot - 1, "free | off | no bar | LIN"));
    }
}

TEST_F (MatrixSlideOutTest, ACurveClickWritesOnlyForTheCellTurnedOn)
{
    // The host moves the curve and the user clicks before the row has caught up:
    // JUCE's radio group also reports the cell it turns off, which must not write.
    struct Case
    {
        float hostCurve;
        const char* clicked;
    };

    for (const auto& c : { Case { 1.0f, "EXP" }, Case { 0.0f, "LIN" } })
    {
        SCOPED_TRACE (c.clicked);
        setRealFromHost (parameter ("matrix1Curve"), c.hostCurve);
        HostLog log (processor.apvts, slotIDs);

        auto& r = row (0);
        clickNow (juce::String (c.clicked) == "EXP" ? *r.expCell : *r.linCell);
        EXPECT_TRUE (log.events.empty()) << log.events.size() << " events";

        EXPECT_TRUE (rowShows (0, std::string ("VEL | amp | +50 | ") + c.clicked));
        EXPECT_EQ (choiceIndex ("matrix1Curve"), (int) c.hostCurve);
    }
}

TEST_F (MatrixSlideOutTest, AFreeRowTakesADestinationButStaysFree)
{
    auto& box = row (1).destinationBox;

    for (auto [id, text] : { std::pair { 3, "drive" }, std::pair { 3, "drive" }, std::pair { 15, "resonance" } })
    {
        SCOPED_TRACE (text);
        HostLog log (processor.apvts, slotIDs);
        const auto wasDest = choiceIndex ("mod2Dest");
        box.setSelectedId (id, juce::sendNotificationSync);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

        EXPECT_EQ (choiceIndex ("mod2Dest"), id - 1);
        EXPECT_EQ (log.events, wasDest != id - 1 ? oneEdit ("mod2Dest") : std::vector<std::string> {});
        EXPECT_EQ (describe (row (1)), "free | off | no bar | LIN");
    }

    // Put in use, the row shows what was picked.
    vestrel::ui::matrix::setChoiceIndex (processor, "mod2Source", 2);
    EXPECT_TRUE (rowShows (1, "KEY | resonance | +0 | LIN"));
}

TEST_F (MatrixSlideOutTest, AClearedSlotKeepsItsRoutingForTheNextDrop)
{
    // Slot 2 on drive, slot 3 LFO 1 on cutoff with the exponential curve.
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 2, 2));
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 5, 1));
    vestrel::ui::matrix::setChoiceIndex (processor, "matrix3Curve", 1);
    ASSERT_TRUE (rowShows (2, "LFO1 | cutoff | +35 | EXP"));

    HostLog log (processor.apvts, slotIDs);
    row (2).clearButton.triggerClick();
    ASSERT_TRUE (rowShows (2, "free | off | no bar | EXP"));
    EXPECT_EQ (log.events, oneEdit ("mod3Source") + oneEdit ("mod3Amount"));
    EXPECT_EQ (choiceIndex ("mod3Dest"), 1);
    EXPECT_EQ (choiceIndex ("matrix3Curve"), 1);

    // Neither dot nor bar is drawn for the free slot.
    auto image = snapshot (*slideOut);
    const auto top = row (2).getY();
    EXPECT_TRUE (pixelIs (image, 16 + 42, top + 30, theme::panel));
    EXPECT_TRUE (pixelIs (image, 16 + 364 + trackCentre + 20, top + 22 + barMidY, theme::panel));

    // A key source dropped on a cutoff control comes back to slot 3.
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 2, 1));
    EXPECT_TRUE (rowShows (2, "KEY | cutoff | +35 | EXP"));
    image = snapshot (*slideOut);
    EXPECT_TRUE (pixelIs (image, 16 + 42, top + 30, theme::modulation));
    EXPECT_TRUE (pixelIs (image, 16 + 364 + trackCentre + 25, top + 22 + barMidY, theme::accent));
    EXPECT_TRUE (pixelIs (image, 16 + 364 + trackCentre + 30, top + 22 + barMidY, theme::hairline));
}

//==============================================================================
TEST_F (MatrixSlideOutTest, TheCloseButtonAnnouncesItselfAndCallsTheOwner)
{
    auto& close = slideOut->getCloseButton();
    EXPECT_EQ (close.getButtonText(), juce::String::fromUTF8 ("\xe2\x9c\x95"));
    EXPECT_TRUE (close.getWantsKeyboardFocus());
    EXPECT_TRUE (close.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (close.getTitle(), "Close modulation matrix");
    EXPECT_EQ (close.getTooltip(), "Close modulation matrix");
    EXPECT_EQ (close.getHelpText(), "Close the modulation matrix.");

    close.triggerClick(); // nobody listening yet: nothing happens
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    int closes = 0;
    slideOut->onClose = [&] { ++closes; };
    close.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return closes == 1; }));

    EXPECT_TRUE (press (close, juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return closes == 2; }));

    // Closing is the owner's business: no parameter moves.
    HostLog log (processor.apvts, slotIDs);
    close.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return closes == 3; }));
    EXPECT_TRUE (log.events.empty());
}

TEST_F (MatrixSlideOutTest, RefreshesStillQueuedWhenThePanelGoesDoNothing)
{
    for (const auto* id : { "mod1Amount", "mod2Source", "mod3Dest", "matrix4Curve" })
        setRealFromHost (parameter (id), 1.0f);

    vestrel::ui::matrix::setChoiceIndex (processor, "mod1Source", 3); // a message-thread edit, also posted

    slideOut->setLookAndFeel (nullptr);
    slideOut.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The parameters carry on without it, and a new panel reads them as they are.
    setRealFromHost (parameter ("mod2Amount"), -0.5f);
    slideOut = std::make_unique<MatrixSlideOut> (processor);
    slideOut->setBounds (0, 0, panelWidth, panelHeight);
    EXPECT_EQ (describe (row (0)), "MWHL | amp | +100 | LIN");
    EXPECT_EQ (describe (row (1)), "VEL | off | -50 | LIN");
    EXPECT_EQ (describe (row (3)), "free | off | no bar | EXP");
}

//==============================================================================
namespace
{
// A top-level window on the (virtual) display holding the panel as the editor will,
// so real mouse events reach it through the window's peer and menus open beside it.
struct Window : public juce::Component
{
    explicit Window (MatrixSlideOut& panel)
    {
        setBounds (40, 40, panelWidth, panelHeight);
        addAndMakeVisible (panel);
        addToDesktop (0);
        setVisible (true);
    }

    ~Window() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    // A left click through the window's peer, at a point of `target`.
    void click (juce::Component& target)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, left, 1.0f, 0.0f, time + 10);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time + 20);
    }
};

std::vector<MenuLine> sourceMenuTicking (const std::string& ticked)
{
    std::vector<MenuLine> lines;

    for (const auto* text : { "OFF", "VEL", "KEY", "MWHL", "AT", "LFO1", "DCW1", "DCW2" })
        lines.push_back ({ text, text == ticked, true });

    return lines;
}
} // namespace

TEST_F (MatrixSlideOutTest, TheSourceMenuListsTheSourcesAndWritesTheChoice)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window (*slideOut);
    auto& sourceButton = row (0).sourceButton;

    // A real click on row 1's source button opens the menu beside it, in the panel's look.
    window.click (sourceButton);
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; }));
    auto* menu = openMenu();
    EXPECT_EQ (&menu->getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (menuLines (*menu), sourceMenuTicking ("VEL"));

    const auto button = sourceButton.getScreenBounds();
    const auto shown = menu->getScreenBounds();
    EXPECT_TRUE (shown.getY() == button.getBottom() || shown.getBottom() == button.getY()
                 || shown.getX() == button.getRight() || shown.getRight() == button.getX())
        << "menu " << shown.toString() << " beside button " << button.toString();
    saveSnapshot (menu->createComponentSnapshot (menu->getLocalBounds(), true, 2.0f), "matrix-source-menu-2x");

    struct Choice
    {
        const char* item;
        const char* ticked; // in the menu as it opens
        const char* rowShows;
    };

    // The ticked item writes again when chosen; "OFF" frees the slot, which keeps amp.
    const Choice choices[] = {
        { "LFO1", "VEL", "LFO1 | amp | +50 | LIN" },
        { "LFO1", "LFO1", "LFO1 | amp | +50 | LIN" },
        { "DCW2", "LFO1", "DCW2 | amp | +50 | LIN" },
        { "OFF", "DCW2", "free | off | no bar | LIN" },
    };

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.item);

        if (openMenu() == nullptr)
        {
            window.click (sourceButton);
            ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; }));
        }

        menu = openMenu();
        EXPECT_EQ (menuLines (*menu), sourceMenuTicking (choice.ticked));

        HostLog log (processor.apvts, slotIDs);
        ASSERT_TRUE (chooseInMenu (*menu, choice.item));
        EXPECT_TRUE (dispatchUntil ([&] { return ! log.events.empty(); }));
        EXPECT_TRUE (rowShows (0, choice.rowShows));
        EXPECT_EQ (log.events, oneEdit ("mod1Source"));
        ASSERT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));
    }

    EXPECT_EQ (choiceIndex ("mod1Dest"), 3);
    EXPECT_EQ (getRealValue (processor.apvts, "mod1Amount"), 0.5f);

    // A real click on the close button reaches the owner.
    int closes = 0;
    slideOut->onClose = [&] { ++closes; };
    window.click (slideOut->getCloseButton());
    EXPECT_TRUE (dispatchUntil ([&] { return closes == 1; }));
}

TEST_F (MatrixSlideOutTest, AMenuChoiceArrivingAfterThePanelHasGoneWritesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    vestrel::ui::matrix::setChoiceIndex (processor, "mod2Source", 5);
    ASSERT_TRUE (rowShows (1, "LFO1 | off | +0 | LIN"));

    Window window (*slideOut);
    window.click (row (1).sourceButton);
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; }));

    // The choice is made, and the panel goes before its posted action runs.
    HostLog log (processor.apvts, slotIDs);
    ASSERT_TRUE (chooseInMenu (*openMenu(), "KEY"));
    slideOut->setLookAndFeel (nullptr);
    slideOut.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (choiceIndex ("mod2Source"), 5);
}

//==============================================================================
TEST_F (MatrixSlideOutTest, SnapshotsOfThePanelInItsStates)
{
    // Beside the default: every slot in use with mixed amounts and curves, then the
    // matrix cleared down to one slot.
    saveSnapshot (snapshot (*slideOut), "matrix-slide-out-default");

    using vestrel::ui::matrix::setChoiceIndex;
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 5, 1));  // LFO 1 on cutoff, slot 2
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 3, 14)); // mod wheel on resonance, slot 3
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 7, 5));  // DCW 2 env on osc 2 DCW, slot 4
    setRealValue (processor.apvts, "mod2Amount", -0.35f);
    setRealValue (processor.apvts, "mod3Amount", 1.0f);
    setRealValue (processor.apvts, "mod4Amount", -1.0f);
    setChoiceIndex (processor, "matrix2Curve", 1);
    setChoiceIndex (processor, "matrix4Curve", 1);
    ASSERT_TRUE (rowShows (3, "DCW2 | osc2 dcw | -100 | EXP"));

    const std::array<std::string, 4> full { "VEL | amp | +50 | LIN", "LFO1 | cutoff | -35 | EXP",
                                            "MWHL | resonance | +100 | LIN", "DCW2 | osc2 dcw | -100 | EXP" };
    ASSERT_EQ (allRows(), full);

    auto image = snapshot (*slideOut);
    saveSnapshot (image, "matrix-slide-out-full");
    saveSnapshot (snapshot (*slideOut, 2.0f), "matrix-slide-out-full-2x");

    // Bars: row 2 fills 35 % of the left half, row 3 the whole right half, row 4 the
    // whole left half; each row wears its dot.
    struct BarCheck
    {
        int row, offset; // from the track centre
        juce::Colour colour;
    };

    const BarCheck bars[] = {
        { 1, -25, theme::accent }, { 1, -30, theme::hairline }, { 1, 20, theme::hairline },
        { 2, halfTrack - 3, theme::accent }, { 2, -20, theme::hairline },
        { 3, -(halfTrack - 3), theme::accent }, { 3, 20, theme::hairline },
    };

    for (const auto& b : bars)
    {
        SCOPED_TRACE (juce::String (b.row + 1) + " at " + juce::String (b.offset));
        const auto bar = row (b.row).amountBar.getBounds() + row (b.row).getPosition();
        EXPECT_TRUE (pixelIs (image, bar.getX() + trackCentre + b.offset, bar.getY() + barMidY, b.colour));
    }

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (pixelIs (image, 16 + 42, row (i).getY() + row (i).getHeight() / 2, theme::modulation)) << i + 1;

    // The EXP cells of rows 2 and 4 wear the selected card, LIN elsewhere.
    const auto selectedFill = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);
    for (int i = 0; i < 4; ++i)
    {
        const auto on = i == 1 || i == 3 ? row (i).expCell->getBounds() : row (i).linCell->getBounds();
        const auto off = i == 1 || i == 3 ? row (i).linCell->getBounds() : row (i).expCell->getBounds();
        EXPECT_TRUE (pixelIs (image, row (i).getX() + on.getX() + 4, row (i).getY() + on.getBottom() - 4, selectedFill)) << i + 1;
        EXPECT_TRUE (pixelIs (image, row (i).getX() + off.getX() + 4, row (i).getY() + off.getBottom() - 4, theme::surface)) << i + 1;
    }

    // Cleared down to slot 3.
    for (int i : { 0, 1, 3 })
        row (i).clearButton.triggerClick();

    ASSERT_TRUE (dispatchUntil ([&] { return row (0).empty && row (1).empty && row (3).empty; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    image = snapshot (*slideOut);
    saveSnapshot (image, "matrix-slide-out-cleared");

    for (int i : { 0, 1, 3 })
        EXPECT_TRUE (pixelIs (image, 16 + 42, row (i).getY() + row (i).getHeight() / 2, theme::panel)) << i + 1;
    EXPECT_TRUE (pixelIs (image, 16 + 42, row (2).getY() + 30, theme::modulation));
}
