#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/Theme.h"
#include "ui/widgets/AdsrRow.h"
#include "ui/widgets/KnobWidget.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
const char* const envelopeIDs[] = { "osc1DcwAttack", "osc1DcwDecay", "osc1DcwSustain", "osc1DcwRelease" };

// Knob positions (normalised) of attack, decay, sustain and release.
struct Envelope
{
    float attack, decay, sustain, release;
};

using Shape = std::array<juce::Point<float>, 5>;

// The drawn outline as the user reads it: up from the baseline to the peak, down to
// the sustain level, along the sustain stretch, down to the baseline. Attack, decay
// and release are as wide as their knob positions and the sustain stretch as wide as
// a whole knob turn. A row under 52 px draws it 6 px in from the sides and 4 px from
// top and bottom; a tall one in a band of up to 32 px, 8 px in, above its knobs.
Shape shapeFor (Envelope e, int width, int height)
{
    const bool compact = height < 52;
    const float left = compact ? 6.0f : 8.0f;
    const float top = compact ? 4.0f : 8.0f;
    const float w = (float) width - 2.0f * left;
    const float h = compact ? (float) height - 8.0f : std::min ((float) height - 16.0f - 85.0f - 8.0f, 32.0f);
    const float unit = w / (e.attack + e.decay + 1.0f + e.release);

    const float peakX = left + e.attack * unit;
    const float decayEndX = peakX + e.decay * unit;
    const float sustainY = top + (1.0f - e.sustain) * h;
    const float sustainEndX = decayEndX + unit;
    return { juce::Point<float> { left, top + h }, { peakX, top }, { decayEndX, sustainY }, { sustainEndX, sustainY },
             { sustainEndX + e.release * unit, top + h } };
}

float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
{
    const auto ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    const float t = lengthSquared > 0.0f ? juce::jlimit (0.0f, 1.0f, ((p - a).x * ab.x + (p - a).y * ab.y) / lengthSquared) : 0.0f;
    return p.getDistanceFrom (a + ab * t);
}

// The 1.5 px line shows along every segment of the shape, and no lime shows anywhere
// else in the rows [0, bottom) except the miter tip above a sharp peak (JUCE lets it
// reach three line widths beyond the corner).
::testing::AssertionResult drawsShape (const juce::Image& scaled, const Shape& shape, float bottom)
{
    for (size_t i = 0; i + 1 < shape.size(); ++i)
    {
        if (shape[i].getDistanceFrom (shape[i + 1]) < 0.5f)
            continue;

        for (const float t : { 0.05f, 0.25f, 0.5f, 0.75f, 0.95f })
        {
            const auto point = shape[i] + (shape[i + 1] - shape[i]) * t;
            if (auto onLine = onTrace (scaled, point, { theme::accent }); ! onLine)
                return onLine << " (segment " << i << ")";
        }
    }

    for (int row = 0; row < (int) (bottom * checkScale); ++row)
        for (int column = 0; column < scaled.getWidth(); ++column)
        {
            if (limeInk (scaled.getPixelAt (column, row)) <= 40)
                continue;

            const juce::Point<float> p { ((float) column + 0.5f) / checkScale, ((float) row + 0.5f) / checkScale };
            float nearest = 1.0e9f;
            for (size_t i = 0; i + 1 < shape.size(); ++i)
                nearest = std::min (nearest, distanceToSegment (p, shape[i], shape[i + 1]));

            const bool miterTip = p.getDistanceFrom (shape[1]) < 5.0f && p.y < shape[1].y + 0.5f;

            if (nearest > 1.0f && ! miterTip)
                return ::testing::AssertionFailure() << "lime at (" << p.x << ", " << p.y << "), " << nearest
                                                     << " px off the shape";
        }

    return ::testing::AssertionSuccess();
}

// Bounding box of the lime pixels of a snapshot at scale 1 in rows [0, bottom).
juce::Rectangle<int> limeBounds (const juce::Image& image, int bottom)
{
    juce::Rectangle<int> box;

    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (limeInk (image.getPixelAt (x, y)) > 8)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

    return box;
}

KnobWidget& knobOf (AdsrRow& row, int index)
{
    auto* knob = dynamic_cast<KnobWidget*> (row.getChildComponent (index));
    jassert (knob != nullptr);
    return *knob;
}

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    static juce::int64 tick = 0;
    const auto time = juce::Time (juce::Time::currentTimeMillis() + ++tick);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, downAt, time,
                             1, at != downAt);
}

struct EnvelopeRow : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (int stage) { return *processor.apvts.getParameter (envelopeIDs[stage]); }

    void set (Envelope e)
    {
        const float values[] = { e.attack, e.decay, e.sustain, e.release };
        for (int stage = 0; stage < 4; ++stage)
            parameter (stage).setValueNotifyingHost (values[stage]);
    }

    juce::Image poll (AdsrRow& r)
    {
        r.timerCallback();
        return r.createComponentSnapshot (r.getLocalBounds(), true, checkScale);
    }

    VestrelAudioProcessor processor;
    AdsrRow row { processor.apvts, envelopeIDs[0], envelopeIDs[1], envelopeIDs[2], envelopeIDs[3] };
};
} // namespace

//==============================================================================
TEST_F (EnvelopeRow, CompactRowDrawsTheShapeOfTheFourKnobPositions)
{
    // The oscillator card's row: 264 x 28, the shape alone from (6, 24) to (258, 24)
    // with its peak at y 4. Corners worked out by hand for each case.
    struct Case
    {
        const char* what;
        Envelope envelope;
        Shape corners;
    };

    const Case cases[] = {
        { "ordinary", { 0.5f, 0.25f, 0.5f, 0.25f }, { { { 6, 24 }, { 69, 4 }, { 100.5f, 14 }, { 226.5f, 14 }, { 258, 24 } } } },
        { "sustain 1: decay flat along the top", { 0.25f, 0.5f, 1.0f, 0.25f },
          { { { 6, 24 }, { 37.5f, 4 }, { 100.5f, 4 }, { 226.5f, 4 }, { 258, 24 } } } },
        { "sustain 0: sustain on the bottom line", { 0.25f, 0.25f, 0.0f, 0.5f },
          { { { 6, 24 }, { 37.5f, 4 }, { 69, 24 }, { 195, 24 }, { 258, 24 } } } },
        { "attack 0: a vertical rise at the left edge", { 0.0f, 0.5f, 0.5f, 0.5f },
          { { { 6, 24 }, { 6, 4 }, { 69, 14 }, { 195, 14 }, { 258, 24 } } } },
        { "all at 0", { 0.0f, 0.0f, 0.0f, 0.0f }, { { { 6, 24 }, { 6, 4 }, { 6, 24 }, { 258, 24 }, { 258, 24 } } } },
        { "all at 1", { 1.0f, 1.0f, 1.0f, 1.0f }, { { { 6, 24 }, { 69, 4 }, { 132, 4 }, { 195, 4 }, { 258, 24 } } } },
    };

    row.setSize (264, 28);

    for (const auto& c : cases)
    {
        set (c.envelope);
        const auto image = poll (row);
        EXPECT_TRUE (drawsShape (image, c.corners, 28.0f)) << c.what;
        EXPECT_TRUE (drawsShape (image, shapeFor (c.envelope, 264, 28), 28.0f)) << c.what;

        // The panel shows around it; no knob is drawn into the row.
        EXPECT_TRUE (pixelIs (image, 132 * (int) checkScale, 1 * (int) checkScale, theme::panel, 0)) << c.what;
        EXPECT_TRUE (pixelIs (image, 132 * (int) checkScale, 26 * (int) checkScale, theme::panel, 0)) << c.what;
    }
}

TEST_F (EnvelopeRow, ShowsAnOrdinaryEnvelopeUntilTheFirstPollThenTheParameters)
{
    set ({ 0.0f, 0.0f, 0.0f, 1.0f });

    AdsrRow fresh (processor.apvts, envelopeIDs[0], envelopeIDs[1], envelopeIDs[2], envelopeIDs[3]);
    fresh.setSize (264, 28);

    // Before the first poll: attack 0.1, decay 0.1, sustain 0.7, release 0.2. Off
    // screen nothing polls.
    const auto before = fresh.createComponentSnapshot (fresh.getLocalBounds(), true, checkScale);
    EXPECT_TRUE (drawsShape (before, shapeFor ({ 0.1f, 0.1f, 0.7f, 0.2f }, 264, 28), 28.0f));
    EXPECT_FALSE (fresh.isTimerRunning());

    // On screen it polls at once, then every 50 ms.
    ASSERT_TRUE (putOnScreen (fresh));
    EXPECT_TRUE (fresh.isTimerRunning());
    EXPECT_EQ (fresh.getTimerInterval(), 50);
    const auto shown = fresh.createComponentSnapshot (fresh.getLocalBounds(), true, checkScale);
    EXPECT_TRUE (drawsShape (shown, shapeFor ({ 0.0f, 0.0f, 0.0f, 1.0f }, 264, 28), 28.0f));
}

TEST_F (EnvelopeRow, TallRowDrawsTheShapeInABandAboveFourBoundKnobs)
{
    // Its own size, 280 x 141: the band from y 8 to 40, the knobs 66 x 85 from y 48.
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 280, 141));

    const Envelope envelope { 0.5f, 0.25f, 0.5f, 0.25f };
    set (envelope);
    const auto image = poll (row);
    EXPECT_TRUE (drawsShape (image, { { { 8, 40 }, { 74, 8 }, { 107, 24 }, { 239, 24 }, { 272, 40 } } }, 46.0f));

    const char* const labels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    const int xs[] = { 8, 74, 140, 206 };
    const float values[] = { envelope.attack, envelope.decay, envelope.sustain, envelope.release };

    ASSERT_EQ (row.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = knobOf (row, i);
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (xs[i], 48, 66, 85)) << labels[i];
        EXPECT_TRUE (knob.isVisible()) << labels[i];
        EXPECT_EQ (knob.getLabel(), labels[i]);
        EXPECT_EQ (knob.getSizeClass(), KnobWidget::compact);
        EXPECT_FALSE (knob.isBipolar());
        EXPECT_FALSE (knob.isModulated());
        // Bound: the knob sits where its parameter is.
        EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), values[i], 1.0e-5) << labels[i];
    }

    // The knobs are really drawn under the band: a value arc (lime) below y 48.
    const auto scale1 = row.createComponentSnapshot (row.getLocalBounds());
    EXPECT_FALSE (noTrace (scale1.getClippedImage ({ 0, 48, 280, 93 })));
}

TEST_F (EnvelopeRow, LayoutFollowsTheHeight)
{
    // Under 52 px the shape alone; 52 to 124 the knobs alone over the full height;
    // from 125 the band over the knobs, which get what the band and its gap leave.
    struct Case
    {
        int width, height;
        bool knobsShown;
        juce::Rectangle<int> firstKnob;
        int knobStep;
        bool shapeDrawn;
    };

    const Case cases[] = {
        { 264, 28, false, {}, 0, true },
        { 280, 51, false, {}, 0, true },
        { 280, 52, true, { 8, 0, 66, 52 }, 66, false },
        { 280, 100, true, { 8, 0, 66, 100 }, 66, false },
        { 280, 124, true, { 8, 0, 66, 124 }, 66, false },
        { 280, 125, true, { 8, 32, 66, 85 }, 66, true },   // band 16 px high
        { 300, 200, true, { 8, 48, 71, 144 }, 71, true },  // band capped at 32
        { 10, 141, true, { 8, 48, 0, 85 }, 0, true },      // narrower than the margins: empty knobs
    };

    for (const auto& c : cases)
    {
        row.setSize (c.width, c.height);
        const auto where = std::to_string (c.width) + " x " + std::to_string (c.height);

        for (int i = 0; i < 4; ++i)
        {
            auto& knob = knobOf (row, i);
            EXPECT_EQ (knob.isVisible(), c.knobsShown) << where;
            EXPECT_EQ (knob.getBounds(), c.firstKnob.translated (i * c.knobStep, 0)) << where << ", knob " << i;
        }

        // The row's own drawing, without its knobs: the shape, or the panel alone.
        auto own = blankImage (c.width, c.height);
        {
            juce::Graphics g (own);
            row.paint (g);
        }
        EXPECT_EQ (! noTrace (own), c.shapeDrawn) << where;
        EXPECT_TRUE (pixelIs (own, c.width / 2, c.height - 3, theme::panel, 0)) << where;
    }

    row.setSize (280, 125);
    set ({ 1.0f, 0.0f, 0.5f, 0.0f });
    EXPECT_TRUE (drawsShape (poll (row), { { { 8, 24 }, { 140, 8 }, { 140, 16 }, { 272, 16 }, { 272, 24 } } }, 30.0f));
}

//==============================================================================
TEST_F (EnvelopeRow, HostAutomationShowsOnTheNextPoll)
{
    row.setSize (264, 28);
    const Envelope first { 0.3f, 0.6f, 0.8f, 0.4f };
    set (first);
    poll (row);

    // From the host's thread, as automation writes.
    const Envelope second { 0.9f, 0.1f, 0.2f, 0.7f };
    const float values[] = { second.attack, second.decay, second.sustain, second.release };
    for (int stage = 0; stage < 4; ++stage)
        setFromHost (parameter (stage), values[stage]);

    // Until the poll the row still shows what it last read.
    EXPECT_TRUE (drawsShape (row.createComponentSnapshot (row.getLocalBounds(), true, checkScale), shapeFor (first, 264, 28), 28.0f));
    EXPECT_TRUE (drawsShape (poll (row), shapeFor (second, 264, 28), 28.0f));

    // The knobs follow the host too, once their updates reach the message thread.
    row.setSize (280, 141);
    EXPECT_TRUE (dispatchUntil ([&]
                                {
                                    for (int stage = 0; stage < 4; ++stage)
                                        if (std::abs (knobOf (row, stage).valueToProportionOfLength (knobOf (row, stage).getValue())
                                                      - values[stage])
                                            > 1.0e-5)
                                            return false;
                                    return true;
                                }));
}


TEST_F (EnvelopeRow, APollRedrawsEveryPixelTheShapeMovesAndNothingBelowIt)
{
    // For each size, a change from one envelope to another: the pixels either shape
    // inks must all lie inside what the poll asks to be redrawn, or a trace of the
    // old shape would stay on screen. A sustain of 0 lays the line on the band's
    // last rows. The repaint requests are caught where a cached image would hear
    // of them, so no window (and no display timing) is involved.
    struct Case
    {
        int width, height;
        Envelope from, to;
        int shapeBottom; // where the shape's area ends and the knobs begin
    };

    const Case cases[] = {
        { 264, 28, { 0.5f, 0.5f, 0.0f, 0.5f }, { 0.2f, 0.3f, 1.0f, 0.1f }, 28 },
        { 280, 48, { 0.5f, 0.5f, 0.0f, 0.5f }, { 0.2f, 0.3f, 1.0f, 0.1f }, 48 },
        { 280, 141, { 0.5f, 0.5f, 0.0f, 0.5f }, { 0.2f, 0.3f, 1.0f, 0.1f }, 48 },
    };

    struct RepaintRecorder : public juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::RectangleList<int>& r) : requested (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { requested.add ({ 0, 0, 1 << 20, 1 << 20 }); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { requested.add (area); return false; }
        void releaseResources() override {}
        juce::RectangleList<int>& requested;
    };

    for (const auto& c : cases)
    {
        const auto where = std::to_string (c.width) + " x " + std::to_string (c.height);
        AdsrRow polled (processor.apvts, envelopeIDs[0], envelopeIDs[1], envelopeIDs[2], envelopeIDs[3]);
        polled.stopTimer(); // polls come from the test alone
        polled.setSize (c.width, c.height);
        set (c.from);
        polled.timerCallback();
        const auto oldInk = limeBounds (polled.createComponentSnapshot (polled.getLocalBounds()), c.shapeBottom);

        juce::RectangleList<int> redrawn;
        polled.setVisible (true);
        polled.setCachedComponentImage (new RepaintRecorder (redrawn));

        set (c.to);
        redrawn.clear();
        polled.timerCallback();

        polled.setCachedComponentImage (nullptr);
        const auto newInk = limeBounds (polled.createComponentSnapshot (polled.getLocalBounds()), c.shapeBottom);

        EXPECT_TRUE (redrawn.containsRectangle (oldInk)) << where << ": old shape at " << oldInk.toString().toStdString()
                                                         << ", redrawn " << redrawn.getBounds().toString().toStdString();
        EXPECT_TRUE (redrawn.containsRectangle (newInk)) << where << ": new shape at " << newInk.toString().toStdString();
        // Full width, and not into the knobs.
        EXPECT_EQ (redrawn.getBounds().getX(), 0) << where;
        EXPECT_EQ (redrawn.getBounds().getWidth(), c.width) << where;
        EXPECT_LE (redrawn.getBounds().getBottom(), c.shapeBottom) << where;

        polled.setCachedComponentImage (new RepaintRecorder (redrawn));

        // A move smaller than 0.00001 in every value redraws nothing.
        for (int stage = 0; stage < 4; ++stage)
            parameter (stage).setValueNotifyingHost (parameter (stage).getValue() + 0.000004f);
        redrawn.clear();
        polled.timerCallback();
        EXPECT_TRUE (redrawn.isEmpty()) << where;

        // A poll with nothing moved redraws nothing either.
        polled.timerCallback();
        EXPECT_TRUE (redrawn.isEmpty()) << where;

        polled.setCachedComponentImage (nullptr);
    }
}

TEST_F (EnvelopeRow, RunsItsOwnPollOnAWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    WatchedDisplay<AdsrRow> shown (processor.apvts, envelopeIDs[0], envelopeIDs[1], envelopeIDs[2], envelopeIDs[3]);
    shown.setSize (264, 28);
    shown.addToDesktop (0);
    shown.setVisible (true);
    settle();

    const Envelope target { 0.7f, 0.2f, 0.3f, 0.6f };
    const float values[] = { target.attack, target.decay, target.sustain, target.release };
    const auto paintsBefore = shown.paints;
    for (int stage = 0; stage < 4; ++stage)
        setFromHost (parameter (stage), values[stage]);

    // Nothing but the row's own timer reads the new values.
    ASSERT_TRUE (dispatchUntil ([&] { return shown.paints > paintsBefore; }));
    EXPECT_TRUE (dispatchUntil ([&]
                                {
                                    const auto image = shown.createComponentSnapshot (shown.getLocalBounds(), true, checkScale);
                                    return static_cast<bool> (drawsShape (image, shapeFor (target, 264, 28), 28.0f));
                                }));
}

//==============================================================================
TEST_F (EnvelopeRow, DraggingAKnobEditsItsStageInOneGestureAndTheShapeFollows)
{
    // 25 px of upward drag are a tenth of a knob's travel.
    const Envelope start { 0.3f, 0.4f, 0.5f, 0.2f };

    for (int stage = 0; stage < 4; ++stage)
    {
        set (start);
        poll (row);
        HostLog host (processor.apvts, { envelopeIDs[0], envelopeIDs[1], envelopeIDs[2], envelopeIDs[3] });

        auto& knob = knobOf (row, stage);
        const juce::Point<float> down { 33.0f, 26.0f };
        knob.mouseDown (mouseEvent (knob, down, down));
        knob.mouseDrag (mouseEvent (knob, down.translated (0.0f, -10.0f), down));
        knob.mouseDrag (mouseEvent (knob, down.translated (0.0f, -25.0f), down));
        knob.mouseUp (mouseEvent (knob, down.translated (0.0f, -25.0f), down));

        const std::string id = envelopeIDs[stage];
        EXPECT_EQ (host.events, (std::vector<std::string> { "begin " + id, "value " + id, "value " + id, "end " + id }));

        float expected[] = { start.attack, start.decay, start.sustain, start.release };
        expected[stage] += 0.1f;
        for (int other = 0; other < 4; ++other)
            EXPECT_NEAR (parameter (other).getValue(), expected[other], 1.0e-5f) << id << " dragged, stage " << other;

        const Envelope moved { expected[0], expected[1], expected[2], expected[3] };
        EXPECT_TRUE (drawsShape (poll (row), shapeFor (moved, 280, 141), 46.0f)) << id;
    }
}

TEST_F (EnvelopeRow, MissingParametersDrawAtZeroAndTheirKnobsStayUnbound)
{
    // A tree with only a sustain parameter: attack, decay and release read as 0.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "sus", 1 }, "sus",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    PartialTreeProcessor partial (std::move (layout));

    AdsrRow lonely (partial.tree, "att", "dec", "sus", "rel");
    lonely.setSize (264, 28);
    lonely.timerCallback();
    const auto image = lonely.createComponentSnapshot (lonely.getLocalBounds(), true, checkScale);
    EXPECT_TRUE (drawsShape (image, { { { 6, 24 }, { 6, 4 }, { 6, 19 }, { 258, 19 }, { 258, 24 } } }, 28.0f));

    // The bound knob follows its parameter; the others keep the slider's own range.
    EXPECT_DOUBLE_EQ (knobOf (lonely, 2).getValue(), 0.25);
    EXPECT_EQ (knobOf (lonely, 0).getMaximum(), 10.0); // a plain slider's 0..10
}

//==============================================================================
TEST_F (EnvelopeRow, EveryEnvelopeDrawsItsShapeInTheCompactAndTheTallRow)
{
    const Envelope envelopes[] = {
        { 0.3166f, 0.7071f, 0.8f, 0.6493f }, // the DCW envelope's defaults
        { 0.25f, 0.5f, 1.0f, 0.25f },        // sustain 1
        { 0.25f, 0.25f, 0.0f, 0.5f },        // sustain 0
        { 0.0f, 0.5f, 0.5f, 0.5f },          // attack 0
        { 0.0f, 0.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 1.0f, 1.0f },
    };

    // Every picture stacked in one sheet, for a person to look over.
    std::vector<juce::Image> pictures;

    for (const auto& e : envelopes)
    {
        SCOPED_TRACE (juce::String (e.attack) + " " + juce::String (e.decay) + " " + juce::String (e.sustain) + " "
                      + juce::String (e.release));
        set (e);
        row.setSize (264, 28);
        pictures.push_back (poll (row));
        EXPECT_TRUE (drawsShape (pictures.back(), shapeFor (e, 264, 28), 28.0f)) << "compact";

        // Tall, in the band above the knobs (which start at y 48).
        row.setSize (280, 141);
        EXPECT_TRUE (drawsShape (poll (row), shapeFor (e, 280, 141), 46.0f)) << "tall";
    }

    set (envelopes[0]);
    for (const int height : { 141, 100 })
    {
        row.setSize (280, height);
        pictures.push_back (poll (row));
    }

    int sheetHeight = 12, sheetWidth = 0;
    for (const auto& p : pictures)
    {
        sheetHeight += p.getHeight() + 12;
        sheetWidth = std::max (sheetWidth, p.getWidth() + 24);
    }

    juce::Image sheet (juce::Image::ARGB, sheetWidth, sheetHeight, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (theme::background);
        int y = 12;
        for (const auto& p : pictures)
        {
            g.drawImageAt (p, 12, y);
            y += p.getHeight() + 12;
        }
    }
    saveSnapshot (sheet, "adsr-row-states-4x");
}
