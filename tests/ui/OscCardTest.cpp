#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/RevealInMatrixHook.h"
#include "ui/Theme.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/OscCard.h"
#include "ui/widgets/WaveCell.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
using Rect = juce::Rectangle<int>;

// Stands in for a child's cached image and counts the repaints asked of it, so a
// test can see a change reach a control without putting it on screen.
struct RepaintProbe final : public juce::CachedComponentImage
{
    explicit RepaintProbe (std::atomic<int>& counter) : repaints (counter) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++repaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
    void releaseResources() override {}

    std::atomic<int>& repaints;
};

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

// Every write and gesture the host sees on any parameter, tagged with its ID.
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

std::vector<std::string> oneGestureOn (const juce::String& id)
{
    const auto name = id.toStdString();
    return { "begin " + name, "value " + name, "end " + name };
}

// A press and release in the middle of a button, as the mouse delivers them.
void click (juce::Button& button)
{
    // The button's own handlers are protected; the component's are the same calls.
    juce::Component& target = button;
    const juce::Point<float> centre { button.getWidth() * 0.5f, button.getHeight() * 0.5f };
    target.mouseDown (mouseOn (button, centre, centre, false));
    target.mouseUp (mouseOn (button, centre, centre, false));
}

// The waves whose cells are lit, in order.
std::vector<int> litCells (const OscCard& card)
{
    std::vector<int> lit;

    for (int wave = 0; wave < OscCard::numWaveCells; ++wave)
        if (card.getWaveCell (wave).getToggleState())
            lit.push_back (wave);

    return lit;
}

juce::String waveID (const OscCard& card) { return card.getParameterPrefix() + "Wave"; }

// What the card itself paints, without its children.
juce::Image paintOnly (juce::Component& card)
{
    auto image = blankImage (card.getWidth(), card.getHeight());
    juce::Graphics g (image);
    card.paint (g);
    return image;
}

// True when `area` of the image shows exactly `text` on one line, centred-left, in
// the role's font and colour over the plain panel.
::testing::AssertionResult showsText (const juce::Image& image, Rect area, const juce::String& text, FontRole role,
                                      juce::Colour colour)
{
    auto expected = blankImage (image.getWidth(), image.getHeight());
    {
        juce::Graphics g (expected);
        g.setColour (theme::panel);
        g.fillRect (area);
        g.setColour (colour);
        g.setFont (makeFont (fontSpecFor (role)));
        g.drawText (text, area, juce::Justification::centredLeft, true);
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

struct OscCards : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *tree.getParameter (id); }

    VestrelAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.apvts;
    OscCard osc1 { processor, 1 };
    OscCard osc2 { processor, 2 };
    std::array<OscCard*, 2> cards { &osc1, &osc2 };
};

// The seven chips of a card with their parameters and captions, left to right and
// top to bottom.
struct ChipBinding
{
    ValueChip* chip;
    juce::String id;
    const char* caption;
};

std::vector<ChipBinding> chipsOf (OscCard& card)
{
    const auto& p = card.getParameterPrefix();
    return {
        { &card.getEnvelopeChip (0), p + "DcwAttack", "A" },
        { &card.getEnvelopeChip (1), p + "DcwDecay", "D" },
        { &card.getEnvelopeChip (2), p + "DcwSustain", "S" },
        { &card.getEnvelopeChip (3), p + "DcwRelease", "R" },
        { &card.getColumnChip (OscCard::dcwColumn), p + "DcwDepth", "DCW" },
        { &card.getColumnChip (OscCard::levelColumn), p + "Level", "LVL" },
        { &card.getColumnChip (OscCard::driftColumn), "oscDrift", "DRIFT" },
    };
}
} // namespace

//==============================================================================
TEST_F (OscCards, EachCardHoldsItsChildrenInOrderOnItsOwnOscillator)
{
    for (auto* card : cards)
    {
        SCOPED_TRACE (card->getParameterPrefix());

        std::vector<juce::Component*> children;
        for (int wave = 0; wave < OscCard::numWaveCells; ++wave)
            children.push_back (&card->getWaveCell (wave));
        children.push_back (&card->getEnvelopeRow());
        for (int stage = 0; stage < OscCard::numEnvelopeStages; ++stage)
            children.push_back (&card->getEnvelopeChip (stage));
        for (auto column : { OscCard::dcwColumn, OscCard::levelColumn, OscCard::driftColumn })
            children.push_back (&card->getKnob (column));
        for (auto column : { OscCard::dcwColumn, OscCard::levelColumn, OscCard::driftColumn })
            children.push_back (&card->getColumnChip (column));

        ASSERT_EQ (card->getNumChildComponents(), static_cast<int> (children.size()));
        for (size_t i = 0; i < children.size(); ++i)
        {
            EXPECT_EQ (card->getChildComponent (static_cast<int> (i)), children[i]) << "child " << i;
            EXPECT_TRUE (children[i]->isVisible()) << "child " << i;
        }

        for (const auto& c : chipsOf (*card))
        {
            SCOPED_TRACE (c.id);
            EXPECT_EQ (c.chip->getParameter(), tree.getParameter (c.id));
            EXPECT_EQ (c.chip->getTitle(), c.caption);
        }

        const struct
        {
            OscCard::Column column;
            const char* label;
            int sizeClass;
            bool bipolar;
            double minimum, maximum;
        } knobs[] = {
            { OscCard::dcwColumn, "DCW", KnobWidget::compact, false, 0.0, 1.0 },
            { OscCard::levelColumn, "LEVEL", KnobWidget::large, false, -60.0, 6.0 },
            { OscCard::driftColumn, "DRIFT", KnobWidget::compact, false, 0.0, 1.0 },
        };

        for (const auto& k : knobs)
        {
            SCOPED_TRACE (k.label);
            auto& knob = card->getKnob (k.column);
            EXPECT_EQ (knob.getLabel(), k.label);
            EXPECT_EQ (knob.getSizeClass(), k.sizeClass);
            EXPECT_EQ (knob.isBipolar(), k.bipolar);
            // The attachment gave the knob its parameter's range.
            EXPECT_EQ (knob.getMinimum(), k.minimum);
            EXPECT_EQ (knob.getMaximum(), k.maximum);
        }

        // One selector per card: the cells share a group no cell of the other card is in.
        const auto group = card->getWaveCell (0).getRadioGroupId();
        EXPECT_NE (group, 0);
        for (int wave = 0; wave < OscCard::numWaveCells; ++wave)
        {
            EXPECT_EQ (card->getWaveCell (wave).getWave(), wave);
            EXPECT_EQ (card->getWaveCell (wave).getRadioGroupId(), group);
            EXPECT_TRUE (card->getWaveCell (wave).getClickingTogglesState());
        }
    }

    EXPECT_NE (osc1.getWaveCell (0).getRadioGroupId(), osc2.getWaveCell (0).getRadioGroupId());
    // The defaults are both saws.
    EXPECT_EQ (litCells (osc1), std::vector<int> { 0 });
    EXPECT_EQ (litCells (osc2), std::vector<int> { 0 });
}

//==============================================================================
// Bounds of every child of a card of the given size.
struct CardLayout
{
    int width, height;
    std::array<Rect, 8> cells;
    Rect envelope;
    std::array<Rect, 4> envelopeChips;
    std::array<Rect, 3> knobs, columnChips;
};

TEST_F (OscCards, LaysOutRowsFromTheTopAndThreeKnobColumns)
{
    const CardLayout cases[] = {
        // The synth page's size.
        { 280, 200,
          { Rect { 8, 28, 29, 28 }, { 41, 28, 29, 28 }, { 74, 28, 29, 28 }, { 107, 28, 29, 28 }, { 140, 28, 29, 28 },
            { 173, 28, 29, 28 }, { 206, 28, 29, 28 }, { 239, 28, 33, 28 } },
          { 8, 60, 264, 28 },
          { Rect { 8, 92, 63, 20 }, { 75, 92, 63, 20 }, { 142, 92, 63, 20 }, { 209, 92, 63, 20 } },
          { Rect { 23, 116, 52, 52 }, { 113, 116, 52, 52 }, { 204, 116, 52, 52 } },
          { Rect { 8, 172, 82, 20 }, { 98, 172, 82, 20 }, { 188, 172, 84, 20 } } },
        // Taller: the rows keep their heights and the rest stays empty.
        { 280, 300,
          { Rect { 8, 28, 29, 28 }, { 41, 28, 29, 28 }, { 74, 28, 29, 28 }, { 107, 28, 29, 28 }, { 140, 28, 29, 28 },
            { 173, 28, 29, 28 }, { 206, 28, 29, 28 }, { 239, 28, 33, 28 } },
          { 8, 60, 264, 28 },
          { Rect { 8, 92, 63, 20 }, { 75, 92, 63, 20 }, { 142, 92, 63, 20 }, { 209, 92, 63, 20 } },
          { Rect { 23, 116, 52, 52 }, { 113, 116, 52, 52 }, { 204, 116, 52, 52 } },
          { Rect { 8, 172, 82, 20 }, { 98, 172, 82, 20 }, { 188, 172, 84, 20 } } },
        // Narrow: the columns are narrower than a dial, so the dials shrink to the
        // column width and sit centred in the height left above the chips.
        { 150, 200,
          { Rect { 8, 28, 13, 28 }, { 25, 28, 13, 28 }, { 42, 28, 13, 28 }, { 59, 28, 13, 28 }, { 76, 28, 13, 28 },
            { 93, 28, 13, 28 }, { 110, 28, 13, 28 }, { 127, 28, 15, 28 } },
          { 8, 60, 134, 28 },
          { Rect { 8, 92, 30, 20 }, { 42, 92, 30, 20 }, { 76, 92, 30, 20 }, { 110, 92, 32, 20 } },
          { Rect { 8, 122, 39, 39 }, { 55, 122, 39, 39 }, { 102, 122, 40, 40 } },
          { Rect { 8, 172, 39, 20 }, { 55, 172, 39, 20 }, { 102, 172, 40, 20 } } },
        // Short: the column area gets 26 px, the chips keep 20 and the dials the rest.
        { 200, 150,
          { Rect { 8, 28, 19, 28 }, { 31, 28, 19, 28 }, { 54, 28, 19, 28 }, { 77, 28, 19, 28 }, { 100, 28, 19, 28 },
            { 123, 28, 19, 28 }, { 146, 28, 19, 28 }, { 169, 28, 23, 28 } },
          { 8, 60, 184, 28 },
          { Rect { 8, 92, 43, 20 }, { 55, 92, 43, 20 }, { 102, 92, 43, 20 }, { 149, 92, 43, 20 } },
          { Rect { 35, 116, 2, 2 }, { 99, 116, 2, 2 }, { 163, 116, 2, 2 } },
          { Rect { 8, 122, 56, 20 }, { 72, 122, 56, 20 }, { 136, 122, 56, 20 } } },
    };

    for (auto* card : cards)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (card->getParameterPrefix() + " at " + juce::String (c.width) + " x " + juce::String (c.height));
            card->setSize (c.width, c.height);

            for (int wave = 0; wave < OscCard::numWaveCells; ++wave)
                EXPECT_EQ (card->getWaveCell (wave).getBounds(), c.cells[(size_t) wave]) << "cell " << wave;

            EXPECT_EQ (card->getEnvelopeRow().getBounds(), c.envelope);

            for (int stage = 0; stage < OscCard::numEnvelopeStages; ++stage)
                EXPECT_EQ (card->getEnvelopeChip (stage).getBounds(), c.envelopeChips[(size_t) stage]) << "chip " << stage;

            for (auto column : { OscCard::dcwColumn, OscCard::levelColumn, OscCard::driftColumn })
            {
                EXPECT_EQ (card->getKnob (column).getBounds(), c.knobs[(size_t) column]) << "column " << column;
                EXPECT_EQ (card->getColumnChip (column).getBounds(), c.columnChips[(size_t) column]) << "column " << column;
            }
        }
    }

    // However small the card, nothing lands outside its content or gets a negative size.
    for (const auto& size : { juce::Point<int> { 20, 20 }, { 40, 120 }, { 0, 0 }, { 60, 400 } })
    {
        SCOPED_TRACE (size.toString());
        osc1.setSize (size.x, size.y);
        const auto content = osc1.getLocalBounds().reduced (8);

        for (auto* child : osc1.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
            EXPECT_TRUE (content.contains (child->getBounds()) || child->getBounds().isEmpty()) << child->getBounds().toString();
            EXPECT_GE (child->getX(), 8);
            EXPECT_GE (child->getY(), 8);
        }
    }
}

//==============================================================================
TEST_F (OscCards, ACellLightsAloneAndSelectsItsWaveInOneGesture)
{
    for (auto* card : cards)
    {
        auto* other = card == &osc1 ? &osc2 : &osc1;
        card->setSize (280, 200);

        // From the last wave down, so every click moves the waveform.
        for (int wave = OscCard::numWaveCells - 1; wave >= 0; --wave)
        {
            SCOPED_TRACE (card->getParameterPrefix() + " cell " + juce::String (wave));
            const auto otherWave = getChoiceIndex (tree, waveID (*other));
            const auto otherLit = litCells (*other);

            {
                HostRecord host (processor);
                click (card->getWaveCell (wave));
                EXPECT_EQ (host.events, oneGestureOn (waveID (*card)));
            }

            EXPECT_EQ (getChoiceIndex (tree, waveID (*card)), wave);
            EXPECT_EQ (litCells (*card), std::vector<int> { wave });

            // The card's own update after the change agrees with what the click lit.
            dispatchUntil ([] { return false; }, 20);
            EXPECT_EQ (litCells (*card), std::vector<int> { wave });

            // A second click on the lit cell keeps it lit and tells the host nothing.
            {
                HostRecord host (processor);
                click (card->getWaveCell (wave));
                EXPECT_TRUE (host.events.empty());
            }

            EXPECT_EQ (litCells (*card), std::vector<int> { wave });
            EXPECT_EQ (getChoiceIndex (tree, waveID (*other)), otherWave);
            EXPECT_EQ (litCells (*other), otherLit);
        }
    }
}

TEST_F (OscCards, AClickWhileAHostChangeIsOnItsWayWritesOnlyTheClickedWave)
{
    click (osc1.getWaveCell (1));
    ASSERT_EQ (litCells (osc1), std::vector<int> { 1 });

    // The host moves the waveform; the cells hear of it only once the message loop
    // turns, so cell 1 is still lit when the user clicks cell 5. Switching cell 1 off
    // must not write its wave back.
    parameter ("osc1Wave").setValueNotifyingHost (3.0f / 8.0f);
    ASSERT_EQ (litCells (osc1), std::vector<int> { 1 });

    HostRecord host (processor);
    click (osc1.getWaveCell (5));
    EXPECT_EQ (host.events, oneGestureOn ("osc1Wave"));
    EXPECT_EQ (getChoiceIndex (tree, "osc1Wave"), 5);

    dispatchUntil ([] { return false; }, 20);
    EXPECT_EQ (litCells (osc1), std::vector<int> { 5 });
}

TEST_F (OscCards, CellsFollowTheHostAndLightNoneForPwm)
{
    // Oscillator 2 has its own waveform: none of oscillator 1's changes reach it.
    click (osc2.getWaveCell (6));
    std::vector<std::unique_ptr<ScopedProbe>> osc2Probes;
    for (int wave = 0; wave < OscCard::numWaveCells; ++wave)
        osc2Probes.push_back (std::make_unique<ScopedProbe> (osc2.getWaveCell (wave)));

    const struct
    {
        int wave;
        std::vector<int> lit;
    } changes[] = {
        { 3, { 3 } }, { 7, { 7 } }, { 8, {} }, { 0, { 0 } }, { 8, {} },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.wave);
        setFromHost (parameter ("osc1Wave"), static_cast<float> (c.wave) / 8.0f); // from the host's own thread
        EXPECT_TRUE (dispatchUntil ([&] { return litCells (osc1) == c.lit; }));
    }

    EXPECT_EQ (litCells (osc2), std::vector<int> { 6 });
    for (const auto& probe : osc2Probes)
        EXPECT_EQ (probe->repaints, 0);

    // With "pwm" chosen, any cell still selects its wave.
    HostRecord host (processor);
    click (osc1.getWaveCell (2));
    EXPECT_EQ (host.events, oneGestureOn ("osc1Wave"));
    EXPECT_EQ (getChoiceIndex (tree, "osc1Wave"), 2);
    EXPECT_EQ (litCells (osc1), std::vector<int> { 2 });
}

TEST_F (OscCards, ACardBuiltOverPwmLightsNoCell)
{
    setRealValue (tree, "osc2Wave", 8.0f);
    OscCard card (processor, 2);
    EXPECT_TRUE (litCells (card).empty());
}

TEST_F (OscCards, ACardGoneBeforeItsUpdateArrivesIsSafe)
{
    {
        OscCard doomed (processor, 1);
        setFromHost (parameter ("osc1Wave"), 0.5f);
        setFromHost (parameter ("osc1Level"), 0.5f);
    }

    setFromHost (parameter ("osc1Wave"), 0.25f);
    dispatchUntil ([] { return false; }, 100);
    EXPECT_EQ (getChoiceIndex (tree, "osc1Wave"), 2);
    EXPECT_EQ (litCells (osc1), std::vector<int> { 2 });
}

//==============================================================================
TEST_F (OscCards, KnobDragsEditTheirOwnParameterAndDriftIsSharedByBothCards)
{
    for (auto* card : cards)
        card->setSize (280, 200);

    const struct
    {
        OscCard* card;
        OscCard::Column column;
        juce::String id;
        float dragUp; // pixels; 250 sweep the whole range
        float expected;
    } cases[] = {
        { &osc1, OscCard::dcwColumn, "osc1DcwDepth", 125.0f, 0.5f },
        { &osc1, OscCard::levelColumn, "osc1Level", -125.0f, -33.0f },
        { &osc1, OscCard::driftColumn, "oscDrift", 100.0f, 0.4f },
        { &osc2, OscCard::dcwColumn, "osc2DcwDepth", 50.0f, 0.2f },
        { &osc2, OscCard::levelColumn, "osc2Level", 125.0f, -27.0f },
        { &osc2, OscCard::driftColumn, "oscDrift", 50.0f, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = c.card->getKnob (c.column);
        auto& chip = c.card->getColumnChip (c.column);
        ScopedProbe chipRepaints (chip);

        const juce::Point<float> centre { knob.getWidth() * 0.5f, knob.getHeight() * 0.5f };
        const auto end = centre.translated (0.0f, -c.dragUp);
        {
            HostRecord host (processor);
            knob.mouseDown (mouseOn (knob, centre, centre, false));
            knob.mouseDrag (mouseOn (knob, end, centre, true));
            knob.mouseUp (mouseOn (knob, end, centre, true));
            EXPECT_EQ (host.events, oneGestureOn (c.id));
        }

        EXPECT_NEAR (getRealValue (tree, c.id), c.expected, 1.0e-4f);
        // The chip under the knob shows the same parameter, and hears the change.
        EXPECT_EQ (chip.getParameterID(), c.id);
        EXPECT_TRUE (dispatchUntil ([&] { return chipRepaints.repaints > 0; }));
    }

    // Both DRIFT knobs and chips show the drift the second card left.
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (osc1.getKnob (OscCard::driftColumn).getValue() - 0.6) < 1.0e-4; }));
    EXPECT_NEAR (osc2.getKnob (OscCard::driftColumn).getValue(), 0.6, 1.0e-4);
    EXPECT_EQ (osc1.getColumnChip (OscCard::driftColumn).getValueText(), osc2.getColumnChip (OscCard::driftColumn).getValueText());

    // The knobs follow the host too.
    setFromHost (parameter ("osc2DcwDepth"), 0.75f);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (osc2.getKnob (OscCard::dcwColumn).getValue() - 0.75) < 1.0e-4; }));
    EXPECT_NEAR (osc1.getKnob (OscCard::dcwColumn).getValue(), 0.5, 1.0e-4);
}

TEST_F (OscCards, EveryChipEditsItsOwnParameterInOneGesture)
{
    for (auto* card : cards)
    {
        card->setSize (280, 200);
        card->setVisible (true);

        for (const auto& c : chipsOf (*card))
        {
            SCOPED_TRACE (c.id);
            // A press in the middle of the chip's place on the card lands on that chip.
            ASSERT_EQ (card->getComponentAt (c.chip->getBounds().getCentre()), c.chip);

            const auto before = c.chip->getValueText();
            HostRecord host (processor);
            ASSERT_TRUE (c.chip->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
            EXPECT_EQ (host.events, oneGestureOn (c.id));
            EXPECT_NE (c.chip->getValueText(), before);
        }
    }
}

TEST_F (OscCards, EachEnvelopeRowDrawsItsOwnOscillatorsDcwEnvelope)
{
    // Four different knob positions per oscillator, so a row reading any stage from
    // the wrong parameter draws another shape.
    const float positions[2][4] = { { 0.9f, 0.1f, 0.3f, 0.6f }, { 0.2f, 0.7f, 0.95f, 0.05f } };
    const char* const stages[] = { "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease" };

    std::vector<std::unique_ptr<AdsrRow>> references;

    for (int osc = 0; osc < 2; ++osc)
    {
        const juce::String prefix = "osc" + juce::String (osc + 1);

        for (int stage = 0; stage < 4; ++stage)
            setFromHost (parameter (prefix + stages[stage]), positions[osc][stage]);

        references.push_back (std::make_unique<AdsrRow> (tree, prefix + stages[0], prefix + stages[1], prefix + stages[2],
                                                         prefix + stages[3]));
    }

    auto picture = [] (AdsrRow& row)
    {
        row.timerCallback();
        return row.createComponentSnapshot (row.getLocalBounds(), true, 2.0f);
    };

    for (int osc = 0; osc < 2; ++osc)
    {
        SCOPED_TRACE (osc + 1);
        auto& card = *cards[(size_t) osc];
        card.setSize (280, 200);

        for (auto& reference : references)
            reference->setSize (264, 28);

        const auto shown = picture (card.getEnvelopeRow());
        EXPECT_TRUE (sameImage (shown, picture (*references[(size_t) osc])));
        EXPECT_FALSE (sameImage (shown, picture (*references[(size_t) (1 - osc)])));
    }
}

//==============================================================================
TEST_F (OscCards, KnobsAreWiredToTheirMatrixDestinations)
{
    const struct
    {
        OscCard* card;
        OscCard::Column column;
        const char* id;
        int dest;
    } cases[] = {
        { &osc1, OscCard::dcwColumn, "osc1DcwDepth", 4 },  { &osc1, OscCard::levelColumn, "osc1Level", 8 },
        { &osc1, OscCard::driftColumn, "oscDrift", 16 },   { &osc2, OscCard::dcwColumn, "osc2DcwDepth", 5 },
        { &osc2, OscCard::levelColumn, "osc2Level", 9 },   { &osc2, OscCard::driftColumn, "oscDrift", 16 },
    };

    // The cards as the editor holds them.
    RecordingRevealer editor;
    editor.addChildComponent (osc1);
    editor.addChildComponent (osc2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = c.card->getKnob (c.column);
        ASSERT_TRUE (knob.isModulatable());
        ASSERT_EQ (matrix::slotForDestination (processor, c.dest), 0);
        EXPECT_FALSE (knob.isModulated());

        // A dropped LFO is routed to the knob's destination, and the ring shows.
        knob.itemDropped ({ "lfo1", nullptr, { 4, 4 } });
        const auto slot = matrix::slotForDestination (processor, c.dest);
        ASSERT_GT (slot, 0);
        EXPECT_EQ (getChoiceIndex (tree, "mod" + juce::String (slot) + "Source"), 5);
        EXPECT_TRUE (knob.isModulated());
        matrix::clearDestination (processor, c.dest);

        knob.handleMenuResult (KnobWidget::revealInMatrix);
        ASSERT_FALSE (editor.revealed.empty());
        EXPECT_EQ (editor.revealed.back(), c.dest);

        // MIDI learn waits for the knob's own parameter, until cancelled.
        knob.handleMenuResult (KnobWidget::midiLearn);
        EXPECT_TRUE (processor.isLearningParameter (c.id));
        knob.handleMenuResult (KnobWidget::midiLearn);
        EXPECT_FALSE (processor.isLearningParameter (c.id));
    }

    editor.removeAllChildren();
}

//==============================================================================
TEST_F (OscCards, PaintsItsPanelAndTitle)
{
    for (auto* card : cards)
    {
        SCOPED_TRACE (card->getOscillatorIndex());
        card->setSize (280, 200);
        const auto image = paintOnly (*card);

        EXPECT_TRUE (pixelIs (image, 140, 150, theme::panel));
        EXPECT_TRUE (pixelIs (image, 140, 199, theme::hairline));
        EXPECT_TRUE (showsText (image, { 8, 8, 264, 16 }, "OSC " + juce::String (card->getOscillatorIndex()), FontRole::heading,
                                theme::text));
    }

    // A card lower than its title still keeps the title inside its content.
    osc2.setSize (280, 26);
    EXPECT_TRUE (showsText (paintOnly (osc2), { 8, 8, 264, 10 }, "OSC 2", FontRole::heading, theme::text));
}

TEST_F (OscCards, KnobsDrawTheirDialAloneForTheChipsCarryCaptionAndValue)
{
    osc1.setSize (280, 200);

    for (auto column : { OscCard::dcwColumn, OscCard::levelColumn, OscCard::driftColumn })
    {
        SCOPED_TRACE (column);
        // Given the room a knob's caption and value would take, it leaves it empty.
        auto& knob = osc1.getKnob (column);
        knob.setSize (52, 85);
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
        EXPECT_GT (inkedPixels (image.getClippedImage ({ 0, 0, 52, 52 })), 0);
        EXPECT_EQ (inkedPixels (image.getClippedImage ({ 0, 52, 52, 33 })), 0);
    }
}

TEST_F (OscCards, DriftArcGrowsFromTheStartOfTheDial)
{
    osc1.setSize (280, 200);
    auto& knob = osc1.getKnob (OscCard::driftColumn);

    // Lime on the track at an angle (clockwise from 12 o'clock) of the 52 px dial,
    // whose track has a radius of 20 px.
    auto arcAt = [&] (const juce::Image& image, float angle)
    {
        const auto p = juce::Point<float> (26.0f, 26.0f).getPointOnCircumference (20.0f, angle) * checkScale;
        return limeInk (image.getPixelAt ((int) p.x, (int) p.y)) > 100;
    };
    auto picture = [&] { return knob.createComponentSnapshot (knob.getLocalBounds(), true, checkScale); };
    constexpr float pi = juce::MathConstants<float>::pi;

    // No drift: no arc at all.
    EXPECT_TRUE (noTrace (picture()));

    // 30 %: from the start of the dial (seven o'clock) for 30 % of its sweep, and not
    // beyond, nor back from the top.
    setRealValue (tree, "oscDrift", 0.3f);
    ASSERT_NEAR (knob.getValue(), 0.3, 1.0e-6);
    const auto image = picture();
    EXPECT_TRUE (arcAt (image, 1.25f * pi + 0.2f * 1.5f * pi));
    EXPECT_FALSE (arcAt (image, 1.25f * pi + 0.45f * 1.5f * pi));
    EXPECT_FALSE (arcAt (image, 1.95f * pi));
}

//==============================================================================
TEST (WaveCells, DescriptionsAreTheirTooltips)
{
    const char* const expected[] = {
        "Sawtooth \xe2\x80\x94 bright, classic",
        "Square \xe2\x80\x94 hollow, woody",
        "Pulse \xe2\x80\x94 narrow, nasal",
        "Short pulse \xe2\x80\x94 thin, buzzy",
        "Half sine \xe2\x80\x94 soft, dark",
        "Resonant saw \xe2\x80\x94 vocal, formant-y",
        "Resonant triangle \xe2\x80\x94 chimey, glassy",
        "Resonant trapezoid \xe2\x80\x94 hollow formant",
        "Pulse-width modulation \xe2\x80\x94 band-limited rect, duty via PW knob",
    };

    for (int wave = 0; wave < 9; ++wave)
    {
        SCOPED_TRACE (wave);
        EXPECT_STREQ (waveDescription (wave), expected[wave]);

        WaveCell cell (wave);
        EXPECT_EQ (cell.getTooltip(), juce::String::fromUTF8 (expected[wave]));
        EXPECT_EQ (cell.getBounds(), Rect (0, 0, 36, 28));
        EXPECT_TRUE (cell.getWantsKeyboardFocus());
    }

    for (const int outside : { -1, 9, 100 })
        EXPECT_STREQ (waveDescription (outside), "");
}

namespace
{
// Points of a glyph in its 28 × 9 design box where the line passes, and where it
// must not: enough to tell every glyph from the other eight.
struct GlyphCase
{
    int wave;
    std::vector<juce::Point<float>> on, off;
};

const GlyphCase glyphCases[] = {
    { 0, { { 14, 4.5f }, { 28, 2 }, { 28, 8.5f } }, { { 7, 0.5f }, { 20, 8.5f } } },
    { 1, { { 7, 0.5f }, { 14, 4.5f }, { 21, 8.5f } }, { { 21, 0.5f }, { 7, 8.5f }, { 10, 4.5f } } },
    { 2, { { 3, 8.5f }, { 7, 4.5f }, { 10, 0.5f }, { 14, 4.5f }, { 21, 8.5f } }, { { 10, 8.5f }, { 21, 0.5f } } },
    { 3, { { 2, 8.5f }, { 7, 0.5f }, { 14, 8.5f }, { 21, 0.5f }, { 26, 8.5f } }, { { 7, 8.5f }, { 14, 0.5f }, { 21, 8.5f } } },
    { 4, { { 2, 8.5f }, { 8.25f, 4.5f }, { 14, 0.5f }, { 26, 8.5f } }, { { 2, 0.5f }, { 14, 8.5f }, { 26, 0.5f } } },
    { 5, { { 14, 4.5f }, { 2, 1.0f + 9.0f / 14.0f } }, { { 28, 2 }, { 2, 7 } } },
    { 6, { { 14, 0.5f }, { 7, 4.5f }, { 2, 7.0f + 5.0f / 14.0f } }, { { 2, 0.5f }, { 26, 0.5f }, { 14, 8.5f } } },
    { 7, { { 14, 0.5f }, { 4, 4.5f }, { 12, 1.5f } }, { { 14, 8.5f }, { 2, 0.5f } } },
    { 8, { { 5, 0.5f }, { 10, 4.5f }, { 20, 8.5f } }, { { 20, 0.5f }, { 5, 8.5f }, { 14, 4.5f } } },
};

// Where a point of the design box lands in a 36 × 28 cell: the box scaled by 32 / 28
// to fill the width inside the 2 px margins, and centred in the height.
juce::Point<float> inCell (juce::Point<float> design)
{
    constexpr float scale = 32.0f / 28.0f;
    return { 2.0f + design.x * scale, 14.0f - 4.5f * scale + design.y * scale };
}

// A pixel this close to the glyph colour is at least two thirds covered by the line.
constexpr int mostlyInked = 60;

juce::Image zoomed (WaveCell& cell) { return cell.createComponentSnapshot (cell.getLocalBounds(), true, checkScale); }
} // namespace

TEST (WaveCells, EachCellDrawsItsWavesGlyphScaledToTheCellAndCentred)
{
    for (const auto& c : glyphCases)
    {
        SCOPED_TRACE (c.wave);
        WaveCell cell (c.wave);
        const auto image = zoomed (cell);

        for (auto p : c.on)
            EXPECT_TRUE (onTrace (image, inCell (p), { theme::text })) << p.toString();

        for (auto p : c.off)
        {
            const auto at = inCell (p) * checkScale;
            const auto seen = image.getPixelAt ((int) at.x, (int) at.y);
            EXPECT_GT (channelDistance (seen, theme::text), 80) << p.toString() << " shows " << hex (seen);
        }

        // The glyph spans the width inside the margins (plus half the stroke, the
        // caps being round), and no more.
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (channelDistance (image.getPixelAt (x, y), theme::text) <= mostlyInked)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        EXPECT_NEAR (left, 1.5f * checkScale, 1.0f);
        EXPECT_NEAR (right + 1, 34.5f * checkScale, 1.0f);
    }

    // Outside 1..8 the glyph is the saw's.
    for (const int outside : { -1, 9 })
        EXPECT_EQ (&drawWaveGlyph (outside), &drawWaveGlyph (0));
}

TEST (WaveCells, GlyphColourShowsTheCellsState)
{
    // A point on the square's top line: four zoomed pixels of solid stroke.
    const auto at = inCell ({ 7, 0.5f }) * checkScale;

    auto glyphColour = [&] (WaveCell& cell, bool hovered)
    {
        auto image = blankImage (36 * (int) checkScale, 28 * (int) checkScale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (checkScale));
        cell.paintButton (g, hovered, false);
        return image.getPixelAt ((int) at.x, (int) at.y);
    };

    WaveCell cell (1);
    EXPECT_EQ (hex (glyphColour (cell, false)), hex (theme::text));
    EXPECT_EQ (hex (glyphColour (cell, true)), hex (theme::textBright));
    cell.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (hex (glyphColour (cell, false)), hex (theme::textBright));

    // Disabled, by itself or with its card, a cell mutes its glyph, lit or not.
    cell.setEnabled (false);
    EXPECT_EQ (hex (glyphColour (cell, true)), hex (theme::textMuted));

    juce::Component card;
    WaveCell onCard (1);
    card.addAndMakeVisible (onCard);
    card.setEnabled (false);
    EXPECT_EQ (hex (glyphColour (onCard, false)), hex (theme::textMuted));
}

//==============================================================================
namespace
{
// Both cards on a window of their own, side by side as the synth page sets them.
struct CardsWindow : public juce::Component
{
    CardsWindow (VestrelAudioProcessor& processor, int width, int height) : osc1 (processor, 1), osc2 (processor, 2)
    {
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (osc1);
        addAndMakeVisible (osc2);
        osc1.setBounds (8, 8, width, height);
        osc2.setBounds (16 + width, 8, width, height);
        setBounds (40, 40, 24 + 2 * width, 16 + height);
        addToDesktop (0);
        setVisible (true);
    }

    ~CardsWindow() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    juce::Image picture() { return createComponentSnapshot (getLocalBounds(), true, 2.0f); }

    LookAndFeel lookAndFeel;
    OscCard osc1, osc2;
};
} // namespace

TEST_F (OscCards, SnapshotsOfBothCards)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    {
        CardsWindow window (processor, 280, 200);
        settle (200);
        saveSnapshot (window.picture(), "osc-cards-default-2x");
    }

    // A sound being edited: oscillator 1 on the resonant saw with DCW, its level
    // modulated by the LFO; oscillator 2 on "pwm" (no cell lit) at -6 dB, a slow DCW
    // envelope; some drift.
    setRealValue (tree, "osc1Wave", 5.0f);
    setRealValue (tree, "osc1DcwDepth", 0.65f);
    setRealValue (tree, "osc1DcwAttack", 0.02f);
    setRealValue (tree, "osc1DcwSustain", 0.4f);
    setRealValue (tree, "osc2Wave", 8.0f);
    setRealValue (tree, "osc2Level", -6.0f);
    setRealValue (tree, "osc2DcwAttack", 1.5f);
    setRealValue (tree, "osc2DcwRelease", 2.0f);
    setRealValue (tree, "oscDrift", 0.3f);
    matrix::assignSource (processor, 5, 8);

    {
        CardsWindow window (processor, 280, 200);
        settle (200);
        const auto edited = window.picture();
        saveSnapshot (edited, "osc-cards-edited-2x");

        // Oscillator 1 lights the resonant saw's cell, oscillator 2 none.
        EXPECT_EQ (litCells (window.osc1), std::vector<int> { 5 });
        EXPECT_TRUE (litCells (window.osc2).empty());
        EXPECT_TRUE (window.osc1.getKnob (OscCard::levelColumn).isModulated());
    }

    {
        CardsWindow window (processor, 200, 150);
        settle (200);
        saveSnapshot (window.picture(), "osc-cards-small-2x");
    }

    // Every glyph, unlit and lit, at four times the cell's size.
    juce::Image sheet (juce::Image::ARGB, 9 * 40 * 4 + 16, 2 * 32 * 4 + 16, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (theme::panel);

        for (int wave = 0; wave < 9; ++wave)
            for (int lit = 0; lit < 2; ++lit)
            {
                WaveCell cell (wave);
                cell.setToggleState (lit == 1, juce::dontSendNotification);
                g.drawImageAt (zoomed (cell), 8 + wave * 160, 8 + lit * 128);
            }
    }
    saveSnapshot (sheet, "wave-cells-4x");
}
