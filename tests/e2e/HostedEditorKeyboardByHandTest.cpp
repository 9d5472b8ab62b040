#include <gtest/gtest.h>

#include "e2e/HostedEditorByHandFixture.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

// The keyboard user's path through the hosted editor, by hand: Tab goes through the
// controls as the page reads and every stop shows its focus; the detune bar takes
// its read-out's clicks and the keyboard as one control. Gestures are counted where
// the host hears them.
using namespace vestrel::e2e;

namespace
{
// The colour of every focus ring (the theme's bright accent).
const juce::Colour focusRingColour { 0xFFD7FF37 };
// A pixel this close to it reads as ring: the grain moves a channel by up to 8, and the
// nearest colour at rest on the page, the lime accent, is 55 away.
constexpr int ringTolerance = 16;
// Only a pixel that was this far from it at rest counts as shown by the focus: one
// that was lime already (BROWSE's outline) would show nothing a person could tell.
constexpr int restDistance = 60;
// Fewer ring pixels than this make no ring anyone would notice; the smallest ring, round
// a 28 px header chip, has about a hundred.
constexpr int visibleRingPixels = 60;
// A stop is given this long to show its focus: on a busy machine the window can take
// a while to catch up with a key.
constexpr int stopShowsWithinMs = 5000;
// More stops than the page has controls: Tab never came back round.
constexpr int mostStops = 120;

const juce::Point<int> footer { 550, 664 }; // takes no clicks: the page itself
const juce::Point<int> detuneReadout { 260, 296 };
const juce::Rectangle<int> dcwKnob { 31, 188, 52, 52 }; // oscillator 1's
// Inside the detune track, clear of the focus ring round it: what the inline editor covers.
const juce::Rectangle<int> insideDetuneTrack { 16, 289, 196, 14 };

// The sections in the order Tab goes through them (editor pixels at 100 %): the
// header left to right, then the synth page column by column; and how many stops each has.
struct Section
{
    const char* name;
    juce::Rectangle<int> area;
    int stops;
};

const Section sections[] = {
    { "header", { 0, 0, 1100, 64 }, 10 },         // < > BROWSE A/B -1 +1 GLIDE LEGATO MASTER settings
    { "OSC 1", { 8, 72, 280, 200 }, 18 },         // 8 waves, A D S R, 3 knobs, 3 chips
    { "DETUNE", { 8, 280, 280, 32 }, 1 },         // the bar, read-out and all
    { "OSC 2", { 8, 320, 280, 200 }, 18 },
    { "SUB", { 8, 528, 280, 52 }, 2 },            // knob, level
    { "NOISE", { 8, 588, 280, 52 }, 3 },          // colour, knob, level
    { "FILTER", { 296, 72, 568, 492 }, 9 },       // model, 4 chips, A D S R
    { "DRIVE", { 296, 572, 568, 68 }, 3 },        // mode, on, amount
    { "LFO 1", { 872, 72, 220, 204 }, 6 },        // source, rate, depth, shape, sync, bpm
    { "ENVELOPES", { 872, 284, 220, 128 }, 2 },
    { "MIDI", { 872, 420, 220, 128 }, 4 },
    { "EXPAND MATRIX", { 872, 596, 220, 44 }, 1 },
};

constexpr int noSection = -1;

int sectionOf (juce::Rectangle<int> ring)
{
    for (int i = 0; i < static_cast<int> (std::size (sections)); ++i)
        if (sections[i].area.expanded (4).contains (ring.getCentre()))
            return i;

    return noSection;
}

// Where the focus shows: round the pixels of the ring's colour that the window shows
// now where it showed no lime at rest.
struct FocusMark
{
    juce::Rectangle<int> box;
    int pixels = 0;

    bool operator== (const FocusMark& other) const { return box == other.box && pixels == other.pixels; }
    bool operator!= (const FocusMark& other) const { return ! (*this == other); }
};

FocusMark focusMarkOf (const juce::Image& now, const juce::Image& atRest)
{
    FocusMark mark;

    if (! now.isValid() || ! atRest.isValid())
        return mark;

    for (int y = 0; y < now.getHeight(); ++y)
    {
        for (int x = 0; x < now.getWidth(); ++x)
        {
            if (rgbDistance (now.getPixelAt (x, y), focusRingColour) > ringTolerance
                || rgbDistance (atRest.getPixelAt (x, y), focusRingColour) <= restDistance)
                continue;

            const juce::Rectangle<int> pixel { x, y, 1, 1 };
            mark.box = mark.pixels == 0 ? pixel : mark.box.getUnion (pixel);
            ++mark.pixels;
        }
    }

    return mark;
}

// Whether a stop comes after the one before it as the page reads: to its right on the
// same row, or on a row below it.
bool readsAfter (juce::Rectangle<int> before, juce::Rectangle<int> after)
{
    const auto sameRow = after.getCentreY() >= before.getY() && after.getCentreY() < before.getBottom();
    return sameRow ? after.getX() > before.getX() : after.getCentreY() >= before.getBottom();
}

std::string describe (juce::Rectangle<int> box) { return box.isEmpty() ? "nothing" : box.toString().toStdString(); }

// A parameter as the host sees it, by its name, and the gestures the host hears on it.
struct AtTheHost : private juce::AudioProcessorParameter::Listener
{
    AtTheHost (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (64) == name)
                parameter = p;

        if (parameter != nullptr)
            parameter->addListener (this);
    }

    ~AtTheHost() override
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    float normalised() const { return parameter != nullptr ? parameter->getValue() : 0.0f; }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter* parameter = nullptr;
    int begun = 0;
    int ended = 0;
};

// The detune's range runs from -100 to +100 cents.
struct DetuneAtTheHost : public AtTheHost
{
    explicit DetuneAtTheHost (juce::AudioPluginInstance& plugin) : AtTheHost (plugin, "osc 2 detune") {}

    double cents() const { return -100.0 + 200.0 * normalised(); }
    bool isAt (double expected) const { return std::abs (cents() - expected) < 0.01; }
};
} // namespace

TEST_P (HostedEditorByHand, TabGoesThroughEveryControlAsThePageReadsAndEachShowsItsFocus)
{
    User user { *window };

    // The page holds the keyboard; nothing shows focus.
    user.click (footer);
    settle (200);
    const auto atRest = grabScreen (*window);
    ASSERT_EQ (focusMarkOf (atRest, atRest).pixels, 0);

    // Each Tab, as a person types it; the ring is read once it holds still. The round
    // ends back at the first stop that showed its focus.
    std::vector<FocusMark> stops;
    std::optional<size_t> firstShown;

    for (int i = 0; i < mostStops; ++i)
    {
        xdotool ({ "key", "Tab" });
        FocusMark mark, previous;
        const auto moved = dispatchUntil (
            [&]
            {
                previous = mark;
                mark = focusMarkOf (grabScreen (*window), atRest);
                return mark.pixels >= visibleRingPixels && mark == previous && (stops.empty() || mark.box != stops.back().box);
            },
            stopShowsWithinMs);

        // A ring still where the last stop was shows nothing of this one.
        if (! moved && ! stops.empty() && mark.box == stops.back().box)
            mark = {};

        if (firstShown.has_value() && mark.box == stops[*firstShown].box)
            break;

        if (! firstShown.has_value() && mark.pixels >= visibleRingPixels)
            firstShown = stops.size();

        stops.push_back (mark);
    }

    saveSnapshot (grabScreen (*window), juce::String ("hosted-editor-tab-round-") + GetParam().name);

    int expectedStops = 0;
    for (const auto& section : sections)
        expectedStops += section.stops;

    ASSERT_TRUE (firstShown.has_value()) << "no stop showed its focus";
    ASSERT_LT (static_cast<int> (stops.size()), mostStops) << "Tab never came back to the first control";
    // One whole round, from that first stop on: those before it came round again.
    stops.erase (stops.begin(), stops.begin() + static_cast<std::ptrdiff_t> (*firstShown));
    EXPECT_EQ (static_cast<int> (stops.size()), expectedStops);

    std::ostringstream unseen, outOfOrder;
    std::vector<int> stopsIn (std::size (sections), 0);
    int lastSection = 0;

    for (size_t i = 0; i < stops.size(); ++i)
    {
        const auto& stop = stops[i];
        const auto before = i > 0 ? describe (stops[i - 1].box) : std::string ("the page");

        if (stop.pixels < visibleRingPixels)
        {
            unseen << "\n  stop " << i << " (after " << before << ") shows " << stop.pixels << " ring pixels";
            continue;
        }

        const auto section = sectionOf (stop.box);

        if (section == noSection)
        {
            outOfOrder << "\n  stop " << i << " at " << describe (stop.box) << " is in no section";
            continue;
        }

        ++stopsIn[static_cast<size_t> (section)];

        if (section < lastSection)
            outOfOrder << "\n  stop " << i << " at " << describe (stop.box) << " goes back to " << sections[section].name
                       << " from " << sections[lastSection].name;
        else if (section == lastSection && i > 0 && ! readsAfter (stops[i - 1].box, stop.box))
            outOfOrder << "\n  stop " << i << " at " << describe (stop.box) << " doesn't read after " << before;

        lastSection = section;
    }

    EXPECT_TRUE (unseen.str().empty()) << "stops that show no focus:" << unseen.str();
    EXPECT_TRUE (outOfOrder.str().empty()) << "stops out of reading order:" << outOfOrder.str();

    for (size_t s = 0; s < std::size (sections); ++s)
        EXPECT_EQ (stopsIn[s], sections[s].stops) << "stops in " << sections[s].name;
}

TEST_P (HostedEditorByHand, TheDetuneReadoutIsPartOfTheBarForTheMouseAndTheKeyboard)
{
    User user { *window };
    DetuneAtTheHost detune { plugin() };
    ASSERT_NE (detune.parameter, nullptr);
    ASSERT_TRUE (detune.isAt (0.0));

    const auto trackAsAtRest = [&] (const juce::Image& atRest)
    { return largestDifference (grabScreen (*window), atRest, insideDetuneTrack) <= grainTolerance; };
    const auto editorOpenOver = [&] (const juce::Image& atRest)
    { return dispatchUntil ([&] { return ! trackAsAtRest (atRest); }, 3000); };
    const auto editorClosedOver = [&] (const juce::Image& atRest)
    { return dispatchUntil ([&] { return trackAsAtRest (atRest); }, 3000); };

    user.click (footer);
    settle (200);
    const auto atZero = grabScreen (*window);

    // A double-click on the read-out opens the bar's editor; Return writes what was typed
    // as one gesture.
    user.click (detuneReadout, 2);
    ASSERT_TRUE (editorOpenOver (atZero)) << "a double-click on the read-out opened nothing";
    user.type ("12");
    user.key ("Return");
    EXPECT_TRUE (dispatchUntil ([&] { return detune.isAt (12.0); }, 3000)) << "the detune is " << detune.cents();
    EXPECT_EQ (detune.begun, 1);
    EXPECT_EQ (detune.ended, 1);

    // Esc leaves the detune and tells the host nothing.
    user.click (footer);
    settle (200);
    const auto atTwelve = grabScreen (*window);
    user.click (detuneReadout, 2);
    ASSERT_TRUE (editorOpenOver (atTwelve)) << "the second double-click on the read-out opened nothing";
    user.type ("50");
    user.key ("Escape");
    EXPECT_TRUE (editorClosedOver (atTwelve)) << "Esc left the editor open";
    EXPECT_TRUE (detune.isAt (12.0)) << "the detune is " << detune.cents();
    EXPECT_EQ (detune.begun, 1);
    EXPECT_EQ (detune.ended, 1);

    // The bar keeps the keyboard: each arrow is a cent and one gesture, Return opens the
    // editor and Esc closes it without one.
    user.key ("Right");
    user.key ("Right");
    user.key ("Up");
    user.key ("Left");
    EXPECT_TRUE (dispatchUntil ([&] { return detune.isAt (14.0); }, 3000)) << "the detune is " << detune.cents();
    EXPECT_EQ (detune.begun, 5);
    EXPECT_EQ (detune.ended, 5);

    const auto atFourteen = grabScreen (*window);
    user.key ("Return");
    EXPECT_TRUE (editorOpenOver (atFourteen)) << "Return on the bar opened nothing";
    user.key ("Escape");
    EXPECT_TRUE (editorClosedOver (atFourteen)) << "Esc left the editor open";
    EXPECT_TRUE (detune.isAt (14.0)) << "the detune is " << detune.cents();
    EXPECT_EQ (detune.begun, 5);
    EXPECT_EQ (detune.ended, 5);
    saveSnapshot (grabScreen (*window), juce::String ("hosted-editor-detune-by-hand-") + GetParam().name);
}

TEST_P (HostedEditorByHand, AClickedKnobShowsItsFocusOnceTheMouseLeavesAndEachArrowIsOneEdit)
{
    User user { *window };
    AtTheHost dcw { plugin(), "osc 1 dcw" };
    ASSERT_NE (dcw.parameter, nullptr);

    user.click (footer);
    settle (200);
    const auto atRest = grabScreen (*window);

    user.click (dcwKnob.getCentre());
    user.moveTo (footer);
    FocusMark mark;
    EXPECT_TRUE (dispatchUntil ([&] { return (mark = focusMarkOf (grabScreen (*window), atRest)).pixels >= visibleRingPixels; }, 3000))
        << "the clicked knob shows " << mark.pixels << " ring pixels";
    EXPECT_TRUE (dcwKnob.contains (mark.box)) << "the ring shows at " << describe (mark.box);

    const auto begun = dcw.begun, ended = dcw.ended;
    const auto before = dcw.normalised();
    user.key ("Up");
    user.key ("Up");
    EXPECT_TRUE (dispatchUntil ([&] { return dcw.ended == ended + 2; }, 3000)) << dcw.ended - ended << " edits ended";
    EXPECT_EQ (dcw.begun, begun + 2);
    EXPECT_GT (dcw.normalised(), before);
    saveSnapshot (grabScreen (*window), juce::String ("hosted-editor-knob-focused-") + GetParam().name);
}
