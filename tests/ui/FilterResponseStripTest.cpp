#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/FilterResponseStrip.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// A strip of 580 x 220: the plot is 564 x 192 from (8, 8), 4 pixels per dB.
constexpr int stripWidth = 580;
constexpr int stripHeight = 220;

struct Plot
{
    float x, y, w, h;

    // The axes as the user reads them: 20 Hz .. 20 kHz over three decades, +12 dB at
    // the top edge and -36 dB at the bottom.
    float xAt (double hz) const { return x + w * (float) std::clamp (std::log10 (hz / 20.0) / 3.0, 0.0, 1.0); }
    float yAt (double dB) const { return y + h * (float) std::clamp ((12.0 - dB) / 48.0, 0.0, 1.0); }
};

Plot plotOf (int width, int height) { return { 8.0f, 8.0f, (float) width - 16.0f, (float) height - 28.0f }; }

// How lime a pixel is (the response and the cutoff handle), or how blue (the
// envelope's response, shape and handles); the well and the grey grid read as 0.
int limeInk (juce::Colour c) { return std::max (0, c.getGreen() - c.getBlue() - 10); }
int blueInk (juce::Colour c) { return std::max (0, c.getBlue() - c.getGreen() - 10); }

// Centre of the curve of one ink in a column: the weighted centroid of the run of
// inked rows nearest the top, skipping rows inside `skip` (a handle in the way).
std::optional<float> runCentre (const juce::Image& image, int x, int (*ink) (juce::Colour), juce::Rectangle<int> skip = {})
{
    double sum = 0.0, weight = 0.0;
    bool inRun = false;

    for (int y = 12; y < image.getHeight() - 12; ++y)
    {
        const int w = skip.contains (x, y) ? 0 : ink (image.getPixelAt (x, y));

        if (w > 5)
        {
            inRun = true;
            sum += w * (y + 0.5);
            weight += w;
        }
        else if (inRun)
        {
            break;
        }
    }

    if (weight <= 0.0)
        return std::nullopt;

    return (float) (sum / weight);
}

// The curve's height at a fractional x, between the centres of the two nearest columns.
float curveY (const juce::Image& image, float x, int (*ink) (juce::Colour) = limeInk, juce::Rectangle<int> skip = {})
{
    const int left = (int) std::floor (x - 0.5f);
    const float t = x - 0.5f - (float) left;
    const auto a = runCentre (image, left, ink, skip);
    const auto b = runCentre (image, left + 1, ink, skip);

    if (! a || ! b)
        return -1.0f;

    return *a + (*b - *a) * t;
}

struct FilterStrip : public ::testing::Test
{
    FilterStrip()
    {
        strip.setSize (stripWidth, stripHeight);
        parkEnvelope();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    void set (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }
    void setNormalised (const char* id, float value) { parameter (id).setValueNotifyingHost (value); }
    float real (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Attack, decay and release at 0 and sustain at 1 lay the dashed envelope along the
    // plot's top and side edges, out of the way of the curves.
    void parkEnvelope()
    {
        setNormalised ("filterAttack", 0.0f);
        setNormalised ("filterDecay", 0.0f);
        setNormalised ("filterSustain", 1.0f);
        setNormalised ("filterRelease", 0.0f);
    }

    juce::Image refresh()
    {
        strip.timerCallback();
        return strip.createComponentSnapshot (strip.getLocalBounds());
    }

    // The round handle's box, where the curve can't be read.
    juce::Rectangle<int> handleBox()
    {
        const auto plot = plotOf (strip.getWidth(), strip.getHeight());
        const float x = plot.xAt (real ("filterCutoff"));
        const float y = plot.y + plot.h * (1.0f - parameter ("filterReso").getValue());
        return juce::Rectangle<int> ((int) x - 8, (int) y - 8, 17, 17);
    }

    VestrelAudioProcessor processor;
    FilterResponseStrip strip { processor.apvts };
};

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> at, juce::Point<int> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, downAt.toFloat(), now, 1, dragged);
}

// A press, drags through the given points and a release, as the mouse delivers them.
void drag (juce::Component& component, juce::Point<int> from, std::initializer_list<juce::Point<int>> through)
{
    component.mouseDown (mouseAt (component, from, from, false));
    auto last = from;

    for (const auto point : through)
    {
        component.mouseDrag (mouseAt (component, point, from, true));
        last = point;
    }

    component.mouseUp (mouseAt (component, last, from, true));
}

// What a host sees of one parameter: gesture brackets and the values in between.
struct HostView final : public juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value");
        values.push_back (newValue);
    }

    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
    std::vector<float> values;
};

// One gesture around that many values, or nothing at all for none.
std::vector<std::string> gestureAround (size_t count)
{
    if (count == 0)
        return {};

    std::vector<std::string> expected { "begin" };
    expected.insert (expected.end(), count, "value");
    expected.push_back ("end");
    return expected;
}
} // namespace

//==============================================================================
TEST_F (FilterStrip, ResponseFollowsEachModelAtCutoffResonanceAndBeyond)
{
    // Levels the display's sketch of each model reaches at a frequency ratio above
    // the cutoff: a 24 dB/octave low-pass with a resonance bump (4, 5 and 3.25 times
    // the resonance for ladder, diode and state), or three notches an octave apart.
    struct Case
    {
        int model;
        float resonance;
        double ratio;
        double dB;
        double toleranceDb;
    };

    const Case cases[] = {
        { 0, 0.0f, 0.1, 0.0, 0.4 },      { 0, 0.0f, 1.0, -3.01, 0.4 },   { 0, 0.0f, 2.0, -24.10, 0.4 },
        { 0, 0.0f, 4.0, -36.0, 0.4 },    // -48 dB sits on the bottom edge
        { 0, 0.5f, 0.5, 0.91, 0.4 },     { 0, 0.5f, 1.0, 8.65, 0.4 },    { 0, 0.5f, 1.5, -0.54, 0.4 },
        { 1, 0.5f, 1.0, 10.12, 0.4 },    { 2, 0.5f, 1.0, 7.36, 0.4 },
        { 3, 0.0f, 1.0, -3.33, 0.4 },    { 3, 1.0f, 0.25, -0.06, 0.4 },  { 3, 1.0f, 0.5, -20.06, 2.0 },
        { 3, 1.0f, 0.707, -5.49, 0.4 },  { 3, 1.0f, 1.0, -20.13, 2.0 },  { 3, 1.0f, 1.414, -5.49, 0.4 },
        { 3, 1.0f, 2.0, -20.06, 2.0 },   { 3, 1.0f, 4.0, -0.06, 0.4 },
    };

    const auto plot = plotOf (stripWidth, stripHeight);
    const double cutoff = 1000.0;
    set ("filterCutoff", (float) cutoff);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("model " + std::to_string (c.model) + " resonance " + std::to_string (c.resonance) + " at "
                      + std::to_string (c.ratio) + " x cutoff");
        set ("filterModel", (float) c.model);
        set ("filterReso", c.resonance);
        const auto image = refresh();

        const double toleranceY = std::max (1.5, c.toleranceDb * plot.h / 48.0);
        EXPECT_NEAR (curveY (image, plot.xAt (cutoff * c.ratio), limeInk, handleBox()), plot.yAt (c.dB), toleranceY);
    }
}

TEST_F (FilterStrip, ResonanceBumpPeaksJustBelowTheCutoffAndGrowsWithResonance)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 2000.0f);

    // The ladder's bump: its top, and the falling slope pulls it a little below the
    // cutoff, less so as the bump grows.
    struct Case
    {
        float resonance;
        double peakDb;
    };

    for (const auto& c : { Case { 0.2f, 4.00 }, Case { 0.4f, 7.43 }, Case { 0.6f, 9.93 } })
    {
        SCOPED_TRACE (c.resonance);
        set ("filterReso", c.resonance);
        const auto image = refresh();

        float top = 1.0e9f, topX = 0.0f;
        for (int x = (int) plot.xAt (1000.0); x < (int) plot.xAt (4000.0); ++x)
            if (const auto y = runCentre (image, x, limeInk, handleBox()); y && *y < top)
            {
                top = *y;
                topX = (float) x + 0.5f;
            }

        EXPECT_NEAR (top, plot.yAt (c.peakDb), 1.5f);
        EXPECT_LT (topX, plot.xAt (2000.0) + 2.0f);
        EXPECT_GT (topX, plot.xAt (2000.0 * 0.85));
    }
}

TEST_F (FilterStrip, EnvelopeResponseShowsWhereTheEnvelopeTakesTheCutoff)
{
    const auto plot = plotOf (stripWidth, stripHeight);

    // No amount: no second curve anywhere inside the plot.
    set ("filterCutoff", 1000.0f);
    set ("filterEnvAmount", 0.0f);
    auto image = refresh();
    int blue = 0;
    for (int y = 14; y < 190; ++y)
        for (int x = 16; x < 564; ++x)
            blue += blueInk (image.getPixelAt (x, y)) > 5 ? 1 : 0;
    EXPECT_EQ (blue, 0);

    // An octave up: the faint curve is the response at twice the cutoff.
    set ("filterEnvAmount", 12.0f);
    image = refresh();
    EXPECT_NEAR (curveY (image, plot.xAt (2000.0), blueInk), plot.yAt (-3.01), 1.5);
    EXPECT_NEAR (curveY (image, plot.xAt (4000.0), blueInk), plot.yAt (-24.10), 1.5);
    EXPECT_NEAR (curveY (image, plot.xAt (2000.0), limeInk, handleBox()), plot.yAt (-24.10), 1.5);
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (plot.xAt (200.0)), juce::roundToInt (plot.yAt (0.0)) - 4, theme::well, 24))
        << "nothing drawn above the pass band";

    // Four octaves down from 200 Hz would be 12.5 Hz: the target is held at 20 Hz.
    set ("filterCutoff", 200.0f);
    set ("filterEnvAmount", -48.0f);
    image = refresh();
    EXPECT_NEAR (curveY (image, plot.xAt (40.0), blueInk), plot.yAt (-24.10), 1.5);
}

TEST_F (FilterStrip, EnvelopeShapeAndHandlesFollowTheFilterEnvelope)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 20000.0f); // the round handle out of the way, on the right edge
    set ("filterReso", 0.5f);

    struct Case
    {
        float a, d, s, r;
    };

    for (const auto& c : { Case { 0.2f, 0.3f, 0.5f, 0.4f }, Case { 0.0f, 0.5f, 0.25f, 0.1f } })
    {
        setNormalised ("filterAttack", c.a);
        setNormalised ("filterDecay", c.d);
        setNormalised ("filterSustain", c.s);
        setNormalised ("filterRelease", c.r);
        const auto image = refresh();

        // Attack, decay and release take their share of the width, the sustain a fixed unit.
        const float unit = plot.w / (c.a + c.d + 1.0f + c.r);
        const float sustainY = plot.y + plot.h * (1.0f - c.s);
        const juce::Point<float> expected[] = { { plot.x + c.a * unit, plot.y },
                                                { plot.x + (c.a + c.d) * unit, sustainY },
                                                { plot.x + (c.a + c.d + 1.0f) * unit, sustainY },
                                                { plot.x + plot.w, plot.y + plot.h } };
        const auto points = strip.envelopePoints();

        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE ("handle " + std::to_string (i + 1));
            EXPECT_NEAR (points[(size_t) i].x, expected[i].x, 0.01f);
            EXPECT_NEAR (points[(size_t) i].y, expected[i].y, 0.01f);
            // A solid dot in the modulation colour on each corner of the shape.
            EXPECT_TRUE (pixelIs (image, (int) expected[i].x, (int) expected[i].y, theme::modulation, 24));
        }

        // Dashes along the sustain segment (a line on a pixel boundary, so over two
        // rows): four pixels on and three off, so about half the columns are lit, a
        // third dark and the rest the dashes' soft ends.
        int lit = 0, dark = 0;
        for (int x = (int) expected[1].x + 8; x < (int) expected[2].x - 8; ++x)
        {
            const int ink = blueInk (image.getPixelAt (x, (int) sustainY - 1)) + blueInk (image.getPixelAt (x, (int) sustainY));
            lit += ink > 25 ? 1 : 0;
            dark += ink == 0 ? 1 : 0;
        }
        const float length = expected[2].x - expected[1].x - 16.0f;
        EXPECT_NEAR ((float) lit / length, 0.5f, 0.12f);
        EXPECT_NEAR ((float) dark / length, 0.3f, 0.12f);
    }

    // With no attack the first handle sits on the plot's left edge.
    EXPECT_EQ (strip.envelopePoints()[0].x, plot.x);
}

TEST_F (FilterStrip, GridAndFrequencyLabels)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 20000.0f);
    const auto image = refresh();

    // Decade lines stand out more than the 2 and 5 lines, and those more than the rest;
    // the level lines are fainter still.
    const int row = (int) plot.yAt (-30.0);
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (plot.xAt (1000.0)), row, theme::well.overlaidWith (theme::hairline.withAlpha (0.28f))));
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (plot.xAt (2000.0)), row, theme::well.overlaidWith (theme::hairline.withAlpha (0.18f))));
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (plot.xAt (3000.0)), row, theme::well.overlaidWith (theme::hairline.withAlpha (0.1f))));
    // A level line lies on a whole-pixel boundary here, so it is shared by two rows.
    for (const int y : { (int) plot.yAt (-24.0) - 1, (int) plot.yAt (-24.0) })
        EXPECT_TRUE (pixelIs (image, juce::roundToInt (plot.xAt (1500.0)), y,
                              theme::well.overlaidWith (theme::hairline.withAlpha ((juce::uint8) 18))));

    // Each label is centred under its line in the strip below the plot.
    const int labelTop = (int) (plot.y + plot.h);
    for (const double hz : { 20.0, 100.0, 1000.0, 10000.0, 20000.0 })
    {
        const int x = (int) plot.xAt (hz);
        const juce::Rectangle<int> box { std::max (0, x - 14), labelTop, 28, 12 };
        EXPECT_GT (channelDistance (strongestInk (image, box, theme::well), theme::well), 60) << hz << " Hz";
    }
    EXPECT_EQ (channelDistance (strongestInk (image, { (int) plot.xAt (300.0) - 10, labelTop, 20, 12 }, theme::well), theme::well), 0);
}

TEST_F (FilterStrip, FrequencyLabelsReadWhereverTheHandlesSit)
{
    constexpr float scale = 4.0f;
    const auto plot = plotOf (stripWidth, stripHeight);
    const auto font = makeFont (fontSpecFor (FontRole::label));

    // A label's legible pixels when it is drawn alone on the bare well.
    const auto alone = [&] (const juce::String& text)
    {
        const auto paint = [&] (juce::Graphics& g)
        {
            g.setColour (theme::textDim);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<int> (0, 0, 40, 16), juce::Justification::centred, false);
        };

        return legibleTextPixels (paintAt (40, 16, scale, theme::well, paint), paintAt (40, 16, scale, theme::well, paint, Text::blanked),
                                  { 0, 0, 160, 64 });
    };

    const auto render = [&] (Text text)
    {
        return paintAt (stripWidth, stripHeight, scale, theme::background, [&] (juce::Graphics& g) { strip.paintEntireComponent (g, true); },
                        text);
    };

    // The round handle on the lower edge (no resonance) at each label's frequency; at
    // 20 Hz the envelope's decay and sustain handles lie there too, and the release's
    // end always sits at the lower right corner, over "20k".
    for (const double cutoff : { 20000.0, 20.0, 100.0, 1000.0, 10000.0 })
    {
        SCOPED_TRACE (juce::String (cutoff) + " Hz");
        set ("filterCutoff", (float) cutoff);
        setNormalised ("filterReso", 0.0f);
        setNormalised ("filterSustain", 0.0f);
        strip.timerCallback();
        const auto shown = render (Text::shown);
        const auto blanked = render (Text::blanked);

        if (cutoff == 20.0)
            saveSnapshot (shown, "filter-response-strip-handles-on-the-labels-4x");

        for (const auto& [hz, text] : { std::pair { 20.0, "20" }, std::pair { 100.0, "100" }, std::pair { 1000.0, "1k" },
                                        std::pair { 10000.0, "10k" }, std::pair { 20000.0, "20k" } })
        {
            // Anywhere below the plot, within 20 px of the label's line.
            const auto box = juce::Rectangle<float> (plot.xAt (hz) - 20.0f, plot.y + plot.h, 40.0f, 20.0f)
                                 .getIntersection ({ 0.0f, 0.0f, (float) stripWidth, (float) stripHeight });
            EXPECT_GE (legibleTextPixels (shown, blanked, (box * scale).toNearestInt()), 0.9 * alone (text)) << text;
        }
    }
}

//==============================================================================
TEST_F (FilterStrip, DraggingTheRoundHandleMovesCutoffAcrossAndResonanceUpInOneGestureEach)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 1000.0f);
    set ("filterReso", 0.25f);
    refresh();
    HostView cutoffHost (parameter ("filterCutoff"));
    HostView resonanceHost (parameter ("filterReso"));

    const juce::Point<int> handle { juce::roundToInt (plot.xAt (1000.0)), juce::roundToInt (plot.y + plot.h * 0.75f) };
    const juce::Point<int> middle { juce::roundToInt (plot.xAt (3000.0)), juce::roundToInt (plot.y + plot.h * 0.5f) };
    const juce::Point<int> end { juce::roundToInt (plot.xAt (5000.0)), juce::roundToInt (plot.y + plot.h * 0.2f) };
    drag (strip, handle + juce::Point<int> { 3, -4 }, { middle, end });

    EXPECT_EQ (cutoffHost.events, gestureAround (2));
    EXPECT_EQ (resonanceHost.events, gestureAround (2));

    // The pointer's x read on the frequency axis, its height over the plot as resonance.
    const auto hzAt = [&] (int x) { return 20.0 * std::pow (1000.0, (x - plot.x) / plot.w); };
    EXPECT_NEAR (real ("filterCutoff"), hzAt (end.x), hzAt (end.x) * 0.001);
    EXPECT_NEAR (real ("filterReso"), 1.0f - ((float) end.y - plot.y) / plot.h, 1.0e-5f);
    EXPECT_NEAR (parameter ("filterCutoff").convertFrom0to1 (cutoffHost.values[0]), hzAt (middle.x), hzAt (middle.x) * 0.001);

    // The handle is drawn where the drag left it.
    const auto image = refresh();
    EXPECT_TRUE (pixelIs (image, end.x, end.y, theme::accent, 8));

    // Dragging past the plot holds the cutoff at its range and the resonance at 0..1.
    drag (strip, end, { { stripWidth + 50, stripHeight + 50 } });
    EXPECT_EQ (real ("filterCutoff"), 20000.0f);
    EXPECT_EQ (real ("filterReso"), 0.0f);
}

TEST_F (FilterStrip, DraggingAnEnvelopeHandleMovesItsStageByTwoHundredPixelsPerRange)
{
    set ("filterCutoff", 100.0f); // the round handle well away from the envelope's corners
    set ("filterReso", 0.5f);

    struct Case
    {
        const char* id;
        int target;
        float start;
        int dx, dy; // of the drag
        float expected;
        size_t valuesSent; // of the drag's two steps, those that change the stage
    };

    // A drag that changes nothing sends the host nothing; one that reaches the end of
    // the range on its first step sends no second value.
    const Case cases[] = {
        { "filterAttack", 2, 0.2f, 0, -100, 0.7f, 2 },   { "filterDecay", 3, 0.0f, 0, -200, 1.0f, 2 },
        { "filterSustain", 4, 0.3f, 40, -250, 1.0f, 2 }, { "filterRelease", 5, 0.6f, -30, 60, 0.3f, 2 },
        { "filterSustain", 4, 0.5f, 80, 0, 0.5f, 0 },    { "filterDecay", 3, 0.4f, 0, 300, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setNormalised ("filterAttack", 0.2f);
        setNormalised ("filterDecay", 0.3f);
        setNormalised ("filterSustain", 0.5f);
        setNormalised ("filterRelease", 0.4f);
        setNormalised (c.id, c.start);
        refresh();

        const auto handle = strip.envelopePoints()[(size_t) (c.target - 2)].toInt();
        ASSERT_EQ (strip.hitTestHandle (handle.x, handle.y), c.target);

        HostView host (parameter (c.id));
        drag (strip, handle, { handle + juce::Point<int> { c.dx / 2, c.dy / 2 }, handle + juce::Point<int> { c.dx, c.dy } });

        EXPECT_EQ (host.events, gestureAround (c.valuesSent));
        EXPECT_NEAR (parameter (c.id).getValue(), c.expected, 1.0e-5f);
    }
}

TEST_F (FilterStrip, PressesGrabTheRightHandleOrNothing)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    setNormalised ("filterAttack", 0.3f);
    const auto attackPeak = strip.envelopePoints()[0];

    // The round handle 10 px right of the attack peak, at the top of the plot.
    set ("filterReso", 1.0f);
    set ("filterCutoff", (float) (20.0 * std::pow (1000.0, (attackPeak.x + 10.0f - plot.x) / plot.w)));
    refresh();
    ASSERT_NEAR (strip.cutoffHandle().x, attackPeak.x + 10.0f, 0.01f);

    // Halfway between the two, the round handle wins; closer to the attack peak than
    // 8 px from the round one, the attack peak is grabbed (it reaches 12 px).
    EXPECT_EQ (strip.hitTestHandle ((int) attackPeak.x + 5, (int) plot.y), FilterResponseStrip::cutoffTarget);
    EXPECT_EQ (strip.hitTestHandle ((int) attackPeak.x - 9, (int) plot.y), FilterResponseStrip::attackTarget);
    EXPECT_EQ (strip.hitTestHandle ((int) attackPeak.x - 13, (int) plot.y), FilterResponseStrip::none);

    HostView attackHost (parameter ("filterAttack"));
    HostView cutoffHost (parameter ("filterCutoff"));
    const juce::Point<int> between { (int) attackPeak.x + 5, (int) plot.y };
    drag (strip, between, { between + juce::Point<int> { 30, 20 } });
    EXPECT_TRUE (attackHost.events.empty());
    EXPECT_EQ (cutoffHost.events, gestureAround (1));

    // A press on empty plot: the drag changes nothing and opens no gesture.
    cutoffHost.events.clear();
    const juce::Point<int> empty { (int) plot.xAt (60.0), (int) plot.yAt (-12.0) };
    ASSERT_EQ (strip.hitTestHandle (empty.x, empty.y), FilterResponseStrip::none);
    drag (strip, empty, { empty + juce::Point<int> { 40, -40 } });
    EXPECT_TRUE (cutoffHost.events.empty());
    EXPECT_TRUE (attackHost.events.empty());
}

TEST_F (FilterStrip, StripTooShortForAPlotDrawsOnlyTheWellAndIgnoresDrags)
{
    strip.setSize (stripWidth, 28);
    auto image = refresh();

    for (int y = 3; y < 25; ++y)
        for (int x = 3; x < stripWidth - 3; ++x)
            ASSERT_TRUE (pixelIs (image, x, y, theme::well, 0)) << x << ", " << y;

    HostView cutoffHost (parameter ("filterCutoff"));
    HostView sustainHost (parameter ("filterSustain"));
    for (const juce::Point<int> press : { juce::Point<int> { 100, 10 }, juce::Point<int> { 0, 0 }, juce::Point<int> { 8, 8 } })
        drag (strip, press, { press + juce::Point<int> { 50, -20 } });

    EXPECT_EQ (std::count (cutoffHost.events.begin(), cutoffHost.events.end(), "value"), 0);
    EXPECT_TRUE (sustainHost.events.empty());
}

//==============================================================================
TEST_F (FilterStrip, CurveFollowsEditsPostedByTheListenerWithoutATimerTick)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 1000.0f);
    refresh();
    strip.stopTimer();

    set ("filterCutoff", 4000.0f); // on the message thread, as a knob would
    const auto moved = [&]
    {
        const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
        return std::abs (curveY (image, plot.xAt (4000.0), limeInk, handleBox()) - plot.yAt (-3.01)) < 1.5f;
    };
    EXPECT_TRUE (dispatchUntil (moved));
}

TEST_F (FilterStrip, CurveFollowsAutomationFromAnotherThreadOnTheNextTick)
{
    const auto plot = plotOf (stripWidth, stripHeight);
    set ("filterCutoff", 1000.0f);
    refresh();

    std::thread host ([&] { set ("filterCutoff", 250.0f); });
    host.join();

    const auto image = refresh();
    EXPECT_NEAR (curveY (image, plot.xAt (250.0), limeInk, handleBox()), plot.yAt (-3.01), 1.5);
    EXPECT_NEAR (curveY (image, plot.xAt (500.0), limeInk, handleBox()), plot.yAt (-24.10), 1.5);
}

TEST_F (FilterStrip, ResizeRedrawsTheCurveOnTheNewAxes)
{
    set ("filterCutoff", 1000.0f);
    refresh();

    strip.setSize (400, 150);
    const auto plot = plotOf (400, 150);
    const auto image = refresh();
    EXPECT_NEAR (curveY (image, plot.xAt (1000.0), limeInk, handleBox()), plot.yAt (-3.01), 1.5);
    EXPECT_NEAR (curveY (image, plot.xAt (2000.0), limeInk, handleBox()), plot.yAt (-24.10), 1.5);
}

TEST_F (FilterStrip, EachModelsHandleSitsAtItsCutoffAndResonance)
{
    struct State
    {
        int model;
        float cutoff, resonance, amount;
    };

    const State states[] = { { 0, 800.0f, 0.35f, 24.0f }, { 1, 1500.0f, 0.8f, -12.0f }, { 2, 3000.0f, 0.5f, 0.0f },
                             { 3, 1000.0f, 0.7f, 12.0f } };

    strip.setSize (stripWidth, 100); // the size the filter card gives it
    juce::Image board (juce::Image::ARGB, stripWidth, 4 * 108 + 36, true);
    juce::Graphics g (board);
    g.fillAll (theme::background);

    setNormalised ("filterAttack", 0.15f);
    setNormalised ("filterDecay", 0.35f);
    setNormalised ("filterSustain", 0.6f);
    setNormalised ("filterRelease", 0.3f);

    // The lime ink inside an area of a picture, at its strongest.
    const auto strongestLime = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int strongest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                strongest = std::max (strongest, limeInk (image.getPixelAt (x, y)));
        return strongest;
    };

    int y = 0;
    for (const auto& s : states)
    {
        SCOPED_TRACE ("model " + std::to_string (s.model));
        set ("filterModel", (float) s.model);
        set ("filterCutoff", s.cutoff);
        set ("filterReso", s.resonance);
        set ("filterEnvAmount", s.amount);
        const auto image = refresh();
        g.drawImageAt (image, 0, y);
        y += 108;

        // The round handle: solid lime at the cutoff across and the resonance up.
        EXPECT_GT (strongestLime (image, handleBox().reduced (5)), 150);
    }

    // Too short for a plot: the well alone, no curve, no handle.
    strip.setSize (stripWidth, 28);
    const auto squeezed = refresh();
    g.drawImageAt (squeezed, 0, y);
    EXPECT_LT (strongestLime (squeezed, squeezed.getBounds()), 20);
    saveSnapshot (board, "filter-response-strip");
}
