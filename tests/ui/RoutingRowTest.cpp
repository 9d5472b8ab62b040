#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/BipolarBar.h"
#include "ui/widgets/RoutingRow.h"
#include "ui/widgets/SegCell.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
const juce::String cross = juce::String::fromUTF8 ("\xe2\x9c\x95"); // ✕

// The bar inside a laid-out row: 220 × 15, track over x 0..156, text over 164..220.
constexpr int rowTrack = 156;
constexpr int rowTrackCentre = 78;
// A pixel row through the middle of a 15 px bar, clear of the track's rounded corners.
constexpr int barMidY = 7;

juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// The same picture but for the glyph cache's rounding: a unit or two of coverage on
// the edges of a glyph. A different text differs by far more.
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

juce::Image crop (const juce::Image& image, juce::Rectangle<int> area)
{
    return image.getClippedImage (area).createCopy();
}

// The text as a user should see it: drawn alone in its area over the given ground.
juce::Image textAlone (juce::Rectangle<int> area, const juce::String& text, FontRole role, juce::Colour colour,
                       juce::Colour ground, juce::Justification justification)
{
    auto image = blankImage (area.getWidth(), area.getHeight());
    juce::Graphics g (image);
    g.fillAll (ground);
    g.setColour (colour);
    g.setFont (makeFont (fontSpecFor (role)));
    g.drawText (text, image.getBounds(), justification, true);
    return image;
}

// What a host sees of the slot parameters: gesture brackets and values, per ID.
struct SlotParameterLog final : public juce::AudioProcessorParameter::Listener
{
    explicit SlotParameterLog (juce::AudioProcessorValueTreeState& t) : tree (t)
    {
        for (int slot = 1; slot <= vestrel::ui::matrix::numSlots; ++slot)
            for (const auto& id : slotIDs (slot))
                if (auto* p = tree.getParameter (id))
                    p->addListener (this);
    }

    ~SlotParameterLog() override
    {
        for (int slot = 1; slot <= vestrel::ui::matrix::numSlots; ++slot)
            for (const auto& id : slotIDs (slot))
                if (auto* p = tree.getParameter (id))
                    p->removeListener (this);
    }

    static juce::StringArray slotIDs (int slot)
    {
        const auto n = juce::String (slot);
        return { "mod" + n + "Source", "mod" + n + "Dest", "mod" + n + "Amount", "matrix" + n + "Curve" };
    }

    std::string idOf (int index) const
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.processor.getParameters()[index]);
        return p != nullptr ? p->paramID.toStdString() : std::string();
    }

    void parameterValueChanged (int index, float) override { events[idOf (index)].push_back ("value"); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events[idOf (index)].push_back (starting ? "begin" : "end");
    }

    juce::AudioProcessorValueTreeState& tree;
    std::map<std::string, std::vector<std::string>> events;
};

const std::vector<std::string> oneWriteInOneGesture { "begin", "value", "end" };

// Writes a parameter the way a host's automation does: from a thread of its own.
void setFromHost (juce::RangedAudioParameter& parameter, float value)
{
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); });
    host.join();
}

// Stands in for the matrix panel that will own the rows: binds one row to slot N,
// reads the slot into it whenever one of its parameters changes (from any thread,
// through a posted refresh that does nothing once the row is gone) and turns the
// row's clicks into the slot's writes through the modulation model.
class SlotBinding final : public juce::AudioProcessorParameter::Listener
{
public:
    SlotBinding (VestrelAudioProcessor& p, RoutingRow& r, int slotNumber)
        : processor (p), row (r), slot (slotNumber), n (juce::String (slotNumber))
    {
        auto& tree = processor.apvts;
        auto* dest = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (destID()));

        for (int k = 0; dest != nullptr && k < dest->choices.size(); ++k)
            row.destinationBox.addItem (dest->choices[k], k + 1);

        destinationAttachment = makeComboBoxAttachment (tree, destID(), row.destinationBox);

        row.setIndex (slot);
        row.linCell->onClick = [this] { selectCurve (*row.linCell, 0); };
        row.expCell->onClick = [this] { selectCurve (*row.expCell, 1); };
        row.onClear = [this] {
            vestrel::ui::matrix::setChoiceIndex (processor, sourceID(), 0);
            setRealValue (processor.apvts, amountID(), 0.0f);
        };

        for (const auto& id : SlotParameterLog::slotIDs (slot))
            tree.getParameter (id)->addListener (this);

        refresh (processor, row, slot);
    }

    ~SlotBinding() override
    {
        for (const auto& id : SlotParameterLog::slotIDs (slot))
            processor.apvts.getParameter (id)->removeListener (this);
    }

    static void refresh (VestrelAudioProcessor& processor, RoutingRow& row, int slot)
    {
        const auto n = juce::String (slot);
        const auto source = juce::jlimit (0, 7, juce::jmax (0, getChoiceIndex (processor.apvts, "mod" + n + "Source")));
        row.setSourceText (modSourceShortLabels[source]);
        row.setEmpty (source == 0);

        if (source != 0)
            row.destinationBox.setSelectedId (getChoiceIndex (processor.apvts, "mod" + n + "Dest") + 1,
                                              juce::dontSendNotification);

        row.setAmount (processor.apvts.getRawParameterValue ("mod" + n + "Amount")->load());
        const auto curve = getChoiceIndex (processor.apvts, "matrix" + n + "Curve");
        row.linCell->setToggleState (curve == 0, juce::dontSendNotification);
        row.expCell->setToggleState (curve == 1, juce::dontSendNotification);
    }

private:
    juce::String sourceID() const { return "mod" + n + "Source"; }
    juce::String destID() const { return "mod" + n + "Dest"; }
    juce::String amountID() const { return "mod" + n + "Amount"; }
    juce::String curveID() const { return "matrix" + n + "Curve"; }

    // A cell's click also arrives when its sibling switches it off; only the cell
    // that ends up on asks for a write.
    void selectCurve (SegCell& cell, int curve)
    {
        if (cell.getToggleState() && getChoiceIndex (processor.apvts, curveID()) != curve)
            vestrel::ui::matrix::setChoiceIndex (processor, curveID(), curve);
    }

    void parameterValueChanged (int, float) override
    {
        juce::MessageManager::callAsync ([safeRow = juce::Component::SafePointer<RoutingRow> (&row), &p = processor, s = slot] {
            if (safeRow != nullptr)
                refresh (p, *safeRow, s);
        });
    }

    void parameterGestureChanged (int, bool) override {}

    VestrelAudioProcessor& processor;
    RoutingRow& row;
    const int slot;
    const juce::String n;
    std::unique_ptr<ComboBoxAttachment> destinationAttachment;
};

struct RoutingRowTest : public ::testing::Test
{
    RoutingRowTest() { row.setLookAndFeel (&lookAndFeel); }
    ~RoutingRowTest() override { row.setLookAndFeel (nullptr); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }
    int choiceIndex (const juce::String& id) { return getChoiceIndex (processor.apvts, id); }

    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
    RoutingRow row;
};

// Presses a key on a control through its own handler, as the focused control gets it.
bool press (juce::Component& control, int keyCode) { return control.keyPressed (juce::KeyPress (keyCode)); }
} // namespace

//==============================================================================
TEST_F (RoutingRowTest, NewRowShowsSlotOneWithNoSourceAndLinOn)
{
    EXPECT_EQ (row.getWidth(), 680);
    EXPECT_EQ (row.getHeight(), 60);
    EXPECT_EQ (row.index, 1);
    EXPECT_TRUE (row.empty);
    EXPECT_EQ (row.sourceButton.getButtonText(), "");
    EXPECT_EQ (row.destinationBox.getNumItems(), 0);
    EXPECT_EQ (row.destinationBox.getText(), "");
    EXPECT_EQ (row.clearButton.getButtonText(), cross);
    EXPECT_TRUE (row.linCell->getToggleState());
    EXPECT_FALSE (row.expCell->getToggleState());
    EXPECT_EQ (row.amountBar.value, 0.0f);
    EXPECT_EQ (row.amountBar.trackWidth, rowTrack);

    row.setSize (1036, 60);
    const auto image = snapshot (row);

    // Panel with its hairline outline.
    EXPECT_TRUE (pixelIs (image, 30, 5, theme::panel));
    EXPECT_TRUE (pixelIs (image, 300, 0, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 1035, 30, theme::hairline));
    // "01" in the caption face, and no dot beside it.
    EXPECT_TRUE (looksAlike (crop (image, { 12, 12, 24, 36 }),
                            textAlone ({ 12, 12, 24, 36 }, "01", FontRole::label, theme::text, theme::panel,
                                       juce::Justification::centredLeft)));
    EXPECT_TRUE (pixelIs (image, 42, 30, theme::panel));
}

TEST_F (RoutingRowTest, ControlsAnnounceThemselvesAndTakeFocus)
{
    struct Case
    {
        juce::Component* control;
        const char* title;
        const char* tooltip;
        const char* help;
    };

    const Case cases[] = {
        { &row.sourceButton, "Modulation source", "", "Choose the source for this modulation slot." },
        { &row.destinationBox, "", "Choose modulation destination", "" },
        { &row.clearButton, "Clear modulation slot", "Clear modulation slot",
          "Remove the source, destination, and amount from this modulation slot." },
        { row.linCell.get(), "", "", "" },
        { row.expCell.get(), "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName() + " " + c.title);
        EXPECT_TRUE (c.control->getWantsKeyboardFocus());
        EXPECT_EQ (c.control->getTitle(), c.title);
        EXPECT_EQ (c.control->getHelpText(), c.help);
        EXPECT_EQ (c.control->getParentComponent(), &row);

        if (auto* tooltipped = dynamic_cast<juce::SettableTooltipClient*> (c.control))
        {
            EXPECT_EQ (tooltipped->getTooltip(), c.tooltip);
        }
    }

    for (juce::Component* pointer : { static_cast<juce::Component*> (&row.sourceButton), static_cast<juce::Component*> (&row.clearButton),
                                      static_cast<juce::Component*> (row.linCell.get()), static_cast<juce::Component*> (row.expCell.get()) })
        EXPECT_TRUE (pointer->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (RoutingRowTest, LayoutOfTheMatrixPanelsRows)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> source, destination, bar, lin, exp, clear;
    };

    // The panel's first three rows are 60 high; its last one gets 48.
    const Case cases[] = {
        { 60, { 48, 12, 140, 36 }, { 196, 12, 160, 36 }, { 364, 22, 220, 15 }, { 592, 12, 40, 36 }, { 632, 12, 40, 36 }, { 680, 12, 32, 36 } },
        { 48, { 48, 12, 140, 24 }, { 196, 12, 160, 24 }, { 364, 16, 220, 15 }, { 592, 12, 40, 24 }, { 632, 12, 40, 24 }, { 680, 12, 32, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        row.setSize (1036, c.height);
        EXPECT_EQ (row.sourceButton.getBounds(), c.source);
        EXPECT_EQ (row.destinationBox.getBounds(), c.destination);
        EXPECT_EQ (row.amountBar.getBounds(), c.bar);
        EXPECT_EQ (row.linCell->getBounds(), c.lin);
        EXPECT_EQ (row.expCell->getBounds(), c.exp);
        EXPECT_EQ (row.clearButton.getBounds(), c.clear);
    }

    // The row's own starting width is short of the 724 px its columns need: the
    // last cell is cut and the clear button gets nothing until the owner lays it out.
    row.setSize (680, 60);
    EXPECT_EQ (row.expCell->getWidth(), 36);
    EXPECT_EQ (row.clearButton.getWidth(), 0);
}

TEST_F (RoutingRowTest, SlotInUseShowsDotSourceAndAmount)
{
    row.setSize (1036, 60);
    row.setIndex (3);
    row.setSourceText ("LFO1");
    row.setEmpty (false);
    row.setAmount (0.35f);

    const auto image = snapshot (row);

    EXPECT_TRUE (looksAlike (crop (image, { 12, 12, 24, 36 }),
                            textAlone ({ 12, 12, 24, 36 }, "03", FontRole::label, theme::text, theme::panel,
                                       juce::Justification::centredLeft)));
    // The 6 px dot centred in its 12 px column: (39, 27) to (45, 33).
    EXPECT_TRUE (pixelIs (image, 42, 30, theme::modulation));
    EXPECT_TRUE (pixelIs (image, 40, 30, theme::modulation));
    EXPECT_TRUE (pixelIs (image, 37, 30, theme::panel));
    EXPECT_TRUE (pixelIs (image, 47, 30, theme::panel));
    EXPECT_TRUE (pixelIs (image, 42, 25, theme::panel));

    // The source label on the source button's card, in the caption face.
    const auto source = row.sourceButton.getBounds();
    EXPECT_TRUE (pixelIs (image, source.getX() + 4, source.getCentreY(), theme::surface));
    EXPECT_GT (channelDistance (strongestInk (image, source.reduced (8, 4), theme::surface), theme::surface), 100);

    // The amount bar fills from its centre to +35 % of its half-track.
    const auto bar = row.amountBar.getBounds();
    const auto y = bar.getY() + barMidY;
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 3, y, theme::accent));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 26, y, theme::accent));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 29, y, theme::hairline));

    // The clear button's ✕ is drawn (the caption face has the glyph).
    const auto clear = row.clearButton.getBounds();
    EXPECT_GT (channelDistance (strongestInk (image, clear.reduced (6), theme::surface), theme::surface), 100);
}

TEST_F (RoutingRowTest, EmptySlotHidesSourceAndBarAndShowsOffInTheBox)
{
    row.setSize (1036, 60);
    row.destinationBox.addItemList ({ "off", "cutoff", "drive", "amp" }, 1);
    row.destinationBox.setSelectedId (2, juce::dontSendNotification);
    row.setSourceText ("VEL");
    row.setAmount (0.5f);
    row.setEmpty (false);
    ASSERT_TRUE (row.sourceButton.isVisible());

    int boxChanges = 0;
    row.destinationBox.onChange = [&] { ++boxChanges; };

    row.setEmpty (true);
    EXPECT_FALSE (row.sourceButton.isVisible());
    EXPECT_FALSE (row.amountBar.isVisible());
    EXPECT_EQ (row.destinationBox.getText(), "off");
    EXPECT_EQ (row.destinationBox.getSelectedId(), 1); // the list's own "off"

    const auto image = snapshot (row);
    const auto source = row.sourceButton.getBounds();
    const auto bar = row.amountBar.getBounds();
    EXPECT_TRUE (pixelIs (image, source.getX() + 4, source.getCentreY(), theme::panel));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 20, bar.getY() + barMidY, theme::panel));
    EXPECT_TRUE (pixelIs (image, 42, 30, theme::panel)); // no dot

    // Back in use: both return, and the box keeps "off" until the owner selects.
    row.setEmpty (false);
    EXPECT_TRUE (row.sourceButton.isVisible());
    EXPECT_TRUE (row.amountBar.isVisible());
    EXPECT_EQ (row.destinationBox.getText(), "off");

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (boxChanges, 0);
}

//==============================================================================
TEST (BipolarBar, NewBarIsAZeroOverAWideTrack)
{
    BipolarBar bar;
    EXPECT_EQ (bar.getWidth(), 280);
    EXPECT_EQ (bar.getHeight(), 15);
    EXPECT_EQ (bar.trackWidth, 216);
    EXPECT_TRUE (bar.showsText);
    EXPECT_FALSE (bar.getWantsKeyboardFocus());

    const auto image = snapshot (bar);
    EXPECT_TRUE (pixelIs (image, 2, barMidY, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 213, barMidY, theme::hairline));
    EXPECT_EQ (image.getPixelAt (218, barMidY).getAlpha(), 0);
    // The centre tick stands above and below the track.
    EXPECT_TRUE (pixelIs (image, 108, 3, theme::textDim.withAlpha (0.5f), 40));
    EXPECT_TRUE (looksAlike (crop (image, { 224, 0, 56, 15 }),
                            textAlone ({ 224, 0, 56, 15 }, "0%", FontRole::value, theme::textBright,
                                       juce::Colours::transparentBlack, juce::Justification::centredLeft)));
}

TEST (BipolarBar, FillGrowsFromTheCentreAndTheTextReadsTheRoundedPercent)
{
    struct Case
    {
        float value;
        float stored;
        const char* text;
        int fillFrom, fillTo; // pixels fully in the fill on the middle line (none when from > to)
    };

    // Track 0..156 with its centre at 78; the tick covers 77.5..78.5, so a fill to
    // the right shows from 79 and one to the left up to 76.
    const Case cases[] = {
        { 1.7f, 1.0f, "100%", 79, 155 },
        { 0.35f, 0.35f, "35%", 79, 104 },
        { -0.5f, -0.5f, "\xe2\x88\x92" "50%", 39, 76 },
        { -1.0f, -1.0f, "\xe2\x88\x92" "100%", 0, 76 },
        { 0.004f, 0.004f, "0%", 1, 0 },
        { -0.004f, -0.004f, "0%", 1, 0 },
        { 0.006f, 0.006f, "1%", 1, 0 },
        { -0.006f, -0.006f, "\xe2\x88\x92" "1%", 1, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, "0%", 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        RoutingRow row;
        row.setSize (1036, 60);
        row.setEmpty (false);
        row.setAmount (c.value);
        EXPECT_EQ (row.amountBar.value, c.stored);

        const auto image = snapshot (row.amountBar);

        for (int x = 0; x < rowTrack; ++x)
        {
            if (x == 77 || x == 78)
                continue; // the tick

            const bool inFill = x >= c.fillFrom && x <= c.fillTo;
            const bool nearEdge = x == c.fillFrom - 1 || x == c.fillTo + 1;

            if (! nearEdge)
            {
                EXPECT_TRUE (pixelIs (image, x, barMidY, inFill ? theme::accent : theme::hairline));
            }
        }

        EXPECT_TRUE (looksAlike (crop (image, { 164, 0, 56, 15 }),
                                textAlone ({ 164, 0, 56, 15 }, juce::String::fromUTF8 (c.text), FontRole::value, theme::textBright,
                                           juce::Colours::transparentBlack, juce::Justification::centredLeft)));
    }
}

TEST (BipolarBar, TextCanBeLeftOut)
{
    BipolarBar bar;
    bar.setValue (-0.75f);
    bar.showsText = false;

    const auto image = snapshot (bar);
    EXPECT_EQ (inkedPixels (crop (image, { 217, 0, 63, 15 })), 0);
    EXPECT_TRUE (pixelIs (image, 40, barMidY, theme::accent));
}

TEST (BipolarBar, BarNarrowerThanItsTrackDrawsTheTrackAcrossItAndNoText)
{
    BipolarBar bar;
    bar.setSize (100, 15); // track width stays 216
    bar.setValue (0.5f);

    const auto image = snapshot (bar);

    // Track 0..100 centred on 50; the fill runs to 75.
    EXPECT_TRUE (pixelIs (image, 1, barMidY, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 98, barMidY, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 60, barMidY, theme::accent));
    EXPECT_TRUE (pixelIs (image, 73, barMidY, theme::accent));
    EXPECT_TRUE (pixelIs (image, 77, barMidY, theme::hairline));

    // Nothing but the track band and the tick is inked: no text anywhere.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if ((y < 4 || y > 10) && (x < 49 || x > 50))
            {
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
}

//==============================================================================
TEST (SegCell, SizeFitsItsCapitalisedTextWithAFloor)
{
    for (const char* text : { "lin", "exp", "exponential" })
    {
        SCOPED_TRACE (text);
        SegCell cell (text);
        EXPECT_EQ (cell.getName(), text);
        EXPECT_EQ (cell.getButtonText(), text);
        EXPECT_EQ (cell.getHeight(), 32);
        EXPECT_EQ (cell.getWidth(), juce::jmax (43, textWidthForRole (FontRole::heading, juce::String (text).toUpperCase()) + 24));
        EXPECT_TRUE (cell.getClickingTogglesState());
        EXPECT_EQ (cell.getRadioGroupId(), 0);
    }

    // Narrow texts take the floor.
    EXPECT_EQ (SegCell ("x").getWidth(), 43);
    EXPECT_GT (SegCell ("exponential").getWidth(), 43);

    // Lower-case text is shown in capitals: it draws exactly as the capitals do.
    SegCell lower ("lin"), upper ("LIN");
    lower.setSize (40, 36);
    upper.setSize (40, 36);
    EXPECT_TRUE (sameImage (snapshot (lower), snapshot (upper)));
    EXPECT_GT (inkedPixels (snapshot (lower)), 0);
}

TEST (SegCell, LooksFollowStateHoverAndEnablement)
{
    struct Case
    {
        bool on, hovered, enabled;
        juce::Colour fill, text;
    };

    const auto selectedFill = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);
    const Case cases[] = {
        { false, false, true, theme::surface, theme::text },
        { true, false, true, selectedFill, theme::textBright },
        { false, true, true, theme::surface.overlaidWith (theme::hoverWash), theme::textBright },
        { true, false, false, selectedFill.overlaidWith (theme::shadowStrong), theme::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on " : "off ") + (c.hovered ? "hovered " : "") + (c.enabled ? "" : "disabled"));
        SegCell cell (juce::String::fromUTF8 ("\xe2\x96\xa0")); // ■: solid, so its middle shows the text colour
        cell.setSize (40, 36);
        cell.setToggleState (c.on, juce::dontSendNotification);
        cell.setEnabled (c.enabled);

        auto image = blankImage (40, 36);
        {
            juce::Graphics g (image);
            cell.paintButton (g, c.hovered, false);
        }

        EXPECT_TRUE (pixelIs (image, 4, 30, c.fill));
        EXPECT_EQ (hex (strongestInk (image, { 10, 8, 20, 20 }, image.getPixelAt (4, 18))), hex (c.text));
    }
}

TEST_F (RoutingRowTest, ClickingExpTurnsLinOffAndRunsTheOwnersActions)
{
    row.setSize (1036, 60);
    std::vector<std::string> clicks;
    row.linCell->onClick = [&] { clicks.push_back (row.linCell->getToggleState() ? "lin on" : "lin off"); };
    row.expCell->onClick = [&] { clicks.push_back (row.expCell->getToggleState() ? "exp on" : "exp off"); };

    row.expCell->triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return clicks.size() == 2; }));
    EXPECT_TRUE (row.expCell->getToggleState());
    EXPECT_FALSE (row.linCell->getToggleState());
    // JUCE's radio group tells the cell it switched off before the clicked one.
    EXPECT_EQ (clicks, (std::vector<std::string> { "lin off", "exp on" }));

    // A click on the cell that is already on keeps it on and still reaches the owner.
    clicks.clear();
    row.expCell->triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return clicks.size() == 1; }));
    EXPECT_EQ (clicks, std::vector<std::string> { "exp on" });
    EXPECT_FALSE (row.linCell->getToggleState());

    // Return on a cell clicks it.
    clicks.clear();
    EXPECT_TRUE (press (*row.linCell, juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return clicks.size() == 2; }));
    EXPECT_TRUE (row.linCell->getToggleState());
    EXPECT_FALSE (row.expCell->getToggleState());

    // The cells' looks follow: the "on" cell wears the selected card. (A click flashes
    // the pressed look, which a button lets go of only once it has been painted.)
    snapshot (row);
    ASSERT_TRUE (dispatchUntil ([&] { return row.linCell->getState() == juce::Button::buttonNormal; }));
    const auto image = snapshot (row);
    const auto selectedFill = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);
    EXPECT_TRUE (pixelIs (image, 596, 44, selectedFill));
    EXPECT_TRUE (pixelIs (image, 636, 44, theme::surface));
    EXPECT_TRUE (pixelIs (image, 610, 13, theme::accentDeep));
}

TEST_F (RoutingRowTest, ClearButtonCallsTheOwnerWhenSet)
{
    row.clearButton.triggerClick(); // no action yet: nothing happens
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    int cleared = 0;
    row.onClear = [&] { ++cleared; };
    row.clearButton.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return cleared == 1; }));

    EXPECT_TRUE (press (row.clearButton, juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return cleared == 2; }));
}

//==============================================================================
TEST_F (RoutingRowTest, BoundRowShowsItsSlotAndFollowsTheHost)
{
    row.setSize (1036, 60);
    SlotBinding binding (processor, row, 1);

    // The default slot 1: velocity on amp at +50 %, linear.
    EXPECT_EQ (row.sourceButton.getButtonText(), "VEL");
    EXPECT_FALSE (row.empty);
    EXPECT_EQ (row.destinationBox.getText(), "amp");
    EXPECT_EQ (row.amountBar.value, 0.5f);
    EXPECT_TRUE (row.linCell->getToggleState());

    const auto bar = row.amountBar.getBounds();
    const auto y = bar.getY() + barMidY;
    auto image = snapshot (row);
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 37, y, theme::accent));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 41, y, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 42, 30, theme::modulation));

    // Automation of the amount moves the bar, one posted refresh later.
    setFromHost (parameter ("mod1Amount"), -0.25f);
    ASSERT_TRUE (dispatchUntil ([&] { return row.amountBar.value == -0.25f; }));
    image = snapshot (row);
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre + 10, y, theme::hairline));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre - 18, y, theme::accent));
    EXPECT_TRUE (pixelIs (image, bar.getX() + rowTrackCentre - 22, y, theme::hairline));

    // The host switches the source off: the row empties, and the destination the
    // slot keeps is not touched by the box going blank.
    SlotParameterLog log (processor.apvts);
    setFromHost (parameter ("mod1Source"), 0.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return row.empty; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (row.destinationBox.getText(), "off");
    EXPECT_FALSE (row.sourceButton.isVisible());
    EXPECT_EQ (choiceIndex ("mod1Dest"), 3);
    EXPECT_EQ (log.events.count ("mod1Dest"), 0u);
    EXPECT_TRUE (pixelIs (snapshot (row), 42, 30, theme::panel));

    // Back in use with another source: the box shows the destination again.
    setFromHost (parameter ("mod1Source"), 5.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return ! row.empty; }));
    EXPECT_EQ (row.sourceButton.getButtonText(), "LFO1");
    EXPECT_EQ (row.destinationBox.getText(), "amp");

    // A curve change from the host moves the cells.
    setFromHost (parameter ("matrix1Curve"), 1.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return row.expCell->getToggleState(); }));
    EXPECT_FALSE (row.linCell->getToggleState());
}

TEST_F (RoutingRowTest, BoundRowEditsWriteOnlyItsSlotInOneGestureEach)
{
    row.setSize (1036, 60);
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 5, 1)); // LFO 1 on cutoff lands in slot 2
    SlotBinding binding (processor, row, 2);
    ASSERT_EQ (row.destinationBox.getText(), "cutoff");

    struct Edit
    {
        const char* what;
        std::function<void()> act;
        std::map<std::string, std::vector<std::string>> writes;
    };

    const std::vector<Edit> edits = {
        { "pick drive in the box", [&] { row.destinationBox.setSelectedId (3, juce::sendNotificationSync); },
          { { "mod2Dest", oneWriteInOneGesture } } },
        { "click EXP", [&] { row.expCell->triggerClick(); }, { { "matrix2Curve", oneWriteInOneGesture } } },
        { "click EXP again", [&] { row.expCell->triggerClick(); }, {} },
        { "click LIN", [&] { row.linCell->triggerClick(); }, { { "matrix2Curve", oneWriteInOneGesture } } },
        { "click the clear button", [&] { row.clearButton.triggerClick(); },
          { { "mod2Source", oneWriteInOneGesture }, { "mod2Amount", oneWriteInOneGesture } } },
        // The empty slot's box already has its "off" selected: picking it again is no
        // choice at all, and must not move the destination the slot keeps.
        { "pick off in the cleared slot's box",
          [&]
          {
              ASSERT_TRUE (dispatchUntil ([&] { return row.empty; }));
              row.destinationBox.setSelectedId (1, juce::sendNotificationSync);
          },
          {} },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        SlotParameterLog log (processor.apvts);
        edit.act();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        EXPECT_EQ (log.events, edit.writes);
    }

    EXPECT_EQ (choiceIndex ("mod2Dest"), 2);
    EXPECT_EQ (choiceIndex ("matrix2Curve"), 0);
    EXPECT_EQ (choiceIndex ("mod2Source"), 0);
    EXPECT_EQ (getRealValue (processor.apvts, "mod2Amount"), 0.0f);

    // The cleared slot keeps its destination and shows as empty.
    ASSERT_TRUE (dispatchUntil ([&] { return row.empty; }));
    EXPECT_EQ (row.destinationBox.getText(), "off");
    EXPECT_TRUE (row.linCell->getToggleState());
}

//==============================================================================
TEST_F (RoutingRowTest, MouseAndKeyboardInAWindow)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    row.setBounds (0, 0, 1036, 60);
    SlotBinding binding (processor, row, 1);
    row.addToDesktop (0);
    row.setVisible (true);
    auto* peer = row.getPeer();
    ASSERT_NE (peer, nullptr);

    // A real click on the EXP cell, through the window.
    const auto click = [&] (juce::Point<float> at) {
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto none = juce::ModifierKeys();
        auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, none, 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, left, 1.0f, 0.0f, time + 10);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, none, 0.0f, 0.0f, time + 20);
    };

    click (row.expCell->getBounds().getCentre().toFloat());
    ASSERT_TRUE (dispatchUntil ([&] { return choiceIndex ("matrix1Curve") == 1; }));
    EXPECT_TRUE (row.expCell->getToggleState());
    EXPECT_FALSE (row.linCell->getToggleState());

    // Keyboard: the focused LIN cell shows the focus outline, and Return picks it.
    row.linCell->grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return row.linCell->hasKeyboardFocus (false); }));
    const auto focused = row.linCell->createComponentSnapshot (row.linCell->getLocalBounds());
    EXPECT_TRUE (pixelIs (focused, 0, focused.getHeight() / 2, theme::accentBright));

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return choiceIndex ("matrix1Curve") == 0; }));
    EXPECT_TRUE (dispatchUntil ([&] { return row.linCell->getToggleState() && ! row.expCell->getToggleState(); }));

    // A real click on the clear button empties the slot.
    click (row.clearButton.getBounds().getCentre().toFloat());
    ASSERT_TRUE (dispatchUntil ([&] { return row.empty; }));
    EXPECT_EQ (choiceIndex ("mod1Source"), 0);
    EXPECT_EQ (choiceIndex ("mod1Dest"), 3);

    saveSnapshot (snapshot (row, 2.0f), "routing-row-window-2x");
}

//==============================================================================
namespace
{
// Four rows stacked as the matrix panel will stack them, each bound to its slot,
// over the page background, for a person to look at.
struct MatrixBoard : public juce::Component
{
    explicit MatrixBoard (VestrelAudioProcessor& processor)
    {
        setLookAndFeel (&lookAndFeel);

        for (int i = 0; i < vestrel::ui::matrix::numSlots; ++i)
        {
            rows[(size_t) i] = std::make_unique<RoutingRow>();
            addAndMakeVisible (*rows[(size_t) i]);
            bindings[(size_t) i] = std::make_unique<SlotBinding> (processor, *rows[(size_t) i], i + 1);
        }

        setSize (1068, 320);
    }

    ~MatrixBoard() override
    {
        for (auto& b : bindings)
            b.reset();

        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::background);
        drawPanel (g, getLocalBounds());
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (16).withTrimmedTop (36);

        for (auto& row : rows)
        {
            row->setBounds (area.removeFromTop (juce::jmin (60, area.getHeight())));
            area.removeFromTop (8);
        }
    }

    LookAndFeel lookAndFeel;
    std::array<std::unique_ptr<RoutingRow>, 4> rows;
    std::array<std::unique_ptr<SlotBinding>, 4> bindings;
};
} // namespace

TEST (RoutingRowSnapshot, FourSlotsInTheirStates)
{
    VestrelAudioProcessor processor;
    // Slot 1 stays at its default (velocity on amp, +50 %); slot 2 carries LFO 1 on
    // cutoff at -35 % with the exponential curve; slots 3 and 4 stay free.
    ASSERT_TRUE (vestrel::ui::matrix::assignSource (processor, 5, 1));
    setRealValue (processor.apvts, "mod2Amount", -0.35f);
    vestrel::ui::matrix::setChoiceIndex (processor, "matrix2Curve", 1);
    setRealValue (processor.apvts, "mod3Amount", 1.0f); // hidden: the slot is free

    MatrixBoard board (processor);
    ASSERT_TRUE (dispatchUntil ([&] { return board.rows[1]->expCell->getToggleState() && board.rows[1]->amountBar.value < 0.0f; }));

    const auto image = snapshot (board);
    saveSnapshot (image, "routing-rows");
    saveSnapshot (snapshot (board, 2.0f), "routing-rows-2x");

    // Row 2's bar fills left of its centre; the free rows show no bar at all.
    const auto barOf = [&] (int i) { return board.rows[(size_t) i]->amountBar.getBounds() + board.rows[(size_t) i]->getPosition(); };
    EXPECT_TRUE (pixelIs (image, barOf (1).getX() + rowTrackCentre - 20, barOf (1).getY() + barMidY, theme::accent));
    EXPECT_TRUE (pixelIs (image, barOf (1).getX() + rowTrackCentre + 20, barOf (1).getY() + barMidY, theme::hairline));
    EXPECT_TRUE (pixelIs (image, barOf (2).getX() + rowTrackCentre + 20, barOf (2).getY() + barMidY, theme::panel));
    EXPECT_EQ (board.rows[2]->destinationBox.getText(), "off");
}
