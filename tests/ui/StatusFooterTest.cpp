/*
 * Checks the status footer by drawing it and comparing the result with a reference image that this
 * file paints on its own. The reference has the name and version starting at the left margin, and
 * the rate, voice and CPU figures laid end to end so they finish 16 pixels from the right edge.
 * Other tests cover the sample-rate text, the defaults, clicks passing through the footer,
 * repainting only when the shown text or the CPU colour changes, and saved snapshots. A load of
 * 1.0 or more turns the CPU figure to the accent colour.
 */
#include <gtest/gtest.h>

#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/StatusFooter.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// One run of figure text and its colour; expected() draws the pieces one after another in the
// order given.
struct Piece
{
    juce::String text;
    juce::Colour colour;
};

// The footer as the editor shows it: over the page background.
juce::Image render (StatusFooter& footer)
{
    // The background is filled first because the footer paints nothing of its own below its
    // hairline, so its empty areas must already show the page colour.
    auto image = blankImage (footer.getWidth(), footer.getHeight());
    juce::Graphics g (image);
    g.fillAll (theme::background);
    footer.paintEntireComponent (g, false);
    return image;
}

// What the footer should show, drawn here on its own: the name and version from the
// left margin, the figures ending at the right margin. Each text gets a box far wider
// than itself, so a text the footer cut short or ended with an ellipsis shows up as
// a difference.
juce::Image expected (int w, int h, const std::vector<Piece>& figures)
{
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    g.fillAll (theme::background);
    g.setColour (theme::hairline);
    // The one-pixel hairline across the top row, which the footer is expected to draw too.
    g.fillRect (0, 0, w, 1);

    const auto draw = [&] (FontRole role, const juce::String& text, juce::Colour colour, int x)
    {
        g.setFont (makeFont (fontSpecFor (role)));
        g.setColour (colour);
        // The 400-pixel box and the false flag (no ellipsis) make sure the reference never
        // shortens a text.
        g.drawText (text, x, 0, 400, h, juce::Justification::centredLeft, false);
        // Returns the width measured for the role, so the caller can place the next text directly
        // after this one.
        return textWidthForRole (role, text);
    };

    const auto nameWidth = draw (FontRole::brand, "VESTREL", theme::textBright, 16);
    // The version starts after the name's width plus an 8-pixel gap.
    draw (FontRole::value, "v0.2.10", theme::text, 16 + nameWidth + 8);

    juce::String line;
    for (const auto& piece : figures)
        line += piece.text;

    auto x = w - 16 - textWidthForRole (FontRole::value, line);
    for (const auto& piece : figures)
        x += draw (FontRole::value, piece.text, piece.colour, x);

    return image;
}

// The separator drawn between the figures in every expected line.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

//==============================================================================
TEST (StatusFooter, SampleRateTexts)
{
    // Whole kHz values show no decimal and all others show one: 22050 becomes 22.1, and 47999.9
    // rounds to 48.0 but keeps its tenth.
    const std::pair<double, const char*> cases[] = {
        { 48000.0, "48 kHz" },   { 44100.0, "44.1 kHz" }, { 96000.0, "96 kHz" },  { 88200.0, "88.2 kHz" },
        { 192000.0, "192 kHz" }, { 0.0, "0 kHz" },        { 22050.0, "22.1 kHz" }, { 47999.9, "48.0 kHz" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatSampleRate (hz), text) << hz;
}

TEST (StatusFooter, StartsWithItsDefaultsAndLetsClicksThrough)
{
    StatusFooter footer;
    EXPECT_EQ (footer.getWidth(), 1100);
    EXPECT_EQ (footer.getHeight(), 28);
    EXPECT_EQ (footer.getSampleRate(), 48000.0);
    EXPECT_EQ (footer.getVoiceCount(), 1);
    EXPECT_EQ (footer.getCpuLoad(), 0.0f);

    // A control under the footer still gets the click.
    juce::Component canvas, beneath;
    canvas.setBounds (0, 0, 1100, 680);
    canvas.setVisible (true);
    canvas.addAndMakeVisible (beneath);
    canvas.addAndMakeVisible (footer);
    beneath.setBounds (0, 600, 1100, 80);
    // Both probe points lie inside the footer and also inside beneath; getting beneath back at the
    // left and right ends shows the footer takes no hits.
    footer.setBounds (0, 648, 1100, 32);
    EXPECT_EQ (canvas.getComponentAt (juce::Point<int> (30, 660)), &beneath);
    EXPECT_EQ (canvas.getComponentAt (juce::Point<int> (1050, 660)), &beneath);
}

TEST (StatusFooter, ShowsTheFiguresAtTheRightMargin)
{
    struct Case
    {
        double rate;
        int voices;
        float cpu;
        const char *rateText, *voicesText, *cpuText;
        juce::Colour cpuColour;
    };

    // 0.95f is stored just below 0.95, so it shows as 0.9. 0.999 shows as 1.0 but keeps the plain
    // colour; only 1.0 and above use the accent.
    const Case cases[] = {
        { 48000.0, 1, 0.0f, "RATE 48 kHz", "VOICES 1", "CPU 0.0 %", theme::text },
        // Not yet prepared by the host.
        { 0.0, 1, 0.95f, "RATE 0 kHz", "VOICES 1", "CPU 0.9 %", theme::text },
        // Rounds to 1.0 on screen but stays below the warning.
        { 192000.0, 1, 0.999f, "RATE 192 kHz", "VOICES 1", "CPU 1.0 %", theme::text },
        { 44100.0, 1, 1.0f, "RATE 44.1 kHz", "VOICES 1", "CPU 1.0 %", theme::accent },
        { 88200.0, 2, 12.345f, "RATE 88.2 kHz", "VOICES 2", "CPU 12.3 %", theme::accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cpuText);
        StatusFooter footer;
        footer.setSize (1100, 32);
        footer.setSampleRate (c.rate);
        footer.setVoiceCount (c.voices);
        footer.setCpuLoad (c.cpu);

        const auto image = render (footer);
        EXPECT_TRUE (sameImage (image, expected (1100, 32, { { c.rateText, theme::text }, { dot, theme::text },
                                                             { c.voicesText, theme::text }, { dot, theme::text },
                                                             { c.cpuText, c.cpuColour } })));

        // The hairline along the top, and no background of its own below it.
        EXPECT_TRUE (pixelIs (image, 550, 0, theme::hairline, 0));
        EXPECT_TRUE (pixelIs (image, 550, 1, theme::background, 0));
        // The CPU figure is the last text and ends at the right margin.
        const auto cpuBox = juce::Rectangle<int> (1084 - textWidthForRole (FontRole::value, c.cpuText), 1, textWidthForRole (FontRole::value, c.cpuText), 31);
        EXPECT_EQ (hex (strongestInk (image, cpuBox, theme::background)), hex (c.cpuColour));
        // The 16-pixel right margin must hold no ink at all.
        EXPECT_EQ (strongestInk (image, { 1084, 1, 16, 31 }, theme::background), theme::background);
    }
}

TEST (StatusFooter, NarrowFooterKeepsTheNameAtTheLeftMargin)
{
    StatusFooter footer;
    footer.setSize (200, 32);

    const auto image = render (footer);
    saveSnapshot (image, "status-footer-narrow");
    // The figures start left of the margin and run under the name; the name is still at 16.
    EXPECT_TRUE (sameImage (image, expected (200, 32, { { "RATE 48 kHz", theme::text }, { dot, theme::text },
                                                         { "VOICES 1", theme::text }, { dot, theme::text },
                                                         { "CPU 0.0 %", theme::text } })));
}

TEST (StatusFooter, RepaintsOnlyWhenAFigureChanges)
{
    int repaints = 0;
    StatusFooter footer;
    footer.setVisible (true);
    // The counter is reset before each step, so each check counts only the repaint requests made
    // by that step.
    footer.setCachedComponentImage (new RepaintCounter (repaints));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };

    // Each step is judged against the text shown before it. 3.53 still shows 3.5 while 3.57 shows
    // 3.6. Going from 0.99 to 1.0 keeps the text "1.0" but switches to the warning colour, so it
    // still repaints.
    const Step steps[] = {
        { "same rate", [&] { footer.setSampleRate (48000.0); }, false },
        { "same voices", [&] { footer.setVoiceCount (1); }, false },
        { "same load", [&] { footer.setCpuLoad (0.0f); }, false },
        { "new rate", [&] { footer.setSampleRate (44100.0); }, true },
        { "rate within rounding", [&] { footer.setSampleRate (std::nextafter (44100.0, 1.0e9)); }, false },
        { "new voices", [&] { footer.setVoiceCount (2); }, true },
        { "new load", [&] { footer.setCpuLoad (3.5f); }, true },
        { "load within rounding", [&] { footer.setCpuLoad (std::nextafter (3.5f, 10.0f)); }, false },
        { "same load again", [&] { footer.setCpuLoad (3.5f); }, false },
        // The load moves with every block the host plays; the footer shows tenths.
        { "load that shows the same", [&] { footer.setCpuLoad (3.53f); }, false },
        { "load that shows another tenth", [&] { footer.setCpuLoad (3.57f); }, true },
        { "load shown as 1.0 below the warning", [&] { footer.setCpuLoad (0.99f); }, true },
        { "the same text as a warning", [&] { footer.setCpuLoad (1.0f); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        repaints = 0;
        step.change();
        EXPECT_EQ (repaints, step.repaints ? 1 : 0);
    }

    // The getters return the last value set, even for steps that caused no repaint.
    EXPECT_EQ (footer.getSampleRate(), 44100.0);
    EXPECT_EQ (footer.getVoiceCount(), 2);
    EXPECT_EQ (footer.getCpuLoad(), 1.0f) << "every load is kept, shown or not";
}

TEST (StatusFooter, Snapshot)
{
    struct Board : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    };

    Board board;
    // Three 40-pixel rows, each holding a 32-pixel footer with 4 pixels of page above it.
    board.setSize (1100, 3 * 40);
    StatusFooter idle, busy, unprepared;
    idle.setBounds (0, 4, 1100, 32);
    busy.setBounds (0, 44, 1100, 32);
    unprepared.setBounds (0, 84, 1100, 32);
    busy.setSampleRate (44100.0);
    busy.setCpuLoad (7.25f);
    unprepared.setSampleRate (0.0);
    // 0.95 shows as 0.9 at a rate of 0, the state before the host has prepared the plugin.
    unprepared.setCpuLoad (0.95f);

    for (auto* f : { &idle, &busy, &unprepared })
        board.addAndMakeVisible (f);

    const auto image = board.createComponentSnapshot (board.getLocalBounds());
    saveSnapshot (image, "status-footer");
    // Larger-scale copies of the whole board and of its left and right ends, kept for inspecting
    // edges by eye.
    saveSnapshot (board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f), "status-footer-2x");
    saveSnapshot (board.createComponentSnapshot ({ 0, 0, 200, 120 }, true, 4.0f), "status-footer-left-4x");
    saveSnapshot (board.createComponentSnapshot ({ 850, 0, 250, 120 }, true, 4.0f), "status-footer-right-4x");

    // The busy footer's figure is lime, the others' are not.
    const auto cpuArea = [] (int top) { return juce::Rectangle<int> (1044, top + 1, 40, 31); };
    // The busy footer's load of 7.25 is at or above 1.0, so it is accented; idle (0) and
    // unprepared (0.95) stay plain.
    EXPECT_EQ (hex (strongestInk (image, cpuArea (44), theme::background)), hex (theme::accent));
    EXPECT_EQ (hex (strongestInk (image, cpuArea (4), theme::background)), hex (theme::text));
    EXPECT_EQ (hex (strongestInk (image, cpuArea (84), theme::background)), hex (theme::text));
}
