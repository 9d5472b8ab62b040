#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/DriveCard.h"
#include "ui/widgets/LfoCard.h"
#include "ui/widgets/VoiceFilterPanel.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
using Rect = juce::Rectangle<int>;

// Stands in for a child's cached image and counts the repaints asked of the child,
// so a test can see a change reach a control without putting it on screen.
struct RepaintProbe final : public juce::CachedComponentImage
{
    explicit RepaintProbe (std::atomic<int>& counter) : repaints (counter) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++repaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
    void releaseResources() override {}

    std::atomic<int>& repaints;
};

// Counts the repaints of one component while it lives, then lets the component
// paint itself again.
struct ScopedProbe
{
    explicit ScopedProbe (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new RepaintProbe (repaints));
        repaints = 0; // installing the probe repaints the component once
    }
    ~ScopedProbe() { component.setCachedComponentImage (nullptr); }

    juce::Component& component;
    std::atomic<int> repaints { 0 };
};

// Every write and gesture the host sees, tagged with the parameter's ID.
struct HostRecord final : public juce::AudioProcessorParameter::Listener
{
    explicit HostRecord (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostRecord() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    std::string idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID.toStdString();
    }

    void parameterValueChanged (int index, float) override { events.push_back ("value " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

std::vector<std::string> oneGestureOn (const std::string& id)
{
    return { "begin " + id, "value " + id, "end " + id };
}

// What the card itself paints, without its children.
juce::Image paintOnly (juce::Component& card)
{
    auto image = blankImage (card.getWidth(), card.getHeight());
    juce::Graphics g (image);
    card.paint (g);
    return image;
}

// True when `area` of the image shows exactly `text` drawn on one line in the
// role's font and colour over the plain panel, with the given justification.
::testing::AssertionResult showsText (const juce::Image& image, Rect area, const juce::String& text, FontRole role,
                                      juce::Colour colour, juce::Justification justification)
{
    auto expected = blankImage (image.getWidth(), image.getHeight());
    {
        juce::Graphics g (expected);
        g.setColour (theme::panel);
        g.fillRect (area);
        g.setColour (colour);
        g.setFont (makeFont (fontSpecFor (role)));
        g.drawText (text, area, justification, true);
    }

    if (strongestInk (expected, area, theme::panel) == theme::panel)
        return ::testing::AssertionFailure() << "the expected text draws nothing";

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), expected.getPixelAt (x, y)) > blendTolerance)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") the card shows "
                                                     << hex (image.getPixelAt (x, y)) << " where \"" << text
                                                     << "\" would show " << hex (expected.getPixelAt (x, y));

    return ::testing::AssertionSuccess();
}

struct SectionCards : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    VestrelAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.apvts;
    VoiceFilterPanel filter { tree, processor };
    DriveCard drive { tree };
    LfoCard lfo { tree };
};

// A value chip of one of the cards, its parameter, and an edit that ends at a value
// whose text a player would read.
struct ChipCase
{
    juce::Component* card;
    ValueChip* chip;
    const char* id;
    float dragUp;          // pixels upwards (negative: down); a switch is only clicked
    const char* afterEdit; // the chip's text after the edit
};
} // namespace

//==============================================================================
TEST_F (SectionCards, EachCardHoldsItsChildrenInOrderOnItsOwnParameters)
{
    const std::vector<std::pair<juce::Component*, std::vector<juce::Component*>>> cards {
        { &filter,
          { &filter.scope, &filter.responseDisplay, &filter.modelDropdown, &filter.onChip, &filter.cutoffChip, &filter.resoChip,
            &filter.envChip, &filter.attackChip, &filter.decayChip, &filter.sustainChip, &filter.releaseChip } },
        { &drive, { &drive.modeDropdown, &drive.thumbnail, &drive.onChip, &drive.amountChip } },
        { &lfo,
          { &lfo.sourceChip, &lfo.preview, &lfo.rateChip, &lfo.depthChip, &lfo.shapeDropdown, &lfo.syncChip, &lfo.bpmChip } },
    };

    for (const auto& [card, children] : cards)
    {
        ASSERT_EQ (card->getNumChildComponents(), static_cast<int> (children.size()));

        for (size_t i = 0; i < children.size(); ++i)
        {
            EXPECT_EQ (card->getChildComponent (static_cast<int> (i)), children[i]) << "child " << i;
            EXPECT_TRUE (children[i]->isVisible()) << "child " << i;
        }
    }

    const struct
    {
        ValueChip* chip;
        const char* id;
        const char* caption;
    } chips[] = {
        { &filter.onChip, "filterEnabled", "ON" },      { &filter.cutoffChip, "filterCutoff", "CUTOFF" },
        { &filter.resoChip, "filterReso", "RESO" },     { &filter.envChip, "filterEnvAmount", "ENV" },
        { &filter.attackChip, "filterAttack", "A" },    { &filter.decayChip, "filterDecay", "D" },
        { &filter.sustainChip, "filterSustain", "S" },  { &filter.releaseChip, "filterRelease", "R" },
        { &drive.onChip, "driveEnabled", "ON" },        { &drive.amountChip, "drive", "AMOUNT" },
        { &lfo.rateChip, "lfo1Rate", "RATE" },          { &lfo.depthChip, "lfo1Depth", "DEPTH" },
        { &lfo.syncChip, "lfo1Sync", "SYNC" },          { &lfo.bpmChip, "lfoSyncBpm", "BPM" },
    };

    for (const auto& c : chips)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.chip->getParameterID(), c.id);
        EXPECT_EQ (c.chip->getParameter(), tree.getParameter (c.id));
        EXPECT_EQ (c.chip->getTitle(), c.caption); // the caption names the chip for screen readers too
    }

    const struct
    {
        ChoiceDropdown* dropdown;
        const char* id;
        const char* name;
        std::vector<juce::String> items;
    } dropdowns[] = {
        { &filter.modelDropdown, "filterModel", "Filter model", { "LADDER", "DIODE", "STATE", "PHASE" } },
        { &drive.modeDropdown, "driveMode", "Drive mode", { "SOFT", "DIODE", "FOLD" } },
        { &lfo.shapeDropdown, "lfo1Shape", "LFO shape", { "SINE", "TRI", "SQR", "S&H" } },
    };

    for (const auto& c : dropdowns)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.dropdown->comboBox.getTitle(), c.name);
        ASSERT_NE (c.dropdown->attachment, nullptr);
        std::vector<juce::String> items;
        for (int i = 0; i < c.dropdown->comboBox.getNumItems(); ++i)
            items.push_back (c.dropdown->comboBox.getItemText (i));
        EXPECT_EQ (items, c.items);
    }

    EXPECT_EQ (lfo.sourceChip.getKey(), "lfo1");
    EXPECT_EQ (lfo.sourceChip.getLabel(), "LFO 1");
}

//==============================================================================
// Bounds of every child of the filter card, in the order of the struct.
struct FilterLayout
{
    int width, height;
    Rect scope, dropdown, response, on, cutoff, reso, env, a, d, s, r;
};

TEST_F (SectionCards, FilterCardLaysOutScopeHeaderResponseAndChipRows)
{
    // Every case assumes the defaults' texts fit the nominal widths.
    ASSERT_LE (filter.modelDropdown.getIdealWidth(), 128);
    ASSERT_LE (filter.onChip.getIdealWidth(), 52);
    ASSERT_LE (filter.cutoffChip.getIdealWidth(), 104);
    ASSERT_LE (filter.resoChip.getIdealWidth(), 84);
    ASSERT_LE (filter.envChip.getIdealWidth(), 96);

    const FilterLayout cases[] = {
        // The synth page's size.
        { 568, 492, { 0, 0, 568, 256 }, { 68, 272, 128, 20 }, { 8, 296, 552, 136 }, { 8, 440, 52, 20 }, { 64, 440, 136, 20 },
          { 204, 440, 84, 20 }, { 292, 440, 96, 20 }, { 8, 464, 135, 20 }, { 147, 464, 135, 20 }, { 286, 464, 135, 20 },
          { 425, 464, 135, 20 } },
        // Narrower: the chip row still fits at its nominal widths.
        { 500, 492, { 0, 0, 500, 256 }, { 68, 272, 128, 20 }, { 8, 296, 484, 136 }, { 8, 440, 52, 20 }, { 64, 440, 136, 20 },
          { 204, 440, 84, 20 }, { 292, 440, 96, 20 }, { 8, 464, 118, 20 }, { 130, 464, 118, 20 }, { 252, 464, 118, 20 },
          { 374, 464, 118, 20 } },
        // Too narrow for the row: cutoff gives way to 104 and the envelope amount gets what is left.
        { 350, 492, { 0, 0, 350, 256 }, { 68, 272, 128, 20 }, { 8, 296, 334, 136 }, { 8, 440, 52, 20 }, { 64, 440, 104, 20 },
          { 172, 440, 84, 20 }, { 260, 440, 82, 20 }, { 8, 464, 80, 20 }, { 92, 464, 80, 20 }, { 176, 464, 80, 20 },
          { 260, 464, 82, 20 } },
        // Very narrow: the dropdown leaves the slope caption its 70 px, the row is cut at the right edge.
        { 200, 492, { 0, 0, 200, 256 }, { 68, 272, 54, 20 }, { 8, 296, 184, 136 }, { 8, 440, 52, 20 }, { 64, 440, 104, 20 },
          { 172, 440, 20, 20 }, { 192, 440, 0, 20 }, { 8, 464, 43, 20 }, { 55, 464, 43, 20 }, { 102, 464, 43, 20 },
          { 149, 464, 43, 20 } },
        // A short panel keeps its header and the envelope row whole and squeezes what lies between.
        { 568, 330, { 0, 0, 568, 256 }, { 68, 272, 128, 20 }, { 8, 296, 552, 0 }, { 8, 296, 52, 2 }, { 64, 296, 136, 2 },
          { 204, 296, 84, 2 }, { 292, 296, 96, 2 }, { 8, 302, 135, 20 }, { 147, 302, 135, 20 }, { 286, 302, 135, 20 },
          { 425, 302, 135, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        filter.setSize (c.width, c.height);

        EXPECT_EQ (filter.scope.getBounds(), c.scope);
        EXPECT_EQ (filter.modelDropdown.getBounds(), c.dropdown);
        EXPECT_EQ (filter.responseDisplay.getBounds(), c.response);
        EXPECT_EQ (filter.onChip.getBounds(), c.on);
        EXPECT_EQ (filter.cutoffChip.getBounds(), c.cutoff);
        EXPECT_EQ (filter.resoChip.getBounds(), c.reso);
        EXPECT_EQ (filter.envChip.getBounds(), c.env);
        EXPECT_EQ (filter.attackChip.getBounds(), c.a);
        EXPECT_EQ (filter.decayChip.getBounds(), c.d);
        EXPECT_EQ (filter.sustainChip.getBounds(), c.s);
        EXPECT_EQ (filter.releaseChip.getBounds(), c.r);
    }

    // No taller than the scope: the panel has no room, and nothing in it shows.
    for (const int height : { 256, 200, 262 })
    {
        SCOPED_TRACE (height);
        filter.setSize (568, height);
        EXPECT_EQ (filter.scope.getBounds(), Rect (0, 0, 568, juce::jmin (height, 256)));

        for (auto* child : filter.getChildren())
        {
            if (child != &filter.scope)
            {
                EXPECT_TRUE (child->getBounds().isEmpty()) << child->getBounds().toString();
            }
        }
    }
}

TEST (SectionCardLayout, ControlsWhoseTextsNeedMoreThanTheNominalWidthGetIt)
{
    // The real parameters' texts all fit the nominal widths; a tree whose drive
    // choices read longer shows the card making room for them.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "driveMode", 1 }, "drive mode",
                                                              juce::StringArray { "soft", "asymmetric tube" }, 1));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "drive", 1 }, "drive",
                                                              juce::StringArray { "gentle", "edge of breakup" }, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "driveEnabled", 1 }, "drive enabled", true));
    PartialTreeProcessor processor (std::move (layout));

    DriveCard drive (processor.tree);
    const auto dropdownWidth = drive.modeDropdown.getIdealWidth();
    const auto amountWidth = drive.amountChip.getIdealWidth();
    ASSERT_GT (dropdownWidth, 112);
    ASSERT_GT (amountWidth, 104);
    drive.setSize (568, 68);

    EXPECT_EQ (drive.modeDropdown.getBounds(), Rect (72, 24, dropdownWidth, 20));
    EXPECT_EQ (drive.amountChip.getBounds(), Rect (560 - amountWidth, 24, amountWidth, 20));
    EXPECT_EQ (drive.onChip.getBounds(), Rect (560 - amountWidth - 8 - 52, 24, 52, 20));
    const auto thumbnailLeft = 72 + dropdownWidth + 16;
    EXPECT_EQ (drive.thumbnail.getBounds(), Rect (thumbnailLeft, 16, drive.onChip.getX() - 8 - thumbnailLeft, 36));
}

//==============================================================================
TEST_F (SectionCards, DriveCardLaysOutOneRowCentredInItsHeight)
{
    struct Case
    {
        int width, height;
        Rect dropdown, thumbnail, on, amount;
    };

    const Case cases[] = {
        // The synth page's size.
        { 568, 68, { 72, 24, 112, 20 }, { 200, 16, 188, 36 }, { 396, 24, 52, 20 }, { 456, 24, 104, 20 } },
        // Content 20 high: the thumbnail shrinks to it.
        { 568, 36, { 72, 8, 112, 20 }, { 200, 8, 188, 20 }, { 396, 8, 52, 20 }, { 456, 8, 104, 20 } },
        // Taller: the thumbnail stays 36 high, everything centred.
        { 568, 100, { 72, 40, 112, 20 }, { 200, 32, 188, 36 }, { 396, 40, 52, 20 }, { 456, 40, 104, 20 } },
        // Lower than a control: the controls shrink with the content rather than spill out.
        { 568, 30, { 72, 8, 112, 14 }, { 200, 8, 188, 14 }, { 396, 8, 52, 14 }, { 456, 8, 104, 14 } },
        // Narrow: the amount chip takes what the dropdown leaves; switch and thumbnail get nothing.
        { 300, 68, { 72, 24, 112, 20 }, { 200, 16, 0, 36 }, { 200, 24, 0, 20 }, { 200, 24, 92, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        drive.setSize (c.width, c.height);

        EXPECT_EQ (drive.modeDropdown.getBounds(), c.dropdown);
        EXPECT_EQ (drive.thumbnail.getBounds(), c.thumbnail);
        EXPECT_EQ (drive.onChip.getBounds(), c.on);
        EXPECT_EQ (drive.amountChip.getBounds(), c.amount);
    }
}

TEST_F (SectionCards, LfoCardStacksFixedRowsFromTheTop)
{
    struct Case
    {
        int width, height;
        Rect source, preview, rate, depth, shape, sync, bpm;
    };

    const Case cases[] = {
        // The synth page's size, filled exactly.
        { 220, 204, { 8, 28, 204, 44 }, { 8, 76, 204, 72 }, { 8, 152, 100, 20 }, { 112, 152, 100, 20 }, { 8, 176, 65, 20 },
          { 77, 176, 65, 20 }, { 146, 176, 66, 20 } },
        // Taller: the rows keep their heights and the rest stays empty.
        { 220, 300, { 8, 28, 204, 44 }, { 8, 76, 204, 72 }, { 8, 152, 100, 20 }, { 112, 152, 100, 20 }, { 8, 176, 65, 20 },
          { 77, 176, 65, 20 }, { 146, 176, 66, 20 } },
        // Narrower: halves and thirds of the narrower row, the last one taking the odd pixel.
        { 160, 204, { 8, 28, 144, 44 }, { 8, 76, 144, 72 }, { 8, 152, 70, 20 }, { 82, 152, 70, 20 }, { 8, 176, 45, 20 },
          { 57, 176, 45, 20 }, { 106, 176, 46, 20 } },
        // Shorter: the rows at the bottom run out of room first.
        { 220, 160, { 8, 28, 204, 44 }, { 8, 76, 204, 72 }, { 8, 152, 100, 0 }, { 112, 152, 100, 0 }, { 8, 152, 65, 0 },
          { 77, 152, 65, 0 }, { 146, 152, 66, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        lfo.setSize (c.width, c.height);

        EXPECT_EQ (lfo.sourceChip.getBounds(), c.source);
        EXPECT_EQ (lfo.preview.getBounds(), c.preview);
        EXPECT_EQ (lfo.rateChip.getBounds(), c.rate);
        EXPECT_EQ (lfo.depthChip.getBounds(), c.depth);
        EXPECT_EQ (lfo.shapeDropdown.getBounds(), c.shape);
        EXPECT_EQ (lfo.syncChip.getBounds(), c.sync);
        EXPECT_EQ (lfo.bpmChip.getBounds(), c.bpm);
    }
}

//==============================================================================
TEST_F (SectionCards, EveryChipEditsItsOwnParameterInOneGesture)
{
    filter.setBounds (0, 0, 568, 492);
    drive.setBounds (0, 0, 568, 68);
    lfo.setBounds (0, 0, 220, 204);

    const ChipCase cases[] = {
        { &filter, &filter.onChip, "filterEnabled", 0.0f, "OFF" },
        { &filter, &filter.cutoffChip, "filterCutoff", -100.0f, "632 Hz" },
        { &filter, &filter.resoChip, "filterReso", 50.0f, "0.25" },
        { &filter, &filter.envChip, "filterEnvAmount", 50.0f, "+24.0 st" },
        { &filter, &filter.attackChip, "filterAttack", -200.0f, "1 ms" },
        { &filter, &filter.decayChip, "filterDecay", -200.0f, "1 ms" },
        { &filter, &filter.sustainChip, "filterSustain", 20.0f, "70%" },
        { &filter, &filter.releaseChip, "filterRelease", 200.0f, "4.00 s" },
        { &drive, &drive.onChip, "driveEnabled", 0.0f, "OFF" },
        { &drive, &drive.amountChip, "drive", 40.0f, "4.8 dB" },
        { &lfo, &lfo.rateChip, "lfo1Rate", -100.0f, "0.05 Hz" },
        { &lfo, &lfo.depthChip, "lfo1Depth", 100.0f, "50%" },
        { &lfo, &lfo.syncChip, "lfo1Sync", 150.0f, "SYNC" },
        { &lfo, &lfo.bpmChip, "lfoSyncBpm", 40.0f, "160" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.card->setVisible (true);

        // A press in the middle of the chip's place on the card lands on that chip.
        const auto centre = c.chip->getBounds().getCentre();
        ASSERT_EQ (c.card->getComponentAt (centre), c.chip);

        HostRecord host (processor);
        const juce::Point<float> down { c.chip->getWidth() * 0.5f, c.chip->getHeight() * 0.5f };
        c.chip->mouseDown (mouseOn (*c.chip, down, down, false));

        if (c.dragUp != 0.0f)
            c.chip->mouseDrag (mouseOn (*c.chip, down.translated (0.0f, -c.dragUp), down, true));

        c.chip->mouseUp (mouseOn (*c.chip, down.translated (0.0f, -c.dragUp), down, c.dragUp != 0.0f));

        EXPECT_EQ (host.events, oneGestureOn (c.id));
        EXPECT_EQ (c.chip->getValueText(), c.afterEdit);
    }
}

TEST_F (SectionCards, EveryDropdownChoiceIsOneGestureOnItsParameter)
{
    filter.setBounds (0, 0, 568, 492);
    drive.setBounds (0, 0, 568, 68);
    lfo.setBounds (0, 0, 220, 204);

    const struct
    {
        juce::Component* card;
        ChoiceDropdown* dropdown;
        const char* id;
        int pick;
    } cases[] = {
        { &filter, &filter.modelDropdown, "filterModel", 3 },
        { &drive, &drive.modeDropdown, "driveMode", 2 },
        { &lfo, &lfo.shapeDropdown, "lfo1Shape", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.card->setVisible (true);

        auto* hit = c.card->getComponentAt (c.dropdown->getBounds().getCentre());
        ASSERT_TRUE (hit == &c.dropdown->comboBox || c.dropdown->comboBox.isParentOf (hit));

        HostRecord host (processor);
        c.dropdown->comboBox.setSelectedId (c.pick + 1, juce::sendNotificationSync); // the user's choice
        EXPECT_EQ (host.events, oneGestureOn (c.id));
        EXPECT_EQ (getChoiceIndex (tree, c.id), c.pick);
    }
}

TEST_F (SectionCards, HostChangesReachEveryControl)
{
    const struct
    {
        ValueChip* chip;
        const char* id;
        float normalised;
        const char* text;
    } chips[] = {
        { &filter.onChip, "filterEnabled", 0.0f, "OFF" },     { &filter.cutoffChip, "filterCutoff", 0.5f, "632 Hz" },
        { &filter.resoChip, "filterReso", 1.0f, "1.00" },      { &filter.attackChip, "filterAttack", 1.0f, "4.00 s" },
        { &filter.decayChip, "filterDecay", 0.0f, "1 ms" },   { &filter.sustainChip, "filterSustain", 0.25f, "25%" },
        { &filter.releaseChip, "filterRelease", 0.5f, "63 ms" },
        { &filter.envChip, "filterEnvAmount", 0.0f, "\xe2\x88\x92" "48.0 st" }, // with the minus sign
        { &drive.onChip, "driveEnabled", 0.0f, "OFF" },       { &drive.amountChip, "drive", 1.0f, "24.0 dB" },
        { &lfo.rateChip, "lfo1Rate", 1.0f, "20.00 Hz" },      { &lfo.depthChip, "lfo1Depth", 0.8f, "80%" },
        { &lfo.syncChip, "lfo1Sync", 1.0f, "SYNC" },          { &lfo.bpmChip, "lfoSyncBpm", 0.0f, "40" },
    };

    for (const auto& c : chips)
    {
        SCOPED_TRACE (c.id);
        ScopedProbe probe (*c.chip);
        setFromHost (parameter (c.id), c.normalised);
        EXPECT_TRUE (dispatchUntil ([&] { return probe.repaints > 0; }));
        EXPECT_EQ (c.chip->getValueText(), juce::String::fromUTF8 (c.text));
    }

    const struct
    {
        ChoiceDropdown* dropdown;
        const char* id;
        float normalised;
        const char* text;
    } dropdowns[] = {
        { &filter.modelDropdown, "filterModel", 1.0f, "PHASE" },
        { &drive.modeDropdown, "driveMode", 0.5f, "DIODE" },
        { &lfo.shapeDropdown, "lfo1Shape", 1.0f, "S&H" },
    };

    for (const auto& c : dropdowns)
    {
        SCOPED_TRACE (c.id);
        setFromHost (parameter (c.id), c.normalised);
        EXPECT_TRUE (dispatchUntil ([&] { return c.dropdown->comboBox.getText() == c.text; }));
    }
}

TEST_F (SectionCards, ACardGoneBeforeItsChildrenHearTheHostIsSafe)
{
    {
        VoiceFilterPanel doomedFilter (tree, processor);
        DriveCard doomedDrive (tree);
        LfoCard doomedLfo (tree);

        // Every control of all three posts its repaint, and the cards go first: from
        // the host's thread, and (the filter response redraws at once for these)
        // from the message thread as a knob would.
        for (const auto* id : { "filterCutoff", "filterModel", "filterAttack", "drive", "driveMode", "lfo1Rate", "lfo1Sync" })
            setFromHost (parameter (id), 0.3f);

        for (const auto* id : { "filterCutoff", "filterReso", "filterSustain" })
            parameter (id).setValueNotifyingHost (0.4f);
    }

    setFromHost (parameter ("filterReso"), 0.7f);
    dispatchUntil ([] { return false; }, 100);
    EXPECT_FLOAT_EQ (parameter ("filterReso").getValue(), 0.7f);
}

//==============================================================================
TEST_F (SectionCards, SyncSwitchTurnsTheRateIntoANoteDivisionAndRetimesThePreview)
{
    lfo.setBounds (0, 0, 220, 204);

    auto frameStep = [&]
    {
        const auto before = lfo.preview.getPreviewPhase();
        lfo.preview.timerCallback();
        auto step = lfo.preview.getPreviewPhase() - before;
        return step < 0.0f ? step + 16.0f : step;
    };

    EXPECT_EQ (lfo.rateChip.getValueText(), "1.00 Hz");
    EXPECT_NEAR (frameStep(), 1.0f / 30.0f, 1.0e-5f);

    ScopedProbe rateRepaints (lfo.rateChip);
    HostRecord host (processor);
    ASSERT_TRUE (lfo.syncChip.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (host.events, oneGestureOn ("lfo1Sync"));
    EXPECT_EQ (lfo.syncChip.getValueText(), "SYNC");

    // The rate chip, untouched, now reads the division its position picks (the middle
    // of the travel is an eighth) and is redrawn to show it; the preview runs at an
    // eighth of a beat at 120 BPM, 4 Hz.
    EXPECT_TRUE (dispatchUntil ([&] { return rateRepaints.repaints > 0; }));
    EXPECT_EQ (lfo.rateChip.getValueText(), "1/8");
    EXPECT_NEAR (frameStep(), 4.0f / 30.0f, 1.0e-5f);

    // The tempo chip sets the pace too: one step up is 2 BPM more.
    ASSERT_TRUE (lfo.bpmChip.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (lfo.bpmChip.getValueText(), "122");
    EXPECT_NEAR (frameStep(), 122.0f / 60.0f / 0.5f / 30.0f, 1.0e-5f);
}

TEST_F (SectionCards, DriveModeChoiceRedrawsTheCurve)
{
    drive.setBounds (0, 0, 568, 68);

    // The highest point of the curve near its right end, in the thumbnail's pixels.
    auto peakRow = [&]
    {
        const auto image = drive.thumbnail.createComponentSnapshot (drive.thumbnail.getLocalBounds());
        for (int y = 0; y < image.getHeight(); ++y)
            if (limeInk (image.getPixelAt (drive.thumbnail.getWidth() - 6, y)) > 100)
                return y;
        return -1;
    };

    // At 0 dB "soft" is the diagonal: full scale at the right end, 45 % of the 28 px
    // plot above the middle (row 5.4).
    EXPECT_NEAR (peakRow(), 5, 1);

    {
        ScopedProbe thumbnailRepaints (drive.thumbnail);
        drive.modeDropdown.comboBox.setSelectedId (3, juce::sendNotificationSync); // FOLD
        EXPECT_TRUE (dispatchUntil ([&] { return thumbnailRepaints.repaints > 0; }));
    }

    // "fold" at 0 dB is 0.7 sin (x): it ends at 0.59 of full scale (row 10.6).
    EXPECT_EQ (getChoiceIndex (tree, "driveMode"), 2);
    EXPECT_NEAR (peakRow(), 10, 1);
}

TEST_F (SectionCards, FilterModelChoiceRedrawsTheResponse)
{
    filter.setBounds (0, 0, 568, 492);
    filter.responseDisplay.recomputeCurve();
    const auto ladder = filter.responseDisplay.createComponentSnapshot (filter.responseDisplay.getLocalBounds());

    {
        ScopedProbe responseRepaints (filter.responseDisplay);
        filter.modelDropdown.comboBox.setSelectedId (4, juce::sendNotificationSync); // PHASE
        EXPECT_TRUE (dispatchUntil ([&] { return responseRepaints.repaints > 0; }));
    }

    const auto phase = filter.responseDisplay.createComponentSnapshot (filter.responseDisplay.getLocalBounds());
    EXPECT_EQ (getChoiceIndex (tree, "filterModel"), 3);
    EXPECT_FALSE (sameImage (ladder, phase));
}

TEST_F (SectionCards, LfoSourceChipAssignsThroughTheCardsTree)
{
    // Slot 1 holds velocity on amp from the start: the LFO lands in slot 2.
    SourceChip::handleAssignResult (&lfo.sourceChip, 106); // "Filter cutoff"
    EXPECT_EQ (getChoiceIndex (tree, "mod2Source"), 5);
    EXPECT_EQ (getChoiceIndex (tree, "mod2Dest"), 1);
}

//==============================================================================
TEST_F (SectionCards, FilterCardPaintsOnlyThePanelBelowTheScope)
{
    filter.setSize (568, 492);
    const auto image = paintOnly (filter);

    // The scope's place and the gap under it are left to the scope and the page.
    for (const auto& p : { juce::Point<int> { 100, 100 }, { 300, 255 }, { 300, 263 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    EXPECT_TRUE (pixelIs (image, 300, 380, theme::panel));
    for (const auto& p : { juce::Point<int> { 300, 264 }, { 300, 491 }, { 0, 380 }, { 567, 380 } })
        EXPECT_TRUE (pixelIs (image, p.x, p.y, theme::hairline)) << p.toString();

    // The title in the header's first 60 px; the slope caption, as written, against
    // the right edge of the header row, whatever the model.
    EXPECT_TRUE (showsText (image, { 8, 272, 60, 20 }, "FILTER", FontRole::heading, theme::text, juce::Justification::centredLeft));
    EXPECT_TRUE (showsText (image, { 68, 272, 492, 20 }, "24 dB LP", FontRole::label, theme::text,
                            juce::Justification::centredRight));
    EXPECT_FALSE (showsText (image, { 68, 272, 492, 20 }, "24 DB LP", FontRole::label, theme::text,
                             juce::Justification::centredRight));

    parameter ("filterModel").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (sameImage (paintOnly (filter), image));

    // A card no taller than the scope (and its gap) paints nothing at all.
    for (const int height : { 256, 264 })
    {
        filter.setSize (568, height);
        EXPECT_EQ (inkedPixels (paintOnly (filter)), 0) << height;
    }
}

TEST_F (SectionCards, DriveCardPaintsAnOrangeBarBesideItsTitle)
{
    drive.setSize (568, 68);
    const auto image = paintOnly (drive);

    EXPECT_TRUE (pixelIs (image, 300, 34, theme::panel));
    EXPECT_TRUE (pixelIs (image, 300, 0, theme::hairline));

    // Two pixels wide at x 3 and 4, from 10 px below the top to 10 px above the bottom.
    for (const int y : { 12, 34, 55 })
    {
        EXPECT_TRUE (pixelIs (image, 3, y, theme::driveOrange)) << y;
        EXPECT_TRUE (pixelIs (image, 4, y, theme::driveOrange)) << y;
        EXPECT_TRUE (pixelIs (image, 2, y, theme::panel)) << y;
        EXPECT_TRUE (pixelIs (image, 5, y, theme::panel)) << y;
    }

    for (const int y : { 8, 60 })
        EXPECT_TRUE (pixelIs (image, 4, y, theme::panel)) << y;

    EXPECT_TRUE (showsText (image, { 16, 8, 56, 52 }, "DRIVE", FontRole::heading, theme::textBright,
                            juce::Justification::centredLeft));
}

TEST_F (SectionCards, LfoCardPaintsItsPanelAndTitle)
{
    lfo.setSize (220, 204);
    const auto image = paintOnly (lfo);

    EXPECT_TRUE (pixelIs (image, 110, 100, theme::panel));
    EXPECT_TRUE (pixelIs (image, 110, 203, theme::hairline));
    EXPECT_TRUE (showsText (image, { 8, 8, 204, 16 }, "LFO 1", FontRole::heading, theme::text, juce::Justification::centredLeft));
}

//==============================================================================
namespace
{
// The three cards on a window of their own, as the synth page arranges them.
struct CardsWindow : public juce::Component
{
    CardsWindow (VestrelAudioProcessor& processor, Rect filterBounds, Rect driveBounds, Rect lfoBounds)
        : filter (processor.apvts, processor), drive (processor.apvts), lfo (processor.apvts)
    {
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (filter);
        addAndMakeVisible (drive);
        addAndMakeVisible (lfo);
        filter.setBounds (filterBounds);
        drive.setBounds (driveBounds);
        lfo.setBounds (lfoBounds);
        setBounds (40, 40, juce::jmax (lfoBounds.getRight(), filterBounds.getRight()) + 8, driveBounds.getBottom() + 8);
        addToDesktop (0);
        setVisible (true);
    }

    ~CardsWindow() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    juce::Image picture() { return createComponentSnapshot (getLocalBounds(), true, 2.0f); }

    LookAndFeel lookAndFeel;
    VoiceFilterPanel filter;
    DriveCard drive;
    LfoCard lfo;
};
} // namespace

TEST_F (SectionCards, DefaultEditedAndNarrowCardsReadCleanly)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    {
        CardsWindow window (processor, { 8, 8, 568, 492 }, { 8, 508, 568, 68 }, { 584, 8, 220, 204 });
        settle (300); // the scope draws its preview from the third tick on
        saveSnapshot (window.picture(), "section-cards-default-2x");
    }

    // A sound being edited: filter off on the phase model with the envelope pushing
    // the cutoff, drive folding hard but switched off, the LFO synced on a triangle,
    // and a source dropped on the cutoff chip.
    setRealValue (tree, "osc2Level", -6.0f);
    setRealValue (tree, "osc2Wave", 5.0f);
    setRealValue (tree, "filterEnabled", 0.0f);
    setRealValue (tree, "filterModel", 3.0f);
    setRealValue (tree, "filterCutoff", 1000.0f);
    setRealValue (tree, "filterReso", 0.7f);
    setRealValue (tree, "filterEnvAmount", 24.0f);
    setRealValue (tree, "filterAttack", 0.02f);
    setRealValue (tree, "filterSustain", 0.3f);
    setRealValue (tree, "driveEnabled", 0.0f);
    setRealValue (tree, "driveMode", 2.0f);
    setRealValue (tree, "drive", 12.0f);
    setRealValue (tree, "lfo1Sync", 1.0f);
    setRealValue (tree, "lfo1Shape", 1.0f);
    setRealValue (tree, "lfo1Depth", 0.6f);

    {
        CardsWindow window (processor, { 8, 8, 568, 492 }, { 8, 508, 568, 68 }, { 584, 8, 220, 204 });
        window.filter.cutoffChip.itemDropped ({ "lfo1", nullptr, { 4, 4 } });
        settle (300);
        const auto picture = window.picture();
        saveSnapshot (picture, "section-cards-edited-2x");

        // The source dropped on the cutoff chip shows as a strip in its colour along
        // the chip's bottom edge.
        const auto chip = window.getLocalArea (&window.filter, window.filter.cutoffChip.getBounds());
        const auto strip = (juce::Rectangle<int> (chip.getX() + 4, chip.getBottom() - 2, chip.getWidth() - 8, 2) * 2);
        EXPECT_EQ (hex (strongestInk (picture, strip, theme::surface)), hex (theme::sourceLfo1));
    }

    {
        CardsWindow window (processor, { 8, 8, 350, 492 }, { 8, 508, 300, 68 }, { 366, 8, 160, 204 });
        settle (300);
        saveSnapshot (window.picture(), "section-cards-narrow-2x");

        // Squeezed, every control still shows whole inside its card, none over another.
        for (auto* card : std::initializer_list<juce::Component*> { &window.filter, &window.drive, &window.lfo })
        {
            std::vector<juce::Component*> shown;
            for (auto* child : card->getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty())
                    shown.push_back (child);

            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (card->getLocalBounds().contains (shown[i]->getBounds()))
                    << shown[i]->getTitle() << " " << shown[i]->getBounds().toString() << " outside its card";

                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << shown[i]->getTitle() << " " << shown[i]->getBounds().toString() << " over "
                        << shown[j]->getTitle() << " " << shown[j]->getBounds().toString();
            }
        }
    }
}
