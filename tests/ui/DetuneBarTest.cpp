#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/StripTestSupport.h"
#include "ui/Theme.h"
#include "ui/widgets/DetuneBar.h"
#include "ui/widgets/ValueChip.h"

#include <iterator>
#include <memory>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
const juce::String cent = juce::String::charToString (0x00a2);

// The bar as the synth page places it, 280 × 32: track (4, 5, 208, 22), centre
// (108, 16), and 102 px of travel either side for 100 cents.
constexpr float centreX = 108.0f;
constexpr float centreY = 16.0f;
constexpr float travel = 102.0f;

float thumbXFor (float cents) { return centreX + cents / 100.0f * travel; }

// The middle of the thumb's lime core on a row 3.5 px above the track's middle,
// above the fill, where only the thumb is lime.
float thumbCentre (const juce::Image& zoomed)
{
    const auto span = spanOf (zoomed, centreY - 3.5f, theme::accent);
    return span.isEmpty() ? -1.0f : (span.getStart() + span.getEnd()) * 0.5f;
}

struct DetuneBars : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    void setReal (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    float cents() { return parameter ("osc2Detune").convertFrom0to1 (parameter ("osc2Detune").getValue()); }

    // A press at one x, drags through the others, the release at the last.
    static void drag (DetuneBar& bar, float from, const std::vector<float>& path)
    {
        const juce::Point<float> down { from, 16.0f };
        bar.mouseDown (mouseOn (bar, down, down, false));
        auto last = down;

        for (auto x : path)
            bar.mouseDrag (mouseOn (bar, last = { x, 16.0f }, down, true));

        bar.mouseUp (mouseOn (bar, last, down, true));
    }

    static void wheel (DetuneBar& bar, float deltaY)
    {
        const juce::Point<float> at { 60.0f, 16.0f };
        bar.mouseWheelMove (mouseOn (bar, at, at, false), { 0.0f, deltaY, false, false, false });
    }

    // Lets the editor's posted callbacks and its deferred deletion run.
    static bool editorCloses (DetuneBar& bar)
    {
        return dispatchUntil ([&] { return bar.getInlineEditor() == nullptr && bar.getNumChildComponents() == 1; });
    }

    VestrelAudioProcessor processor;
};
} // namespace

//==============================================================================
TEST (DetuneReadout, ShowsWholeSignedCents)
{
    const std::pair<double, juce::String> cases[] = {
        { 7.4, "+7 " + cent },   { -12.0, "-12 " + cent }, { -0.4, "0 " + cent },      { 0.0, "0 " + cent },
        { 12.7, "+13 " + cent }, { 100.0, "+100 " + cent }, { -99.6, "-100 " + cent },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatDetune (value), text) << value;
}

TEST_F (DetuneBars, AtThePagesSizeTheReadoutSitsAtTheRightEnd)
{
    DetuneBar bar (processor.apvts);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 280, 32));
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    auto& readout = bar.getReadout();
    EXPECT_EQ (readout.getParentComponent(), &bar);
    EXPECT_EQ (readout.getParameter(), nullptr);
    EXPECT_EQ (readout.getBounds(), juce::Rectangle<int> (224, 5, 56, 22));
    EXPECT_EQ (readout.getValueText(), "0 " + cent);

    bar.setSize (300, 40);
    EXPECT_EQ (readout.getBounds(), juce::Rectangle<int> (244, 9, 56, 22));
}

TEST_F (DetuneBars, TrackFillAndThumbAtFullDetune)
{
    setReal ("osc2Detune", 100.0f);
    DetuneBar bar (processor.apvts);
    const auto image = renderOnPage (bar);

    // The thumb's circle is (204, 10, 12, 12): lime inside a 2 px ring of the panel colour.
    EXPECT_TRUE (colourAt (image, 210.0f, 16.0f, theme::accent));
    EXPECT_TRUE (colourAt (image, 204.0f, 16.0f, theme::panel));
    EXPECT_TRUE (colourAt (image, 215.8f, 16.0f, theme::panel));
    EXPECT_TRUE (colourAt (image, 210.0f, 9.4f, theme::panel));
    EXPECT_TRUE (colourAt (image, 217.3f, 16.0f, theme::background)); // past the track's end, before the read-out
    EXPECT_TRUE (colourAt (image, 210.0f, 8.5f, theme::surface));

    // The fill is (108, 13.5, 102, 5).
    EXPECT_TRUE (colourAt (image, 150.0f, 13.6f, theme::accent));
    EXPECT_TRUE (colourAt (image, 150.0f, 13.4f, theme::surface));
    EXPECT_TRUE (colourAt (image, 150.0f, 18.4f, theme::accent));
    EXPECT_TRUE (colourAt (image, 150.0f, 18.6f, theme::surface));
    EXPECT_TRUE (colourAt (image, 107.4f, 16.0f, theme::surface)); // it starts at the centre

    // The centre mark: 1 px wide and 19 high, centred on (108, 16).
    EXPECT_TRUE (colourAt (image, 107.6f, 10.0f, theme::text));
    EXPECT_TRUE (colourAt (image, 108.4f, 10.0f, theme::text));
    EXPECT_TRUE (colourAt (image, 107.4f, 10.0f, theme::surface));
    EXPECT_TRUE (colourAt (image, 108.6f, 10.0f, theme::surface));
    EXPECT_TRUE (colourAt (image, 108.0f, 6.6f, theme::text));
    EXPECT_TRUE (colourAt (image, 108.0f, 6.4f, theme::surface));
    EXPECT_TRUE (colourAt (image, 108.0f, 25.4f, theme::text));
    EXPECT_TRUE (colourAt (image, 108.0f, 25.6f, theme::surface));

    // The groove: surface with a faint hairline edge, on the page background.
    EXPECT_TRUE (colourAt (image, 4.1f, 16.0f, theme::surface.overlaidWith (theme::hairline.withAlpha ((juce::uint8) 82))));
    EXPECT_TRUE (colourAt (image, 3.9f, 16.0f, theme::background));
    EXPECT_TRUE (colourAt (image, 60.0f, 5.1f, theme::surface.overlaidWith (theme::hairline.withAlpha ((juce::uint8) 82))));

    EXPECT_EQ (bar.getReadout().getValueText(), "+100 " + cent);
}

TEST_F (DetuneBars, ThumbAndFillSitAtTheCentsValueWhateverTheDetuneMode)
{
    // The bar edits the detune in cents; in hz mode the hertz detune is another
    // parameter, and the bar keeps showing the cents.
    struct Case
    {
        float cents;
        int mode; // 0 cents, 1 hz
        float hz;
    };

    const Case cases[] = { { -100.0f, 0, 0.0f }, { -37.0f, 0, 0.0f }, { 0.0f, 0, 0.0f },
                           { 25.0f, 0, 0.0f },   { -37.0f, 1, 15.0f }, { 25.0f, 1, -20.0f } };

    std::vector<juce::Image> inCentsMode;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cents) + (c.mode == 0 ? " cents mode" : " hz mode"));
        setReal ("osc2Detune", c.cents);
        setReal ("detuneMode", static_cast<float> (c.mode));
        setReal ("osc2DetuneHz", c.hz);

        DetuneBar bar (processor.apvts);
        const auto image = renderOnPage (bar);
        const auto thumbX = thumbXFor (c.cents);
        EXPECT_NEAR (thumbCentre (image), thumbX, 0.3f);

        // The fill runs from the centre to the thumb, and nowhere on the other side.
        if (c.cents != 0.0f)
        {
            const auto halfway = (centreX + thumbX) * 0.5f;
            EXPECT_TRUE (colourAt (image, halfway, centreY, theme::accent));
            EXPECT_TRUE (colourAt (image, centreX - (halfway - centreX), centreY, theme::surface));
        }

        EXPECT_EQ (bar.getReadout().getValueText(), formatDetune (c.cents));

        if (c.mode == 0)
            inCentsMode.push_back (image);
        else
            EXPECT_TRUE (sameImage (image, c.cents < 0.0f ? inCentsMode[1] : inCentsMode[3]));
    }
}

TEST_F (DetuneBars, CaptionAndReadoutText)
{
    DetuneBar bar (processor.apvts);
    const auto image = renderOnPage (bar);

    // "DETUNE" in the caption's colour at the left of the track, clear of the thumb.
    const auto caption = (juce::Rectangle<float> (8, 6, 60, 20) * zoom).toNearestInt();
    EXPECT_EQ (hex (strongestInk (image, caption, theme::surface)), hex (theme::text));
    const auto inkEnds = spanOf (image, 16.0f, theme::text);
    EXPECT_GE (inkEnds.getStart(), 8.0f);
    EXPECT_LT (inkEnds.getStart(), 10.0f);

    // The read-out chip shows the value bright on its card.
    const auto chipText = (juce::Rectangle<float> (228, 8, 48, 16) * zoom).toNearestInt();
    EXPECT_EQ (hex (strongestInk (image, chipText, theme::surface)), hex (theme::textBright));
}

TEST_F (DetuneBars, TheCaptionReadsWhereverTheThumbIs)
{
    DetuneBar bar (processor.apvts);
    // Everything left of the read-out's slice: the caption is the only text there.
    const juce::Rectangle<float> trackSide { 0.0f, 0.0f, 280.0f - 64.0f, 32.0f };

    // At no detune the caption lies on the bare track.
    const auto atCentre = legibleTextIn (bar, trackSide);
    ASSERT_GT (atCentre, 150);

    for (const auto cents : { -85.0f, -100.0f, -30.0f, 85.0f, 100.0f })
    {
        SCOPED_TRACE (cents);
        setReal ("osc2Detune", cents);
        EXPECT_GE (legibleTextIn (bar, trackSide), 0.8 * atCentre);

        if (cents == -85.0f)
            saveSnapshot (renderOnPage (bar), "detune-bar-at-minus-85-4x");
    }
}

//==============================================================================
TEST_F (DetuneBars, ADragMovesTheValueWithTheMouseInOneGesture)
{
    // 208 px of track sweep the 200 cents: 52 px are 50 cents.
    struct Case
    {
        float start;
        float pressX;
        std::vector<float> path;
        std::vector<float> written;
    };

    const Case cases[] = {
        { 0.0f, 108.0f, { 160.0f }, { 50.0f } },
        { 0.0f, 108.0f, { 134.0f, 212.0f, 400.0f }, { 25.0f, 100.0f } }, // nothing new past the end
        { 0.0f, 108.0f, { 56.0f, -300.0f }, { -50.0f, -100.0f } },
        { 40.0f, 30.0f, { 56.0f, 4.0f }, { 65.0f, 15.0f } }, // relative to where the press landed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " from x " + juce::String (c.pressX));
        setReal ("osc2Detune", c.start);
        DetuneBar bar (processor.apvts);
        HostLog host (processor.apvts, { "osc2Detune" });

        drag (bar, c.pressX, c.path);

        EXPECT_EQ (editsIn (host.events), 1);
        ASSERT_EQ (host.values.size(), c.written.size());
        for (size_t i = 0; i < c.written.size(); ++i)
            EXPECT_NEAR (parameter ("osc2Detune").convertFrom0to1 (host.values[i]), c.written[i], 1.0e-3f) << i;
    }

    // A press whose release never came, and a bar that goes mid-drag: every
    // gesture still closes. The first press moved nothing and told the host nothing.
    HostLog host (processor.apvts, { "osc2Detune" });
    auto bar = std::make_unique<DetuneBar> (processor.apvts);
    const juce::Point<float> down { 108.0f, 16.0f };
    bar->mouseDown (mouseOn (*bar, down, down, false));
    bar->mouseDown (mouseOn (*bar, down, down, false));
    bar->mouseDrag (mouseOn (*bar, { 120.0f, 16.0f }, down, true));
    bar.reset();
    EXPECT_EQ (editsIn (host.events), 1);
    EXPECT_EQ (host.events.size(), 3u);
}

TEST_F (DetuneBars, OnScreenADragFollowsTheMouseAndTheThumbFollowsTheValue)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    DetuneBar bar (processor.apvts);
    window.addAndMakeVisible (bar);
    bar.setTopLeftPosition (20, 20);
    HostLog host (processor.apvts, { "osc2Detune" });

    window.mouse (bar, { 108.0f, 16.0f }, true);
    window.mouse (bar, { 130.0f, 16.0f }, true);
    window.mouse (bar, { 134.0f, 16.0f }, true);
    window.mouse (bar, { 134.0f, 16.0f }, false);

    EXPECT_EQ (editsIn (host.events), 1);
    EXPECT_NEAR (cents(), 25.0f, 1.0e-3f);
    EXPECT_TRUE (dispatchUntil ([&] { return bar.getReadout().getValueText() == "+25 " + cent; }));
    EXPECT_NEAR (thumbCentre (renderOnPage (bar)), thumbXFor (25.0f), 0.3f);
}

TEST_F (DetuneBars, TheWheelMovesACentPerUnitOfTravel)
{
    struct WheelCatcher : public juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } holder;

    setReal ("osc2Detune", 10.0f);
    DetuneBar bar (processor.apvts);
    holder.addAndMakeVisible (bar);
    HostLog host (processor.apvts, { "osc2Detune" });

    wheel (bar, 1.0f);
    EXPECT_NEAR (cents(), 11.0f, 1.0e-3f);
    wheel (bar, -2.5f);
    EXPECT_NEAR (cents(), 8.5f, 1.0e-3f);
    EXPECT_EQ (editsIn (host.events), 2);
    EXPECT_EQ (host.events.size(), 6u);

    setReal ("osc2Detune", 99.5f);
    wheel (bar, 3.0f);
    EXPECT_NEAR (cents(), 100.0f, 1.0e-3f);

    // Sideways scrolling isn't the bar's: nothing written, the holder scrolls.
    host.events.clear();
    bar.mouseWheelMove (mouseOn (bar, { 60, 16 }, { 60, 16 }, false), { 1.0f, 0.0f, false, false, false });
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (holder.wheels, 1);
}

TEST_F (DetuneBars, ABarWithNoTrackLeftIgnoresDragsButNotTheWheel)
{
    DetuneBar bar (processor.apvts);
    bar.setSize (72, 32); // 64 px of read-out slice and 8 px of insets: no track
    HostLog host (processor.apvts, { "osc2Detune" });

    drag (bar, 10.0f, { 40.0f, 70.0f });
    EXPECT_EQ (editsIn (host.events), 0);
    EXPECT_FLOAT_EQ (cents(), 0.0f);

    bar.beginInlineEdit();
    ASSERT_NE (bar.getInlineEditor(), nullptr);
    EXPECT_EQ (bar.getInlineEditor()->getBounds(), juce::Rectangle<int> (4, 5, 0, 22));

    wheel (bar, 2.0f);
    EXPECT_NEAR (cents(), 2.0f, 1.0e-3f);

    // One pixel more and the whole range lies in that pixel.
    bar.setSize (73, 32);
    drag (bar, 10.0f, { 11.0f });
    EXPECT_NEAR (cents(), 100.0f, 1.0e-3f);
}

//==============================================================================
TEST_F (DetuneBars, DoubleClickOpensTheDetuneAsTheReadoutShowsIt)
{
    setReal ("osc2Detune", -12.4f);
    DetuneBar bar (processor.apvts);
    const juce::Point<float> at { 60.0f, 16.0f };
    bar.mouseDoubleClick (mouseOn (bar, at, at, false, 2));

    auto* editor = bar.getInlineEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "-12 " + cent);
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 5));
    EXPECT_EQ (editor->getParentComponent(), &bar);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (4, 5, 208, 22));
    EXPECT_EQ (editor->getBorder(), juce::BorderSize<int> (1, 4, 1, 4));
    EXPECT_EQ (describeFont (editor->getFont()), describeFont (makeFont (fontSpecFor (FontRole::value))));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::backgroundColourId)), hex (theme::surface));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::outlineColourId)), hex (theme::accentBright));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::focusedOutlineColourId)), hex (theme::accentBright));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::textColourId)), hex (theme::textBright));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::highlightColourId)), hex (theme::accent.withAlpha ((juce::uint8) 76)));

    // Resizing the bar keeps the editor on the track.
    bar.setSize (200, 40);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (4, 5, 128, 30));

    setReal ("osc2Detune", 7.0f);
    bar.beginInlineEdit(); // a second opening replaces the first
    ASSERT_NE (bar.getInlineEditor(), nullptr);
    EXPECT_NE (bar.getInlineEditor(), editor);
    EXPECT_EQ (bar.getInlineEditor()->getText(), "+7 " + cent);
}

TEST_F (DetuneBars, TheReadoutIsPartOfTheBarAndTakesNothingOfItsOwn)
{
    DetuneBar bar (processor.apvts);
    bar.setVisible (true);
    auto& readout = bar.getReadout();

    // The bar takes the keyboard; the read-out takes neither the focus nor the mouse, so
    // a press or a double-click on it reaches the bar.
    EXPECT_TRUE (bar.getWantsKeyboardFocus());
    EXPECT_FALSE (readout.getWantsKeyboardFocus());
    EXPECT_EQ (bar.getComponentAt (readout.getBounds().getCentre()), &bar);

    const auto onReadout = readout.getBounds().getCentre().toFloat();
    bar.mouseDoubleClick (mouseOn (bar, onReadout, onReadout, false, 2));
    EXPECT_NE (bar.getInlineEditor(), nullptr);
}

TEST_F (DetuneBars, KeysOnTheBarStepACentAsOneEditOrOpenTheEditor)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        float from;
        bool handled;
        float to;
        int edits;
        bool opensEditor;
    };

    const auto key = [] (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0); };
    const Case cases[] = {
        { "right", key (juce::KeyPress::rightKey), 10.0f, true, 11.0f, 1, false },
        { "up", key (juce::KeyPress::upKey), 10.0f, true, 11.0f, 1, false },
        { "left", key (juce::KeyPress::leftKey), 10.0f, true, 9.0f, 1, false },
        { "down", key (juce::KeyPress::downKey), -3.0f, true, -4.0f, 1, false },
        { "right at the top", key (juce::KeyPress::rightKey), 100.0f, true, 100.0f, 0, false },
        { "left at the bottom", key (juce::KeyPress::leftKey), -100.0f, true, -100.0f, 0, false },
        { "return", key (juce::KeyPress::returnKey), 10.0f, true, 10.0f, 0, true },
        { "space", key (juce::KeyPress::spaceKey), 10.0f, true, 10.0f, 0, true },
        { "shift + right", key (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier), 10.0f, false, 10.0f, 0, false },
        { "ctrl + return", key (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier), 10.0f, false, 10.0f, 0, false },
        { "a letter", key ('a'), 10.0f, false, 10.0f, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setReal ("osc2Detune", c.from);
        DetuneBar bar (processor.apvts);
        HostLog host (processor.apvts, { "osc2Detune" });

        EXPECT_EQ (bar.keyPressed (c.key), c.handled);
        EXPECT_NEAR (cents(), c.to, 1.0e-3f);
        EXPECT_EQ (editsIn (host.events), c.edits);
        EXPECT_EQ (bar.getInlineEditor() != nullptr, c.opensEditor);
    }
}

TEST_F (DetuneBars, ReturnCommitsTheTypedCentsClampedInOneGesture)
{
    struct Case
    {
        const char* typed;
        float expected;
        const char* readout;
    };

    // A bare number is cents, as the read-out shows them; "st" are semitones.
    const Case cases[] = {
        { "12.7", 12.7f, "+13" },       { "-250", -100.0f, "-100" },  { "500", 100.0f, "+100" },
        { "-inf", -100.0f, "-100" },    { "inf", 100.0f, "+100" },    { "-3.2 cents", -3.2f, "-3" },
        { "12 ct", 12.0f, "+12" },      { "12\xc2\xa2", 12.0f, "+12" }, { "+15 \xc2\xa2", 15.0f, "+15" },
        { "\xe2\x88\x92" "20", -20.0f, "-20" }, { "0.5 st", 50.0f, "+50" }, { "-1ST", -100.0f, "-100" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        setReal ("osc2Detune", 33.0f);
        DetuneBar bar (processor.apvts);
        HostLog host (processor.apvts, { "osc2Detune" });

        bar.beginInlineEdit();
        ASSERT_NE (bar.getInlineEditor(), nullptr);
        bar.getInlineEditor()->insertTextAtCaret (juce::String::fromUTF8 (c.typed)); // replaces the selected value
        EXPECT_TRUE (bar.getInlineEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

        ASSERT_TRUE (editorCloses (bar));
        EXPECT_EQ (editsIn (host.events), 1);
        EXPECT_EQ (host.values.size(), 1u);
        EXPECT_NEAR (cents(), c.expected, 1.0e-3f);

        renderOnPage (bar);
        EXPECT_EQ (bar.getReadout().getValueText(), juce::String (c.readout) + " " + cent);
    }
}

TEST_F (DetuneBars, AnEditLeftAsItOpenedWritesNothing)
{
    // 7.4 cents read "+7 ¢": Return on that text leaves 7.4, and the host hears nothing.
    setReal ("osc2Detune", 7.4f);
    DetuneBar bar (processor.apvts);
    HostLog host (processor.apvts, { "osc2Detune" });

    bar.beginInlineEdit();
    ASSERT_NE (bar.getInlineEditor(), nullptr);
    ASSERT_EQ (bar.getInlineEditor()->getText(), "+7 " + cent);
    EXPECT_TRUE (bar.getInlineEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (editorCloses (bar));

    EXPECT_TRUE (host.events.empty());
    EXPECT_NEAR (cents(), 7.4f, 1.0e-4f);
}

TEST_F (DetuneBars, EscapeClosesTheEditorAndLeavesTheDetune)
{
    setReal ("osc2Detune", 33.0f);
    auto bar = std::make_unique<DetuneBar> (processor.apvts);
    HostLog host (processor.apvts, { "osc2Detune" });

    bar->beginInlineEdit();
    bar->getInlineEditor()->insertTextAtCaret ("-80");
    EXPECT_TRUE (bar->getInlineEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (editorCloses (*bar));
    EXPECT_TRUE (host.events.empty());
    EXPECT_NEAR (cents(), 33.0f, 1.0e-3f);

    // A bar that goes with its editor open, or with one waiting for deletion.
    bar->beginInlineEdit();
    bar.reset();
    dispatchUntil ([] { return false; }, 30);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (DetuneBars, OnScreenTypingAndClickingElsewhereCommits)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    DetuneBar bar (processor.apvts);
    juce::TextButton other ("elsewhere");
    window.addAndMakeVisible (bar);
    window.addAndMakeVisible (other);
    bar.setTopLeftPosition (20, 20);
    other.setBounds (20, 100, 80, 24);
    other.setWantsKeyboardFocus (true);
    HostLog host (processor.apvts, { "osc2Detune" });

    // A real double-click: its presses move nothing, so the host hears nothing.
    for (int click = 0; click < 2; ++click)
    {
        window.mouse (bar, { 60.0f, 16.0f }, true);
        window.mouse (bar, { 60.0f, 16.0f }, false);
    }

    ASSERT_NE (bar.getInlineEditor(), nullptr);
    EXPECT_TRUE (host.events.empty());
    ASSERT_TRUE (focusOn (*bar.getInlineEditor()));
    saveSnapshot (window.createComponentSnapshot (bar.getBounds().expanded (4), true, 3.0f), "detune-bar-editing-3x");

    window.type ("500");
    ASSERT_TRUE (focusOn (other));
    ASSERT_TRUE (editorCloses (bar));
    EXPECT_EQ (editsIn (host.events), 1);
    EXPECT_NEAR (cents(), 100.0f, 1.0e-3f);
    EXPECT_TRUE (dispatchUntil ([&] { return bar.getReadout().getValueText() == "+100 " + cent; }));
}

//==============================================================================
TEST_F (DetuneBars, HostAutomationMovesTheThumbAndTheReadout)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    auto bar = std::make_unique<WatchedDisplay<DetuneBar>> (processor.apvts);
    window.addAndMakeVisible (*bar);
    bar->setTopLeftPosition (20, 20);
    ASSERT_TRUE (dispatchUntil ([&] { return bar->paints > 0; }));

    // From a thread of the host's own, with no mouse anywhere near.
    for (const auto value : { -40.0f, 100.0f, 7.4f })
    {
        SCOPED_TRACE (value);
        setFromHost (parameter ("osc2Detune"), parameter ("osc2Detune").convertTo0to1 (value));
        EXPECT_TRUE (dispatchUntil ([&] { return bar->getReadout().getValueText() == formatDetune (value); }));
        EXPECT_NEAR (thumbCentre (renderOnPage (*bar)), thumbXFor (value), 0.3f);
    }

    // Once the value stands still, so does the bar: handing the read-out the text
    // it already shows must not start a cycle of repaints.
    settle (100);
    const auto paintsBefore = bar->paints;
    settle (200);
    EXPECT_LE (bar->paints, paintsBefore + 1);

    // A bar gone before its repaint arrives, or gone altogether, hears nothing more.
    setFromHost (parameter ("osc2Detune"), 0.2f);
    bar.reset();
    setFromHost (parameter ("osc2Detune"), 0.8f);
    settle (50);
}

//==============================================================================
TEST (DetuneBarWithoutItsParameter, ShowsZeroAtTheCentreAndTakesNoEdits)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "osc2DetuneHz", 1 }, "hz",
                                                             juce::NormalisableRange<float> (-20.0f, 20.0f), 5.0f));
    PartialTreeProcessor partial (std::move (layout));
    auto& other = *partial.tree.getParameter ("osc2DetuneHz");
    const auto before = other.getValue();

    DetuneBar bar (partial.tree);
    EXPECT_EQ (bar.getRealValue(), 0.0);
    const auto image = renderOnPage (bar);
    EXPECT_NEAR (thumbCentre (image), centreX, 0.3f);
    EXPECT_EQ (bar.getReadout().getValueText(), "0 " + cent);

    const juce::Point<float> at { 60.0f, 16.0f };
    bar.mouseDown (mouseOn (bar, at, at, false));
    bar.mouseDrag (mouseOn (bar, { 150.0f, 16.0f }, at, true));
    bar.mouseUp (mouseOn (bar, { 150.0f, 16.0f }, at, true));
    bar.mouseWheelMove (mouseOn (bar, at, at, false), { 0.0f, 3.0f, false, false, false });
    bar.mouseDoubleClick (mouseOn (bar, at, at, false, 2));
    bar.setRealValue (50.0);
    bar.commitInlineEdit();
    EXPECT_FALSE (bar.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_FALSE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    EXPECT_EQ (bar.getInlineEditor(), nullptr);
    EXPECT_EQ (other.getValue(), before);

    // Nothing for the keys to do: no Tab stop.
    EXPECT_FALSE (bar.getWantsKeyboardFocus());
}

//==============================================================================
TEST_F (DetuneBars, AtEveryValueAndWidthTheThumbShowsWhereTheDetuneSits)
{
    struct Shot
    {
        float cents;
        int width;
    };

    const Shot shots[] = { { -100.0f, 280 }, { -37.0f, 280 }, { 0.0f, 280 }, { 12.7f, 280 }, { 100.0f, 280 }, { 30.0f, 140 } };

    // All of them side by side, for a person to look over.
    auto sheet = blankImage (300 * 3, static_cast<int> (std::size (shots)) * 40 * 3);
    juce::Graphics g (sheet);
    g.fillAll (theme::background);
    int row = 0;

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (juce::String (shot.cents) + " cents, " + juce::String (shot.width) + " px");
        setReal ("osc2Detune", shot.cents);
        DetuneBar bar (processor.apvts);
        bar.setSize (shot.width, 32);

        // The track runs from x 4 to 64 + 4 px short of the right end; the thumb
        // travels from its middle to 2 px short of either end, 100 cents each way.
        const auto track = static_cast<float> (shot.width - 64 - 8);
        const auto expectedX = 4.0f + track * 0.5f + shot.cents / 100.0f * (track * 0.5f - 2.0f);
        EXPECT_NEAR (thumbCentre (renderOnPage (bar)), expectedX, 0.3f);
        EXPECT_EQ (bar.getReadout().getValueText(), formatDetune (shot.cents));

        g.drawImageAt (renderOnPage (bar, 3.0f), 30, row++ * 40 * 3 + 12);
    }

    saveSnapshot (sheet, "detune-bar-states-3x");
}
