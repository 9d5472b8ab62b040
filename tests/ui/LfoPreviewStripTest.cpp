#include <gtest/gtest.h>

#include "engine/Lfo.h"
#include "engine/Random48.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/LfoCard.h"
#include "ui/widgets/LfoPreviewStrip.h"

#include <cmath>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
enum Shape
{
    sine = 0,
    triangle = 1,
    square = 2,
    sampleHold = 3
};

const char* shapeName (int shape)
{
    const char* names[] = { "sine", "triangle", "square", "sample-and-hold" };
    return names[shape];
}

float frac (float u) { return u - std::floor (u); }

// What the strip shows of each shape at u cycles: what the engine's LFO plays at
// that phase of its cycle. Sample-and-hold holds, through each cycle, one of sixteen
// values of the engine's generator from the strip's seed, round and round.
float expectedShape (int shape, float u)
{
    if (shape == sampleHold)
    {
        auto state = LfoPreviewStrip::heldValueSeed;
        float held = 0.0f;
        for (int cycle = 0; cycle <= static_cast<int> (std::floor (u)) % 16; ++cycle)
            held = vestrel::nextBipolarRandom (state);
        return held;
    }

    vestrel::Lfo lfo;
    lfo.shape = shape;
    lfo.phase = frac (u);
    return lfo.nextValue();
}

// The 256 points of the trace for a 280 × 70 strip: two cycles from `phase` across
// the plot (8 px inside the edges), full depth swinging 40 % of the plot height
// either side of the centre, and almost no depth drawn at 0.22.
std::vector<juce::Point<float>> expectedTrace (int shape, float depth, float phase)
{
    const auto w = 264.0f, h = 54.0f, centre = 35.0f;
    const auto amplitude = depth < 0.02f ? 0.22f : depth;
    std::vector<juce::Point<float>> points;

    for (int i = 0; i < 256; ++i)
    {
        const auto along = static_cast<float> (i) / 255.0f;
        points.push_back ({ w * along + 8.0f, centre - amplitude * expectedShape (shape, phase + 2.0f * along) * h * 0.4f });
    }

    return points;
}

// The colours a point of the trace may show: the LFO's own colour, or at (almost) no
// depth that colour faint, over the well or over the centre line.
std::vector<juce::Colour> traceColours (float depth)
{
    if (depth >= 0.02f)
        return { theme::sourceLfo1 };

    const auto faint = theme::sourceLfo1.withAlpha (static_cast<juce::uint8> (87));
    const auto centreLine = theme::well.overlaidWith (theme::hairline.withAlpha (static_cast<juce::uint8> (0x2E)));
    return { theme::well.overlaidWith (faint), centreLine.overlaidWith (faint) };
}

juce::Image grid (const std::vector<juce::Image>& images, int columns)
{
    const auto cellW = images.front().getWidth() + 12;
    const auto cellH = images.front().getHeight() + 12;
    const auto rows = (static_cast<int> (images.size()) + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellW + 12, rows * cellH + 12, true);
    juce::Graphics g (sheet);
    g.fillAll (theme::background);

    for (size_t i = 0; i < images.size(); ++i)
        g.drawImageAt (images[i], 12 + static_cast<int> (i) % columns * cellW, 12 + static_cast<int> (i) / columns * cellH);

    return sheet;
}

struct LfoPreviews : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    void setReal (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    void expectTrace (LfoPreviewStrip& strip, int shape, float depth)
    {
        const auto scaled = strip.createComponentSnapshot (strip.getLocalBounds(), true, checkScale);
        const auto trace = expectedTrace (shape, depth, strip.getPreviewPhase());

        // Every point but the two butt ends lies on the drawn trace, and where it runs
        // flat nothing is drawn above or below it.
        for (size_t i = 1; i + 1 < trace.size(); ++i)
        {
            EXPECT_TRUE (onTrace (scaled, trace[i], traceColours (depth))) << "point " << i;
            EXPECT_TRUE (cleanAwayFromTrace (scaled, trace, i, 1.0f, 69.0f)) << "point " << i;
        }
    }

    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
TEST_F (LfoPreviews, EachFrameMovesThePictureByTheRateOverThirtyFramesASecond)
{
    struct Case
    {
        const char* what;
        bool synced;
        float bpm;
        float rateNormalised;
        float cyclesPerFrame;
    };

    const Case cases[] = {
        { "free 1 Hz", false, 120.0f, 0.5f, 1.0f / 30.0f },
        { "free 20 Hz", false, 120.0f, 1.0f, 2.0f / 3.0f },
        { "free 0.05 Hz", false, 120.0f, 0.0f, 0.05f / 30.0f },
        { "1/4 at 120 BPM", true, 120.0f, 3.0f / 9.0f, 2.0f / 30.0f },
        { "1/8 at 120 BPM", true, 120.0f, 0.5f, 4.0f / 30.0f },
        { "1/32 at 240 BPM", true, 240.0f, 1.0f, 32.0f / 30.0f },
        { "1/1 at 40 BPM", true, 40.0f, 0.0f, (40.0f / 60.0f / 4.0f) / 30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setReal ("lfo1Sync", c.synced ? 1.0f : 0.0f);
        setReal ("lfoSyncBpm", c.bpm);
        parameter ("lfo1Rate").setValueNotifyingHost (c.rateNormalised);

        LfoPreviewStrip strip (processor.apvts);
        EXPECT_EQ (strip.getPreviewPhase(), 0.0f);
        strip.timerCallback();
        EXPECT_NEAR (strip.getPreviewPhase(), c.cyclesPerFrame, 1.0e-6f);

        for (int frame = 0; frame < 5; ++frame)
            strip.timerCallback();
        EXPECT_NEAR (strip.getPreviewPhase(), 6.0f * c.cyclesPerFrame, 1.0e-5f);
    }
}

TEST_F (LfoPreviews, AnimatesEvery33MsAndStaysPreciseHoweverLongItRuns)
{
    LfoPreviewStrip strip (processor.apvts);
    EXPECT_FALSE (strip.isTimerRunning()) << "off screen it stands still";
    ASSERT_TRUE (putOnScreen (strip));
    EXPECT_TRUE (strip.isTimerRunning());
    EXPECT_EQ (strip.getTimerInterval(), 33);
    EXPECT_EQ (strip.getLocalBounds(), juce::Rectangle<int> (0, 0, 280, 70));
    strip.stopTimer(); // the test drives the frames itself

    // The fastest it goes: 1/32 notes at 240 BPM, over a cycle per frame.
    setReal ("lfo1Sync", 1.0f);
    setReal ("lfoSyncBpm", 240.0f);
    parameter ("lfo1Rate").setValueNotifyingHost (1.0f);
    const auto step = 32.0f / 30.0f;

    // Hours of animation: the phase wraps at 16 cycles, so every frame still steps
    // by the rate (an ever-growing float would step in ever coarser jumps).
    for (int frame = 0; frame < 200000; ++frame)
    {
        const auto before = strip.getPreviewPhase();
        strip.timerCallback();
        const auto after = strip.getPreviewPhase();
        ASSERT_GE (after, 0.0f) << "frame " << frame;
        ASSERT_LT (after, 16.0f) << "frame " << frame;
        ASSERT_NEAR (std::fmod (after - before + 16.0f, 16.0f), step, 1.0e-4f) << "frame " << frame;
    }
}

TEST_F (LfoPreviews, TraceShowsTheShapeAtTheDepthFromThePhase)
{
    struct Case
    {
        int shape;
        float depth;
        int framesAt20Hz; // each frame moves the picture on by 2/3 of a cycle
    };

    const Case cases[] = {
        { sine, 1.0f, 0 },       { sine, 0.6f, 1 },        { triangle, 1.0f, 0 },    { triangle, 0.5f, 2 },
        { square, 0.3f, 0 },     { square, 1.0f, 4 },      { sampleHold, 1.0f, 0 },  { sampleHold, 0.7f, 1 },
        { sampleHold, 1.0f, 23 }, // 15.33 cycles on: the picture spans the wrap at 16
        { sine, 0.0f, 0 },       { triangle, 0.019f, 1 },  { square, 0.02f, 1 },     { sampleHold, 0.0f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (shapeName (c.shape)) + " at depth " + std::to_string (c.depth) + " after "
                      + std::to_string (c.framesAt20Hz) + " frames");
        LfoPreviewStrip strip (processor.apvts);
        parameter ("lfo1Rate").setValueNotifyingHost (1.0f);
        for (int frame = 0; frame < c.framesAt20Hz; ++frame)
            strip.timerCallback();

        setReal ("lfo1Shape", static_cast<float> (c.shape));
        parameter ("lfo1Depth").setValueNotifyingHost (c.depth);
        expectTrace (strip, c.shape, c.depth);
    }
}

TEST_F (LfoPreviews, TheTriangleStartsAtItsTroughAsTheEngineDoes)
{
    // From phase 0 the engine's triangle rises from -1 to +1 at half a cycle; across
    // the strip's two cycles it is lowest at the left edge and the middle.
    vestrel::Lfo lfo;
    lfo.shape = triangle;
    EXPECT_FLOAT_EQ (lfo.nextValue(), -1.0f);

    LfoPreviewStrip strip (processor.apvts);
    setReal ("lfo1Shape", static_cast<float> (triangle));
    parameter ("lfo1Depth").setValueNotifyingHost (1.0f);
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());

    // The plot spans x 8..272 and y 8..62; full depth swings 21.6 px about y 35.
    for (const int x : { 9, 140 })
        EXPECT_GT (channelDistance (strongestInk (image, { x - 1, 52, 3, 8 }, theme::well), theme::well), 100)
            << "trough at x " << x;
    EXPECT_GT (channelDistance (strongestInk (image, { 73, 10, 3, 8 }, theme::well), theme::well), 100) << "peak";
}

TEST_F (LfoPreviews, ASyncedPreviewRunsAtTheTempoTheProcessorLastUsed)
{
    // The host's tempo rules the LFO whenever it reports one; the page's preview follows it.
    struct HostTempo final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm > 0.0)
                info.setBpm (bpm);
            return info;
        }
        double bpm = 0.0;
    } head;

    setReal ("lfo1Sync", 1.0f);
    setReal ("lfoSyncBpm", 120.0f);
    parameter ("lfo1Rate").setValueNotifyingHost (3.0f / 9.0f); // "1/4": one cycle a beat
    vestrel::ui::views::SingleCanvasView page (processor);
    auto& preview = page.lfoCard->preview;
    preview.stopTimer();

    const auto stepAt = [&] (double hostBpm)
    {
        head.bpm = hostBpm;
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.setPlayHead (nullptr);

        const auto before = preview.getPreviewPhase();
        preview.timerCallback();
        return preview.getPreviewPhase() - before;
    };

    EXPECT_NEAR (stepAt (90.0), 1.5f / 30.0f, 1.0e-5f);  // 90 BPM: 1.5 cycles a second
    EXPECT_NEAR (stepAt (174.0), 2.9f / 30.0f, 1.0e-5f);
    EXPECT_NEAR (stepAt (0.0), 2.0f / 30.0f, 1.0e-5f);   // no host tempo: the BPM parameter
}

TEST_F (LfoPreviews, FrameAndCentreLine)
{
    LfoPreviewStrip strip (processor.apvts);
    parameter ("lfo1Depth").setValueNotifyingHost (1.0f);

    // A sine from phase 0 peaks at x 41, far above the centre line.
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
    const auto halfCentreLine = theme::well.overlaidWith (theme::hairline.withAlpha (static_cast<juce::uint8> (0x17)));
    EXPECT_TRUE (pixelIs (image, 20, 5, theme::well));
    EXPECT_TRUE (pixelIs (image, 0, 35, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 140, 69, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 41, 34, halfCentreLine));
    EXPECT_TRUE (pixelIs (image, 41, 35, halfCentreLine));
    EXPECT_TRUE (pixelIs (image, 41, 36, theme::well));
    EXPECT_TRUE (pixelIs (image, 4, 35, theme::well)); // the line stops 8 px inside the edges
    EXPECT_TRUE (pixelIs (image, 275, 35, theme::well));
    EXPECT_EQ (hex (strongestInk (image, { 39, 10, 5, 8 }, theme::well)), hex (theme::sourceLfo1));

    // A strip narrower than 17 px paints only its frame.
    strip.setSize (16, 70);
    EXPECT_TRUE (noTrace (strip.createComponentSnapshot (strip.getLocalBounds(), true, checkScale)));
    strip.setSize (17, 70);
    EXPECT_FALSE (noTrace (strip.createComponentSnapshot (strip.getLocalBounds(), true, checkScale)));
}

TEST_F (LfoPreviews, RunsOnItsOwnAndFollowsTheHost)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    WatchedDisplay<LfoPreviewStrip> strip (processor.apvts);
    parameter ("lfo1Depth").setValueNotifyingHost (0.8f);
    strip.addToDesktop (0);
    strip.setVisible (true);

    // Nothing but its timer moves it: the picture scrolls and reaches the screen.
    ASSERT_TRUE (dispatchUntil ([&] { return strip.paints >= 3 && strip.getPreviewPhase() > 0.0f; }));

    // Automation changes the shape from the host's thread; the next frame shows it.
    setFromHost (*processor.apvts.getParameter ("lfo1Shape"), 1.0f); // the last shape, "s&h"
    const auto paintsBefore = strip.paints;
    ASSERT_TRUE (dispatchUntil ([&] { return strip.paints > paintsBefore; }));
    expectTrace (strip, sampleHold, 0.8f);
}

TEST_F (LfoPreviews, EveryShapeAtEveryDepthPartWayThroughItsCycle)
{
    std::vector<juce::Image> sheet; // all of them in a grid, for a person to look over

    for (const auto depth : { 1.0f, 0.5f, 0.0f })
        for (const auto shape : { sine, triangle, square, sampleHold })
        {
            SCOPED_TRACE (std::string (shapeName (shape)) + " at depth " + std::to_string (depth));
            LfoPreviewStrip strip (processor.apvts);
            parameter ("lfo1Rate").setValueNotifyingHost (0.3f);
            for (int frame = 0; frame < 5; ++frame)
                strip.timerCallback();
            setReal ("lfo1Shape", static_cast<float> (shape));
            parameter ("lfo1Depth").setValueNotifyingHost (depth);
            expectTrace (strip, shape, depth);
            sheet.push_back (strip.createComponentSnapshot (strip.getLocalBounds(), true, 2.0f));
        }

    saveSnapshot (grid (sheet, 2), "lfo-preview-shapes-2x");
}

//==============================================================================
TEST_F (LfoPreviews, DragSidewaysForRateAndUpwardsForDepthInOneGestureEach)
{
    LfoPreviewStrip strip (processor.apvts);
    parameter ("lfo1Rate").setValueNotifyingHost (0.25f);
    parameter ("lfo1Depth").setValueNotifyingHost (0.5f);
    HostLog host (processor.apvts, { "lfo1Rate", "lfo1Depth", "lfo1Shape" });

    // 240 px to the right span the rate, 200 px upwards the depth; both stop at the ends.
    const juce::Point<float> down { 100.0f, 40.0f };
    strip.mouseDown (mouseOn (strip, down, down, false));
    for (const auto to : { juce::Point<float> (160.0f, 20.0f), juce::Point<float> (400.0f, -200.0f),
                           juce::Point<float> (-200.0f, 300.0f) })
        strip.mouseDrag (mouseOn (strip, to, down, true));
    strip.mouseUp (mouseOn (strip, { -200.0f, 300.0f }, down, true));

    // Each gesture opens at the first value that changes its parameter.
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin lfo1Rate", "value lfo1Rate",
                                                        "begin lfo1Depth", "value lfo1Depth",
                                                        "value lfo1Rate", "value lfo1Depth",
                                                        "value lfo1Rate", "value lfo1Depth",
                                                        "end lfo1Rate", "end lfo1Depth" }));
    const std::vector<float> expected { 0.5f, 0.6f, 1.0f, 1.0f, 0.0f, 0.0f };
    ASSERT_EQ (host.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (host.values[i], expected[i], 1.0e-6f) << "value " << i;
}

TEST_F (LfoPreviews, MissingParametersFallBackAndADragWithoutDepthDoesNotStart)
{
    // Only a rate: no drag, and the picture is a sine at half depth.
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lfo1Rate", 1 }, "lfo 1 rate",
                                                                 vestrel::makeTimeRange (0.05f, 20.0f), 1.0f));
        PartialTreeProcessor partial (std::move (layout));
        LfoPreviewStrip strip (partial.tree);
        HostLog host (partial.tree, { "lfo1Rate" });

        const juce::Point<float> down { 100.0f, 40.0f };
        strip.mouseDown (mouseOn (strip, down, down, false));
        strip.mouseDrag (mouseOn (strip, { 200.0f, 0.0f }, down, true));
        strip.mouseUp (mouseOn (strip, { 200.0f, 0.0f }, down, true));
        EXPECT_TRUE (host.events.empty());

        strip.timerCallback();
        EXPECT_NEAR (strip.getPreviewPhase(), 1.0f / 30.0f, 1.0e-6f);

        const auto scaled = strip.createComponentSnapshot (strip.getLocalBounds(), true, checkScale);
        const auto trace = expectedTrace (sine, 0.5f, strip.getPreviewPhase());
        for (size_t i = 1; i + 1 < trace.size(); i += 3)
            EXPECT_TRUE (onTrace (scaled, trace[i], traceColours (0.5f))) << "point " << i;
    }

    // Synced without a rate or a tempo: eighth notes at 120 BPM, 4 Hz.
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "lfo1Sync", 1 }, "lfo 1 sync",
                                                                  juce::StringArray { "free", "sync" }, 1));
        PartialTreeProcessor partial (std::move (layout));
        LfoPreviewStrip strip (partial.tree);
        strip.timerCallback();
        EXPECT_NEAR (strip.getPreviewPhase(), 4.0f / 30.0f, 1.0e-6f);
    }
}
