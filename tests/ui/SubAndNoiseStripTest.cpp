#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/StripTestSupport.h"
#include "ui/Theme.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/NoiseStrip.h"
#include "ui/widgets/SubStrip.h"
#include "ui/widgets/ValueChip.h"

#include <memory>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
const juce::String minus = juce::String::charToString (0x2212);

struct Strips : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    void setReal (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    float real (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    VestrelAudioProcessor processor;
};

// Rows (in the component's pixels) of an area that hold ink of `colour` against
// the panel: where a glyph was drawn.
juce::Range<float> inkRows (const juce::Image& zoomed, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto pixels = (area * zoom).toNearestInt();
    int first = -1, last = -1;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (channelDistance (zoomed.getPixelAt (x, y), colour) <= 12)
            {
                first = first < 0 ? y : first;
                last = y;
            }

    return first < 0 ? juce::Range<float>() : juce::Range<float> (first / zoom, (last + 1) / zoom);
}

// The bounds (in the component's pixels) of the text drawn in an area; empty when
// there is none.
juce::Rectangle<float> textBounds (juce::Component& c, juce::Rectangle<float> area)
{
    const auto shown = renderOnPage (c);
    const auto blanked = renderOnPage (c, zoom, Text::blanked);
    const auto pixels = (area * zoom).toNearestInt();
    juce::Rectangle<int> ink;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (channelDistance (shown.getPixelAt (x, y), blanked.getPixelAt (x, y)) > 40)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink.toFloat() / zoom;
}

// The routing fill's extent along a row clear of the captions.
juce::Range<float> routingFill (NoiseStrip::RoutingBar& bar) { return spanOf (renderOnPage (bar), 3.5f, theme::accent); }
} // namespace

//==============================================================================
TEST_F (Strips, SubStripAtThePagesSize)
{
    SubStrip strip (processor.apvts);
    strip.setSize (280, 52);

    // The chip is wide enough for "LVL" beside the widest level, -1xx.x dB, so a
    // level moved after the layout never pushes the caption out.
    auto& knob = strip.getLevelKnob();
    auto& chip = strip.getLevelChip();
    EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (191, 16, 81, 20));
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (143, 6, 40, 40));

    EXPECT_EQ (knob.getSizeClass(), KnobWidget::compact);
    EXPECT_FALSE (knob.isBipolar());
    EXPECT_FALSE (knob.isModulated());
    EXPECT_FALSE (knob.isModulatable());
    EXPECT_EQ (knob.getLabel(), "LEVEL");
    EXPECT_EQ (chip.getParameterID(), "subLevel");
    EXPECT_EQ (chip.getTitle(), "LVL");
    // The default, -90 dB, still sounds: the sub is silent only from -110 dB down.
    EXPECT_EQ (chip.getValueText(), minus + "90.0 dB");

    // Wider, the chip and the knob keep to the right end.
    strip.setSize (400, 60);
    EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (311, 20, 81, 20));
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (263, 10, 40, 40));
}

TEST_F (Strips, TheSubLevelKeepsItsCaptionAtEveryLevel)
{
    // Laid out at the default level, then moved to each end and to the widest text.
    SubStrip strip (processor.apvts);
    strip.setSize (280, 52);
    const auto chip = strip.getLevelChip().getBounds().toFloat();
    const juce::Rectangle<float> caption { chip.getX() + 4.0f, chip.getY(),
                                           static_cast<float> (textWidthForRole (FontRole::label, "LVL")), chip.getHeight() };

    // "LVL" in the caption colour on the chip, as it reads at -90 dB.
    const auto atDefault = legibleTextIn (strip, caption, theme::text);
    ASSERT_GT (atDefault, 100);

    for (const auto level : { -100.0f, -109.9f, -120.0f, 0.0f })
    {
        SCOPED_TRACE (level);
        setReal ("subLevel", level);
        EXPECT_GE (legibleTextIn (strip, caption, theme::text), 0.8 * atDefault);

        if (level == -100.0f)
            saveSnapshot (renderOnPage (strip), "sub-strip-at-minus-100-db-4x");
    }
}

TEST_F (Strips, SubStripDrawsItsPanelAndTwoLineTitle)
{
    SubStrip strip (processor.apvts);
    strip.setSize (280, 52);
    const auto image = renderOnPage (strip);

    EXPECT_TRUE (colourAt (image, 100.0f, 26.0f, theme::panel)); // between the title and the knob
    EXPECT_TRUE (colourAt (image, 0.1f, 26.0f, theme::hairline));
    EXPECT_TRUE (colourAt (image, 100.0f, 51.9f, theme::hairline));

    // "SUB" in the upper half, "−1 OCT" in the lower, both in the caption colour.
    const auto upper = inkRows (image, { 8, 0, 70, 26 }, theme::text);
    const auto lower = inkRows (image, { 8, 26, 70, 26 }, theme::text);
    ASSERT_FALSE (upper.isEmpty());
    ASSERT_FALSE (lower.isEmpty());
    EXPECT_GT (upper.getStart(), 6.0f);
    EXPECT_LT (upper.getEnd(), 20.0f);
    EXPECT_GT (lower.getStart(), 32.0f);
    EXPECT_LT (lower.getEnd(), 46.0f);

    // The line starts with the minus sign: a thin level stroke, not the tall "1"
    // that would come first if the face lacked the glyph.
    const auto firstGlyph = inkRows (image, { 8, 26, 5.5f, 26 }, theme::text);
    ASSERT_FALSE (firstGlyph.isEmpty());
    EXPECT_LE (firstGlyph.getLength(), 1.5f);
    EXPECT_GT (firstGlyph.getStart(), lower.getStart() + 1.0f);
}

TEST_F (Strips, BothLevelControlsEditTheirLevelAndFollowTheHost)
{
    SubStrip sub (processor.apvts);
    NoiseStrip noise (processor.apvts);
    sub.setSize (280, 52);
    noise.setSize (280, 52);

    struct Case
    {
        const char* id;
        KnobWidget& knob;
        ValueChip& chip;
    };

    for (const auto& c : { Case { "subLevel", sub.getLevelKnob(), sub.getLevelChip() },
                           Case { "noiseLevel", noise.getLevelKnob(), noise.getLevelChip() } })
    {
        SCOPED_TRACE (c.id);
        HostLog host (processor.apvts, { c.id });

        // An arrow on the knob: one step of its range, one gesture.
        const auto before = real (c.id);
        EXPECT_TRUE (c.knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        EXPECT_EQ (editsIn (host.events), 1);
        EXPECT_GT (real (c.id), before);

        // An arrow on the chip: another one.
        EXPECT_TRUE (c.chip.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        EXPECT_EQ (editsIn (host.events), 2);

        // The host moves the level: the knob follows and the chip shows it.
        setFromHost (parameter (c.id), parameter (c.id).convertTo0to1 (-12.0f));
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (c.knob.getValue() + 12.0) < 1.0e-4; }));
        EXPECT_EQ (c.chip.getValueText(), minus + "12.0 dB");
    }
}

TEST_F (Strips, LevelChipsRouteADroppedSourceToTheirLevel)
{
    SubStrip sub (processor.apvts);
    NoiseStrip noise (processor.apvts);
    const juce::DragAndDropTarget::SourceDetails lfo { "lfo1", nullptr, { 10, 10 } };

    // Slot 1 holds velocity on amp; each drop takes the next free slot.
    sub.getLevelChip().itemDropped (lfo);
    noise.getLevelChip().itemDropped (lfo);

    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod2Source"), 5);
    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod2Dest"), 6);
    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod3Source"), 5);
    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod3Dest"), 20);
    EXPECT_EQ (sub.getLevelChip().getSourceKey(), "lfo1");
    EXPECT_EQ (noise.getLevelChip().getSourceKey(), "lfo1");
}

//==============================================================================
TEST_F (Strips, NoiseStripWithRoomForEverySlotAtFullWidth)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (420, 52);

    EXPECT_EQ (strip.getColourDropdown().getBounds(), juce::Rectangle<int> (72, 16, 96, 20));
    EXPECT_EQ (strip.getRoutingBar().getBounds(), juce::Rectangle<int> (176, 18, 104, 16));
    EXPECT_EQ (strip.getLevelKnob().getBounds(), juce::Rectangle<int> (288, 6, 40, 40));
    EXPECT_EQ (strip.getLevelChip().getBounds(), juce::Rectangle<int> (336, 16, 76, 20));

    // The narrowest strip whose full-width slots still leave the bar room for
    // both its captions (4 px in from each end, 8 px apart).
    const auto leastBar = textWidthForRole (FontRole::label, "PRE") + textWidthForRole (FontRole::label, "POST") + 16;
    strip.setSize (316 + leastBar, 52);
    EXPECT_EQ (strip.getColourDropdown().getBounds(), juce::Rectangle<int> (72, 16, 96, 20));
    EXPECT_EQ (strip.getRoutingBar().getBounds(), juce::Rectangle<int> (176, 18, leastBar, 16));
    EXPECT_EQ (strip.getLevelChip().getBounds(), juce::Rectangle<int> (232 + leastBar, 16, 76, 20));
}

TEST_F (Strips, AtThePagesWidthTheNoiseSlotsCloseUpAroundAUsableBar)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (280, 52);

    const auto dropdown = strip.getColourDropdown().getBounds();
    const auto bar = strip.getRoutingBar().getBounds();
    const auto knob = strip.getLevelKnob().getBounds();
    const auto chip = strip.getLevelChip().getBounds();

    EXPECT_EQ (dropdown, juce::Rectangle<int> (52, 16, 68, 20));
    EXPECT_EQ (bar, juce::Rectangle<int> (124, 18, 57, 16));
    EXPECT_EQ (knob, juce::Rectangle<int> (185, 10, 32, 32));
    EXPECT_EQ (chip, juce::Rectangle<int> (221, 16, 51, 20));

    // Title, dropdown, bar, knob, chip, left to right, nothing overlapping, all
    // inside the content area.
    EXPECT_GE (dropdown.getX(), 8 + textWidthForRole (FontRole::heading, "NOISE"));
    EXPECT_LE (dropdown.getRight(), bar.getX());
    EXPECT_LE (bar.getRight(), knob.getX());
    EXPECT_LE (knob.getRight(), chip.getX());
    EXPECT_LE (chip.getRight(), 272);

    // The dropdown still shows its widest item whole, and the chip any level.
    EXPECT_GE (dropdown.getWidth() - 40, textWidthForRole (FontRole::value, "BROWN"));
    EXPECT_GE (chip.getWidth() - 8, textWidthForRole (FontRole::value, minus + "88.8 dB"));

    // Both bar captions show, apart, and in the caption colour.
    setReal ("noiseRouting", 0.0f);
    strip.refreshRouting();
    const auto image = renderOnPage (strip.getRoutingBar());
    const auto pre = inkRows (image, { 4, 0, 20, 16 }, theme::text);
    const auto post = inkRows (image, { 30, 0, 23, 16 }, theme::text);
    EXPECT_FALSE (pre.isEmpty());
    EXPECT_FALSE (post.isEmpty());
    const auto ink = spanOf (image, 8.0f, theme::text);
    EXPECT_GE (ink.getStart(), 4.0f);
    EXPECT_LE (ink.getEnd(), 53.0f);

    // A strip narrower still: the slots have closed all they can, the order holds.
    strip.setSize (240, 52);
    EXPECT_LE (strip.getColourDropdown().getRight(), strip.getRoutingBar().getX());
    EXPECT_LE (strip.getRoutingBar().getRight(), strip.getLevelKnob().getX());
    EXPECT_LE (strip.getLevelKnob().getRight(), strip.getLevelChip().getX());
    EXPECT_EQ (strip.getLevelKnob().getWidth(), 32);
}

TEST_F (Strips, NoiseStripDrawsItsPanelAndTitle)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (280, 52);
    const auto image = renderOnPage (strip);

    EXPECT_TRUE (colourAt (image, 4.0f, 4.0f, theme::panel));
    EXPECT_TRUE (colourAt (image, 279.9f, 26.0f, theme::hairline));
    const auto title = inkRows (image, { 8, 0, 40, 52 }, theme::text);
    ASSERT_FALSE (title.isEmpty());
    EXPECT_GT (title.getStart(), 18.0f);
    EXPECT_LT (title.getEnd(), 34.0f);
}

//==============================================================================
TEST_F (Strips, ClickingTheRoutingBarSetsThatFractionInOneGesture)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (420, 52); // a bar 104 wide
    auto& bar = strip.getRoutingBar();
    HostLog host (processor.apvts, { "noiseRouting" });

    const juce::Point<float> middle { 52.0f, 8.0f };
    bar.mouseDown (mouseOn (bar, middle, middle, false));
    bar.mouseUp (mouseOn (bar, middle, middle, false));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin noiseRouting", "value noiseRouting", "end noiseRouting" }));
    EXPECT_FLOAT_EQ (real ("noiseRouting"), 0.5f);

    // The bar shows it once the refresh arrives: the fill covers half the inside.
    EXPECT_EQ (bar.getShownValue(), 0.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return bar.getShownValue() == 0.5f; }));
    const auto fill = routingFill (bar);
    EXPECT_NEAR (fill.getStart(), 2.0f, 0.3f);
    EXPECT_NEAR (fill.getEnd(), 2.0f + 100.0f * 0.5f, 0.3f);

    // A second click on the same spot changes nothing, and the host hears nothing.
    bar.mouseDown (mouseOn (bar, middle, middle, false));
    bar.mouseUp (mouseOn (bar, middle, middle, false));
    EXPECT_EQ (host.events.size(), 3u);
}

TEST_F (Strips, DraggingPastEitherEndStopsAtZeroOrOne)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (420, 52);
    auto& bar = strip.getRoutingBar();
    HostLog host (processor.apvts, { "noiseRouting" });

    const juce::Point<float> down { 26.0f, 8.0f };
    bar.mouseDown (mouseOn (bar, down, down, false));
    bar.mouseDrag (mouseOn (bar, { 300.0f, 8.0f }, down, true));
    bar.mouseDrag (mouseOn (bar, { -40.0f, 8.0f }, down, true));
    bar.mouseUp (mouseOn (bar, { -40.0f, 8.0f }, down, true));

    // The whole press is one edit: 1/4, then the ends.
    EXPECT_EQ (editsIn (host.events), 1);
    ASSERT_EQ (host.values.size(), 3u);
    EXPECT_FLOAT_EQ (host.values[0], 0.25f);
    EXPECT_FLOAT_EQ (host.values[1], 1.0f);
    EXPECT_FLOAT_EQ (host.values[2], 0.0f);
}

TEST_F (Strips, TheRoutingFillFollowsTheHostAndShowsStrayValuesClamped)
{
    auto strip = std::make_unique<NoiseStrip> (processor.apvts);
    strip->setSize (420, 52);
    auto& bar = strip->getRoutingBar();

    for (const auto value : { 0.8f, 1.0f, 0.0f, 0.3f })
    {
        SCOPED_TRACE (value);
        setFromHost (parameter ("noiseRouting"), value);
        ASSERT_TRUE (dispatchUntil ([&] { return bar.getShownValue() == value; }));
        const auto fill = routingFill (bar);

        if (value == 0.0f)
            EXPECT_TRUE (fill.isEmpty());
        else
            EXPECT_NEAR (fill.getEnd(), 2.0f + 100.0f * value, 0.3f);
    }

    // The tree's raw value is the engine's reading; should it ever stray outside
    // 0..1, the bar shows the nearest end.
    auto& raw = *processor.apvts.getRawParameterValue ("noiseRouting");
    raw = 1.7f;
    strip->refreshRouting();
    EXPECT_EQ (bar.getShownValue(), 1.0f);
    raw = -0.3f;
    strip->refreshRouting();
    EXPECT_EQ (bar.getShownValue(), 0.0f);

    // A strip gone before its refresh arrives, or gone altogether, hears nothing more.
    setFromHost (parameter ("noiseRouting"), 0.6f);
    strip.reset();
    setFromHost (parameter ("noiseRouting"), 0.9f);
    settle (50);
}

TEST_F (Strips, TheRoutingBarsLook)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (420, 52);
    auto& bar = strip.getRoutingBar();
    setReal ("noiseRouting", 0.25f);
    strip.refreshRouting();
    const auto image = renderOnPage (bar);

    EXPECT_TRUE (colourAt (image, 80.0f, 3.5f, theme::well));
    EXPECT_TRUE (colourAt (image, 0.1f, 8.0f, theme::hairline));
    EXPECT_TRUE (colourAt (image, 103.9f, 8.0f, theme::hairline));
    EXPECT_TRUE (colourAt (image, 60.0f, 0.1f, theme::hairline));
    EXPECT_TRUE (colourAt (image, 60.0f, 1.5f, theme::well));   // the fill keeps 2 px inside
    EXPECT_TRUE (colourAt (image, 10.0f, 2.1f, theme::accent));
    EXPECT_TRUE (colourAt (image, 10.0f, 13.9f, theme::accent));
    EXPECT_TRUE (colourAt (image, 10.0f, 14.1f, theme::well));

    const auto fill = routingFill (bar);
    EXPECT_NEAR (fill.getStart(), 2.0f, 0.3f);
    EXPECT_NEAR (fill.getEnd(), 27.0f, 0.3f);

    // "POST" sits at the right end, on the well.
    const auto post = (juce::Rectangle<float> (70, 2, 30, 12) * zoom).toNearestInt();
    EXPECT_EQ (hex (strongestInk (image, post, theme::well)), hex (theme::text));
    EXPECT_LE (spanOf (image, 8.0f, theme::text).getEnd(), 100.0f);
}

TEST_F (Strips, TheRoutingCaptionsReadWhereverTheFillReaches)
{
    // At the page's size, where the bar is at its narrowest.
    NoiseStrip strip (processor.apvts);
    strip.setSize (280, 52);
    auto& bar = strip.getRoutingBar();
    const auto preWidth = static_cast<float> (textWidthForRole (FontRole::label, "PRE"));
    const auto postWidth = static_cast<float> (textWidthForRole (FontRole::label, "POST"));
    const juce::Rectangle<float> pre { 4.0f, 0.0f, preWidth, 16.0f };
    const juce::Rectangle<float> post { static_cast<float> (bar.getWidth()) - 4.0f - postWidth, 0.0f, postWidth, 16.0f };

    const auto show = [&] (float routing)
    {
        setReal ("noiseRouting", routing);
        strip.refreshRouting();
    };

    // With no fill both captions lie on the bare well.
    show (0.0f);
    const auto preOnWell = legibleTextIn (bar, pre);
    const auto postOnWell = legibleTextIn (bar, post);
    ASSERT_GT (preOnWell, 100);
    ASSERT_GT (postOnWell, 100);

    for (const auto routing : { 0.7f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (routing);
        show (routing);
        EXPECT_GE (legibleTextIn (bar, pre), 0.8 * preOnWell);
        EXPECT_GE (legibleTextIn (bar, post), 0.8 * postOnWell);
    }

    show (0.7f);
    saveSnapshot (renderOnPage (strip), "noise-strip-routing-70-4x");
}

TEST_F (Strips, TheRoutingShowsItsPercentageUnderTheBar)
{
    NoiseStrip strip (processor.apvts);
    strip.setSize (280, 52);
    const auto bar = strip.getRoutingBar().getBounds().toFloat();
    const juce::Rectangle<float> under { bar.getX(), bar.getBottom(), bar.getWidth(), 51.0f - bar.getBottom() };

    for (const auto& [routing, text] : { std::pair { 0.7f, "70%" }, std::pair { 1.0f, "100%" }, std::pair { 0.0f, "0%" } })
    {
        SCOPED_TRACE (text);
        setReal ("noiseRouting", routing);
        strip.refreshRouting();

        // A line of text as wide as the percentage, centred under the bar, that reads.
        EXPECT_GT (legibleTextIn (strip, under), 50);
        const auto ink = textBounds (strip, under);
        EXPECT_NEAR (ink.getWidth(), static_cast<float> (textWidthForRole (FontRole::value, text)), 2.0f);
        EXPECT_NEAR (ink.getCentreX(), bar.getCentreX(), 1.5f);
    }
}

TEST_F (Strips, OnScreenTheRoutingPercentageFollowsTheHost)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Records the area each paint of the strip covers.
    struct PaintedStrip final : public NoiseStrip
    {
        using NoiseStrip::NoiseStrip;

        void paint (juce::Graphics& g) override
        {
            NoiseStrip::paint (g);
            painted = painted.getUnion (g.getClipBounds());
        }

        juce::Rectangle<int> painted;
    };

    Window window;
    PaintedStrip strip (processor.apvts);
    strip.setBounds (10, 10, 280, 52);
    window.addAndMakeVisible (strip);
    // Its first paint, in full, comes and goes before the test counts.
    ASSERT_TRUE (dispatchUntil ([&] { return strip.painted.contains (strip.getLocalBounds()); }));
    settle();

    // Where the percentage will read: as wide as "100%", under the bar.
    setReal ("noiseRouting", 1.0f);
    strip.refreshRouting();
    const auto bar = strip.getRoutingBar().getBounds().toFloat();
    const auto percentage = textBounds (strip, { bar.getX(), bar.getBottom(), bar.getWidth(), 51.0f - bar.getBottom() });
    ASSERT_FALSE (percentage.isEmpty());
    settle();

    strip.painted = {};
    setFromHost (parameter ("noiseRouting"), 0.7f);
    EXPECT_TRUE (dispatchUntil ([&] { return strip.painted.contains (percentage.getSmallestIntegerContainer()); }))
        << "the percentage is not redrawn";
    window.removeChildComponent (&strip);
}

TEST (NoiseStripWithoutRouting, TheBarStaysEmptyAndClicksDoNothing)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "noiseLevel", 1 }, "noise level",
                                                             juce::NormalisableRange<float> (-90.0f, 0.0f), -90.0f));
    PartialTreeProcessor partial (std::move (layout));
    NoiseStrip strip (partial.tree);
    strip.setSize (420, 52);
    auto& bar = strip.getRoutingBar();
    const auto level = partial.tree.getParameter ("noiseLevel")->getValue();

    const juce::Point<float> at { 80.0f, 8.0f };
    bar.mouseDown (mouseOn (bar, at, at, false));
    bar.mouseDrag (mouseOn (bar, at, at, true));
    strip.refreshRouting();

    EXPECT_EQ (bar.getShownValue(), 0.0f);
    EXPECT_TRUE (routingFill (bar).isEmpty());
    EXPECT_EQ (partial.tree.getParameter ("noiseLevel")->getValue(), level);
    EXPECT_EQ (strip.getColourDropdown().comboBox.getNumItems(), 0);
}

TEST_F (Strips, TheColourDropdownPicksTheNoiseColour)
{
    NoiseStrip strip (processor.apvts);
    auto& box = strip.getColourDropdown().comboBox;
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (2), "BROWN");
    EXPECT_EQ (box.getTitle(), "Noise colour");

    HostLog host (processor.apvts, { "noiseColour" });
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (editsIn (host.events), 1);
    EXPECT_EQ (getChoiceIndex (processor.apvts, "noiseColour"), 2);

    setFromHost (parameter ("noiseColour"), parameter ("noiseColour").convertTo0to1 (1.0f));
    EXPECT_TRUE (dispatchUntil ([&] { return box.getText() == "PINK"; }));
}

//==============================================================================
TEST_F (Strips, NarrowOrWideTheStripsShowTheSameSettings)
{
    LookAndFeel lookAndFeel;
    setReal ("subLevel", -18.0f);
    setReal ("noiseLevel", -45.0f);
    setReal ("noiseColour", 2.0f);
    setReal ("noiseRouting", 0.35f);

    SubStrip sub (processor.apvts);
    NoiseStrip narrow (processor.apvts), wide (processor.apvts);
    juce::Component page;
    page.setLookAndFeel (&lookAndFeel);
    page.setSize (440, 200);
    for (auto* c : std::initializer_list<juce::Component*> { &sub, &narrow, &wide })
        page.addAndMakeVisible (c);

    sub.setBounds (8, 8, 280, 52);
    narrow.setBounds (8, 68, 280, 52);
    wide.setBounds (8, 128, 420, 52);
    narrow.refreshRouting();
    wide.refreshRouting();

    EXPECT_EQ (sub.getLevelChip().getValueText(), minus + "18.0 dB");

    for (auto* strip : { &narrow, &wide })
    {
        SCOPED_TRACE (strip->getWidth());
        EXPECT_EQ (strip->getLevelChip().getValueText(), minus + "45.0 dB");
        EXPECT_EQ (strip->getColourDropdown().comboBox.getText(), "BROWN");

        // The routing fill covers 35 % of the bar inside its 2 px margins, however wide.
        auto& bar = strip->getRoutingBar();
        const auto fill = routingFill (bar);
        EXPECT_NEAR (fill.getStart(), 2.0f, 0.3f);
        EXPECT_NEAR (fill.getEnd(), 2.0f + (static_cast<float> (bar.getWidth()) - 4.0f) * 0.35f, 0.3f);
    }

    EXPECT_LT (narrow.getRoutingBar().getWidth(), wide.getRoutingBar().getWidth());
    saveSnapshot (renderOnPage (page, 3.0f), "sub-and-noise-strips-3x");
    page.setLookAndFeel (nullptr);
}
