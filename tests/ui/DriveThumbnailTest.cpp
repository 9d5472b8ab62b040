/*
 * Tests the drive thumbnail, which draws the curve of the selected drive mode at the current drive
 * amount, follows host changes to those two parameters, and edits drive by a vertical drag or by
 * an inline editor opened with a double-click. The fixture owns a processor, and every thumbnail
 * is built on that processor's parameter tree. Its set() writes the mode and then the drive in dB.
 * The pixel checks compare snapshots with points recomputed here from the same formulas, and host
 * logs record the begin, value and end messages each gesture sends. Tests that need a real window
 * skip when there is no display.
 */
#include <gtest/gtest.h>

#include "engine/DriveShaper.h"
#include "processor/PluginProcessor.h"
#include "ui/DisplayTestSupport.h"
#include "ui/StripTestSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/widgets/DriveThumbnail.h"

#include <cmath>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// The values follow the order of the driveMode choices ("soft", "diode", "fold"), the same order
// the one-parameter layout at the end of the file declares. That lets a mode be converted with
// convertTo0to1 as a plain choice index.
enum Mode
{
    soft = 0,
    diode = 1,
    fold = 2
};

// Used only to label traces: any value other than 0 or 1 reads as "fold".
const char* modeName (int mode) { return mode == soft ? "soft" : mode == diode ? "diode" : "fold"; }

// What the curve should show at input x for a drive in dB: "soft" normalised to
// reach the corners, the engine's own diode, and the plain (un-anti-aliased) fold.
float expectedOutput (int mode, float x, float decibels)
{
    // Converts dB to a linear gain with a floor of 1, so negative drive can never shrink the
    // curve. For example, 0 dB gives 1, 6 dB about 1.995, 12 dB about 3.98 and 24 dB about 15.85.
    const auto gain = std::max (std::pow (10.0f, decibels / 20.0f), 1.0f);

    switch (mode)
    {
        // At unity gain "soft" is the plain diagonal y = x, which the 0 dB check in
        // ReadsAsAPictureOfTheShaper depends on. Above unity, dividing by tanh(gain) sends x = ±1
        // exactly to ±1, so the curve reaches the corners of the plot.
        case soft: return gain <= 1.000001f ? x : std::tanh (x * gain) / std::tanh (gain);
        case diode: return vestrel::diodeTransfer (x, gain);
        // The fold's frequency grows with gain: (gain − 1) × 6 + 1 is 1 at 0 dB and about 18.9 at
        // 12 dB. Its peak of 0.7 keeps it inside the plot.
        default: return 0.7f * std::sin (x * ((gain - 1.0f) * 6.0f + 1.0f));
    }
}

// The 96 points the curve should pass through, in the thumbnail's coordinates: the
// input runs from −1 at the left to +1 at the right of the plot (4 px inside the
// edges), full-scale output reaches 45 % of the plot height from the middle.
std::vector<juce::Point<float>> expectedCurve (int mode, float decibels, juce::Rectangle<int> bounds)
{
    // The plot sits 4 px inside each edge. For the default 160 × 36 thumbnail that leaves w = 152
    // and h = 28.
    const auto w = static_cast<float> (bounds.getWidth()) - 8.0f;
    const auto h = static_cast<float> (bounds.getHeight()) - 8.0f;
    std::vector<juce::Point<float>> points;

    for (int i = 0; i < 96; ++i)
    {
        // along runs from 0 to exactly 1, because the last index, 95, is divided by 95. The input
        // x = 2·along − 1 then runs from −1 to +1.
        const auto along = static_cast<float> (i) / 95.0f;
        // The output is clamped to ±1 so that every expected point stays inside the plot.
        const auto y = juce::jlimit (-1.0f, 1.0f, expectedOutput (mode, 2.0f * along - 1.0f, decibels));
        // For the 36 px height, y = 0 lands on row 18 (the zero line), y = +1 on 18 − 12.6 = 5.4
        // and y = −1 on 30.6. These are the figures the hand-written points in
        // ReadsAsAPictureOfTheShaper use.
        points.push_back ({ w * along + 4.0f, h * 0.5f + 4.0f - h * 0.45f * y });
    }

    return points;
}

// The zero line: half a pixel of dim text at alpha 0x66, laid over the curve.
const juce::Colour zeroLine = theme::textDim.withAlpha (static_cast<juce::uint8> (0x66));

// Counts only direct children that are TextEditors. That shows both that a second double-click
// does not stack a second editor and that a closed editor has gone.
int editorsIn (juce::Component& thumbnail)
{
    int count = 0;

    for (auto* child : thumbnail.getChildren())
        count += dynamic_cast<juce::TextEditor*> (child) != nullptr ? 1 : 0;

    return count;
}

// Calls keyPressed straight on the editor, one character at a time, so typing does not depend on
// keyboard focus or on a display.
void type (juce::TextEditor& editor, const juce::String& text)
{
    for (auto character : text)
        editor.keyPressed (juce::KeyPress (static_cast<int> (character), {}, character));
}

// Lays snapshots out in a grid, with a gap of page background between them.
juce::Image grid (const std::vector<juce::Image>& images, int columns)
{
    // The first image sets the cell size for every image, each cell including a 12 px gap.
    const auto cellW = images.front().getWidth() + 12;
    const auto cellH = images.front().getHeight() + 12;
    // The row count is rounded up: twelve snapshots in three columns make four rows, and thirteen
    // would make five.
    const auto rows = (static_cast<int> (images.size()) + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellW + 12, rows * cellH + 12, true);
    juce::Graphics g (sheet);
    g.fillAll (theme::background);

    for (size_t i = 0; i < images.size(); ++i)
        g.drawImageAt (images[i], 12 + static_cast<int> (i) % columns * cellW, 12 + static_cast<int> (i) / columns * cellH);

    return sheet;
}

// The processor must outlive every thumbnail a test builds, because each thumbnail reads its
// parameter tree.
struct DriveThumbnails : public ::testing::Test
{
    juce::RangedAudioParameter& drive() { return *processor.apvts.getParameter ("drive"); }
    juce::RangedAudioParameter& driveMode() { return *processor.apvts.getParameter ("driveMode"); }

    void set (int mode, float decibels)
    {
        // Writes the mode's index through the choice parameter's normalised range. Going through
        // setValueNotifyingHost means the thumbnail's listeners hear the change just as they would
        // from the host.
        driveMode().setValueNotifyingHost (driveMode().convertTo0to1 (static_cast<float> (mode)));
        drive().setValueNotifyingHost (drive().convertTo0to1 (decibels));
    }

    // Reads the normalised value back in dB, so typed values can be compared in the unit the user
    // typed.
    float driveDb() { return drive().convertFrom0to1 (drive().getValue()); }

    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
TEST_F (DriveThumbnails, CurveIsTheTransferOfTheModeAtTheDriveAmount)
{
    DriveThumbnail thumbnail (processor.apvts);
    // The thumbnail's own default size; expectedCurve and the hand-written points below assume 160
    // × 36.
    EXPECT_EQ (thumbnail.getLocalBounds(), juce::Rectangle<int> (0, 0, 160, 36));
    // The up-down cursor matches the vertical-drag editing tested further down.
    EXPECT_TRUE (thumbnail.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    std::vector<juce::Image> sheet;

    // Four drive amounts for each of the three modes make twelve snapshots: three columns across
    // by four rows down in the saved sheet.
    for (const auto decibels : { 0.0f, 6.0f, 12.0f, 24.0f })
    {
        for (const auto mode : { soft, diode, fold })
        {
            SCOPED_TRACE (std::string (modeName (mode)) + " at " + std::to_string (decibels) + " dB");
            set (mode, decibels);

            const auto scaled = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
            const auto curve = expectedCurve (mode, decibels, thumbnail.getLocalBounds());

            // Every point but the two butt ends lies on the drawn curve (the zero line
            // crosses it in places), and nothing else is drawn above or below it.
            for (size_t i = 1; i + 1 < curve.size(); ++i)
            {
                EXPECT_TRUE (onTrace (scaled, curve[i], { theme::accent, theme::accent.overlaidWith (zeroLine) })) << "point " << i;
                EXPECT_TRUE (cleanAwayFromTrace (scaled, curve, i, 1.0f, 35.0f)) << "point " << i;
            }

            // The 3× snapshot only feeds the saved sheet; no check reads it.
            sheet.push_back (thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, 3.0f));
        }
    }

    saveSnapshot (grid (sheet, 3), "drive-thumbnail-modes-3x");
}

TEST_F (DriveThumbnails, ReadsAsAPictureOfTheShaper)
{
    DriveThumbnail thumbnail (processor.apvts);

    // At 0 dB "soft" is the plain diagonal, bottom-left to top-right.
    set (soft, 0.0f);
    auto image = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
    // At 0 dB "soft" is linear, so the points 5 % and 95 % of the way along the diagonal are x = 4
    // + 152 × 0.05 = 11.6, y = 30.6 − 25.2 × 0.05 = 29.34, and their mirror near the top right.
    EXPECT_TRUE (onTrace (image, { 4.0f + 152.0f * 0.05f, 30.6f - 25.2f * 0.05f }, { theme::accent }));
    EXPECT_TRUE (onTrace (image, { 4.0f + 152.0f * 0.95f, 30.6f - 25.2f * 0.95f }, { theme::accent }));
    // Through the middle, the zero line lies over it.
    EXPECT_TRUE (onTrace (image, { 80.0f, 18.0f }, { theme::accent.overlaidWith (zeroLine) }));

    // At 24 dB "soft" is almost a square step: the curve sits at the top a quarter of
    // the way in from the right, at the bottom a quarter from the left.
    set (soft, 24.0f);
    image = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
    // 118 = 4 + 152 × 0.75 and 42 = 4 + 152 × 0.25. At 24 dB the curve is already at ±1 at input
    // ±0.5, so its y values sit near the plot's limits of 5.4 and 30.6.
    EXPECT_TRUE (onTrace (image, { 118.0f, 5.6f }, { theme::accent }));
    EXPECT_TRUE (onTrace (image, { 42.0f, 30.4f }, { theme::accent }));

    // The well, the outline and, away from the curve, the zero line.
    image = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds());
    // At 24 dB the curve is at the bottom of the plot at x = 20, so (20, 10) shows bare well.
    EXPECT_TRUE (pixelIs (image, 20, 10, theme::well));
    // Column 0 and row 35 are the outer edges, where the hairline outline is drawn.
    EXPECT_TRUE (pixelIs (image, 0, 10, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 80, 35, theme::hairline));
    // The half-pixel zero line tints row 18 at half its alpha and leaves row 17 untouched.
    EXPECT_TRUE (pixelIs (image, 20, 18, theme::well.overlaidWith (zeroLine.withMultipliedAlpha (0.5f))));
    EXPECT_TRUE (pixelIs (image, 20, 17, theme::well));
}

TEST_F (DriveThumbnails, ANarrowOrFlatThumbnailPaintsOnlyItsFrame)
{
    DriveThumbnail thumbnail (processor.apvts);
    set (fold, 12.0f);

    // An 8 px width leaves a plot of 8 − 8 = 0 px across, and an 8 px height leaves 0 px high, so
    // neither size can hold a curve.
    for (const auto size : { juce::Point<int> (8, 36), juce::Point<int> (160, 8) })
    {
        thumbnail.setSize (size.x, size.y);
        const auto image = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
        EXPECT_TRUE (noTrace (image)) << size.toString();
        // The middle pixel is still well, so the frame and well are drawn even when the curve is
        // not.
        EXPECT_TRUE (pixelIs (image, image.getWidth() / 2, image.getHeight() / 2, theme::well)) << size.toString();
    }

    // A 9 px width leaves 1 px of plot, the smallest size at which the curve is drawn.
    thumbnail.setSize (9, 36); // one pixel of plot: the curve shows
    EXPECT_FALSE (noTrace (thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale)));
}

TEST_F (DriveThumbnails, HostChangesToDriveAndModeReachTheScreen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    WatchedDisplay<DriveThumbnail> thumbnail (processor.apvts);
    thumbnail.addToDesktop (0);
    thumbnail.setVisible (true);
    settle();

    // Automation writes from the host's thread; the picture redraws on the
    // message thread and shows the new curve.
    const auto paintsBefore = thumbnail.paints;
    // The mode is changed first and a repaint awaited, then the drive, so each of the two host
    // writes is seen to cause a paint of its own.
    setFromHost (driveMode(), driveMode().convertTo0to1 (fold));
    ASSERT_TRUE (dispatchUntil ([&] { return thumbnail.paints > paintsBefore; }));

    const auto paintsAfterMode = thumbnail.paints;
    setFromHost (drive(), drive().convertTo0to1 (12.0f));
    ASSERT_TRUE (dispatchUntil ([&] { return thumbnail.paints > paintsAfterMode; }));

    const auto scaled = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
    const auto curve = expectedCurve (fold, 12.0f, thumbnail.getLocalBounds());
    // Every fifth point is enough to show that the 12 dB fold curve arrived.
    for (size_t i = 1; i + 1 < curve.size(); i += 5)
        EXPECT_TRUE (onTrace (scaled, curve[i], { theme::accent, theme::accent.overlaidWith (zeroLine) })) << "point " << i;

    // Parameters it doesn't show leave it alone.
    settle();
    const auto paintsAfterDrive = thumbnail.paints;
    // filterCutoff is not drawn by the thumbnail, so writing it must not add a paint.
    setFromHost (*processor.apvts.getParameter ("filterCutoff"), 0.3f);
    settle();
    EXPECT_EQ (thumbnail.paints, paintsAfterDrive);
}

//==============================================================================
TEST_F (DriveThumbnails, VerticalDragEditsDriveInOneGesture)
{
    DriveThumbnail thumbnail (processor.apvts);
    // Starts at a normalised 0.25 so that the drag can be seen moving both up and down.
    drive().setValueNotifyingHost (0.25f);
    HostLog host (processor.apvts, { "drive", "driveMode" });

    // 200 px upwards span the whole range; beyond the ends the value stays put.
    const juce::Point<float> down { 80.0f, 30.0f };
    thumbnail.mouseDown (mouseOn (thumbnail, down, down, false));
    for (const auto y : { -20.0f, -70.0f, -300.0f, 400.0f })
        thumbnail.mouseDrag (mouseOn (thumbnail, { 90.0f, y }, down, true));
    // A release at the last drag position adds no value, only the end of the gesture.
    thumbnail.mouseUp (mouseOn (thumbnail, { 90.0f, 400.0f }, down, true));

    EXPECT_EQ (host.events, (std::vector<std::string> { "begin drive", "value drive", "value drive", "value drive",
                                                        "value drive", "end drive" }));
    EXPECT_EQ (host.values, (std::vector<float> { 0.5f, 0.75f, 1.0f, 0.0f }));

    // A second drag is a gesture of its own, starting from where the first left off.
    host.events.clear();
    // The second drag starts from the 0 the first drag left. Moving 20 px up adds 20 / 200 = 0.1.
    thumbnail.mouseDown (mouseOn (thumbnail, down, down, false));
    thumbnail.mouseDrag (mouseOn (thumbnail, { 80.0f, 10.0f }, down, true));
    thumbnail.mouseUp (mouseOn (thumbnail, { 80.0f, 10.0f }, down, true));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin drive", "value drive", "end drive" }));
    EXPECT_FLOAT_EQ (drive().getValue(), 0.1f);
}

TEST_F (DriveThumbnails, DoubleClickOpensAnInlineEditorHoldingTheValue)
{
    DriveThumbnail thumbnail (processor.apvts);
    drive().setValueNotifyingHost (drive().convertTo0to1 (12.5f));

    const juce::Point<float> at { 80.0f, 18.0f };
    thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2));
    // A second double-click while the editor is open must replace it, so exactly one editor
    // remains.
    thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2)); // replaces, doesn't stack
    ASSERT_EQ (editorsIn (thumbnail), 1);

    auto& editor = *textEditorIn (thumbnail);
    // 12.5 dB is shown with one decimal place and the unit.
    EXPECT_EQ (editor.getText(), "12.5 dB"); // as the drive's chip shows it
    // The highlight covers all seven characters of "12.5 dB", so the first key typed replaces the
    // whole value.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 7));
    // The editor is inset 4 px on each side and centred vertically: (36 − 24) / 2 = 6.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (4, 6, 152, 24));
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (1, 4, 1, 4));
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (describeFont (editor.getFont()), describeFont (makeFont (fontSpecFor (FontRole::value))));
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), theme::surface);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), theme::accentBright);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), theme::textBright);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), theme::accent.withAlpha (static_cast<juce::uint8> (76)));

    // Return and Escape belong to the editor, not to whatever holds the thumbnail.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The editor goes away through the message loop, not within keyPressed, so the test runs the
    // loop until it has gone.
    ASSERT_TRUE (dispatchUntil ([&] { return editorsIn (thumbnail) == 0; }));
    saveSnapshot (thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, 3.0f), "drive-thumbnail-after-edit-3x");
}

TEST_F (DriveThumbnails, ReturnCommitsTheTypedNumberClampedToTheRange)
{
    struct Case
    {
        const char* typed;
        float decibels;
    };

    // Typing replaces the selected value; a bare number is in decibels, as the
    // editor opened. (Text with no number writes nothing: see the inline editors.)
    const Case cases[] = { { "30", 24.0f },    { "7.25", 7.25f },    { "-3", 0.0f },     { "-inf", 0.0f },
                           { "1e999", 24.0f },   { "9dB", 9.0f },    { "3 DB", 3.0f },
                           { "15.5 db", 15.5f }, { "inf dB", 24.0f } };

    DriveThumbnail thumbnail (processor.apvts);
    const juce::Point<float> at { 80.0f, 18.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Resetting to 12.5 dB before each case means every typed value writes a change. The log
        // is made after the reset, so the reset itself is never recorded.
        drive().setValueNotifyingHost (drive().convertTo0to1 (12.5f));
        HostLog host (processor.apvts, { "drive" });

        thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2));
        auto* editor = textEditorIn (thumbnail);
        ASSERT_NE (editor, nullptr);
        type (*editor, c.typed);
        // Return commits the text and must also be consumed by the editor.
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        ASSERT_TRUE (dispatchUntil ([&] { return editorsIn (thumbnail) == 0; }));

        EXPECT_EQ (host.events, (std::vector<std::string> { "begin drive", "value drive", "end drive" }));
        EXPECT_NEAR (driveDb(), c.decibels, 1.0e-5f);
        // No overflowing or infinite input may leave a non-finite value in the parameter.
        EXPECT_TRUE (std::isfinite (drive().getValue()));
    }
}

TEST_F (DriveThumbnails, ADoubleClickAndAnEditLeftAsItOpenedWriteNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The support's Window takes real mouse events, so the double-click travels the same path a
    // user's click does.
    Window window;
    DriveThumbnail thumbnail (processor.apvts);
    window.addAndMakeVisible (thumbnail);
    thumbnail.setTopLeftPosition (20, 20);
    drive().setValueNotifyingHost (drive().convertTo0to1 (12.34f));
    HostLog host (processor.apvts, { "drive" });

    // A real double-click: its presses move nothing, so the host hears nothing.
    for (int click = 0; click < 2; ++click)
    {
        window.mouse (thumbnail, { 80.0f, 18.0f }, true);
        window.mouse (thumbnail, { 80.0f, 18.0f }, false);
    }

    auto* editor = textEditorIn (thumbnail);
    ASSERT_NE (editor, nullptr);
    // The editor shows 12.34 dB rounded to one decimal place.
    EXPECT_EQ (editor->getText(), "12.3 dB");
    EXPECT_TRUE (host.events.empty());

    // Return on the rounded text keeps 12.34 dB.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return editorsIn (thumbnail) == 0; }));
    EXPECT_TRUE (host.events.empty());
    EXPECT_NEAR (driveDb(), 12.34f, 1.0e-4f);
}

TEST_F (DriveThumbnails, EscapeLeavesTheDriveAlone)
{
    DriveThumbnail thumbnail (processor.apvts);
    drive().setValueNotifyingHost (drive().convertTo0to1 (12.5f));
    HostLog host (processor.apvts, { "drive" });

    const juce::Point<float> at { 80.0f, 18.0f };
    thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2));
    auto* editor = textEditorIn (thumbnail);
    ASSERT_NE (editor, nullptr);
    type (*editor, "3");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (dispatchUntil ([&] { return editorsIn (thumbnail) == 0; }));
    // Waits a little longer after the editor closes, so that a late write would still show in the
    // log.
    settle (50);

    EXPECT_TRUE (host.events.empty());
    EXPECT_FLOAT_EQ (driveDb(), 12.5f);
}

TEST_F (DriveThumbnails, ClickingElsewhereCommitsTheEdit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // This local Window hides the support's Window and is simply a plain component placed on the
    // desktop.
    struct Window : public juce::Component
    {
        Window() { setBounds (100, 100, 300, 100); }
        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    } window;

    juce::TextButton elsewhere ("elsewhere");
    // The button must accept keyboard focus; otherwise grabbing focus would not take it from the
    // editor.
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.setBounds (200, 20, 80, 30);
    DriveThumbnail thumbnail (processor.apvts);
    thumbnail.setTopLeftPosition (20, 20);
    window.addAndMakeVisible (thumbnail);
    window.addAndMakeVisible (elsewhere);
    window.addToDesktop (0);
    window.setVisible (true);
    drive().setValueNotifyingHost (drive().convertTo0to1 (3.0f));
    HostLog host (processor.apvts, { "drive" });

    const juce::Point<float> at { 80.0f, 18.0f };
    thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2));
    auto* editor = textEditorIn (thumbnail);
    ASSERT_NE (editor, nullptr);
    // The new editor receives focus only through the message loop.
    ASSERT_TRUE (dispatchUntil ([&] { return editor->hasKeyboardFocus (false); }));
    saveSnapshot (window.createComponentSnapshot (thumbnail.getBounds().expanded (4), true, 3.0f), "drive-thumbnail-editing-3x");

    type (*editor, "18");
    // Moving focus away commits the typed "18" in the same way Return would.
    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return editorsIn (thumbnail) == 0; }));

    EXPECT_EQ (host.events, (std::vector<std::string> { "begin drive", "value drive", "end drive" }));
    EXPECT_FLOAT_EQ (driveDb(), 18.0f);
}

TEST_F (DriveThumbnails, WithoutADriveParameterItShowsUnityGainAndIgnoresTheMouse)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // A tree with driveMode only, defaulting to choice index 2, "fold". With no drive parameter
    // the thumbnail draws at unity gain.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "driveMode", 1 }, "drive mode",
                                                              juce::StringArray { "soft", "diode", "fold" }, 2));
    PartialTreeProcessor partial (std::move (layout));
    DriveThumbnail thumbnail (partial.tree);

    // "fold" at a gain of 1 is 0.7 sin(x).
    const auto scaled = thumbnail.createComponentSnapshot (thumbnail.getLocalBounds(), true, checkScale);
    // expectedCurve at 0 dB gives the same unity gain the thumbnail falls back to.
    const auto curve = expectedCurve (fold, 0.0f, thumbnail.getLocalBounds());
    for (size_t i = 1; i + 1 < curve.size(); ++i)
        EXPECT_TRUE (onTrace (scaled, curve[i], { theme::accent, theme::accent.overlaidWith (zeroLine) })) << "point " << i;

    HostLog host (partial.tree, { "driveMode" });
    const juce::Point<float> at { 80.0f, 18.0f };
    // Neither dragging nor double-clicking may write anything or open an editor when there is no
    // drive to edit.
    thumbnail.mouseDown (mouseOn (thumbnail, at, at, false));
    thumbnail.mouseDrag (mouseOn (thumbnail, { 80.0f, -100.0f }, at, true));
    thumbnail.mouseUp (mouseOn (thumbnail, { 80.0f, -100.0f }, at, true));
    thumbnail.mouseDoubleClick (mouseOn (thumbnail, at, at, false, 2));
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (editorsIn (thumbnail), 0);
}
