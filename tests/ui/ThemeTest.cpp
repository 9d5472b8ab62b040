/*
 * Checks the theme's fonts, drawing helpers and palette. Font roles resolve to rows of a spec
 * table; a role outside the table falls back to the body row, and makeFont turns a row into a font
 * from a cached embedded face, or from the row's family and style when it has no face. drawCard is
 * checked pixel by pixel against a colour model built here: `washed` lays the hover, press and
 * disabled washes in order over the base fill, and each test picks the expected outline.
 * drawPanel, drawCaption and styleTextEditor are compared with pixels or with plain JUCE drawing,
 * and the palette test compares contrast ratios.
 */
#include <gtest/gtest.h>

#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

#include <array>
#include <cmath>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
// The width and typeface tests loop over this list only, so a role left out of it is never
// measured or drawn here.
constexpr FontRole allRoles[] = { FontRole::brand, FontRole::dialogTitle, FontRole::heading, FontRole::body,
                                  FontRole::bodySmall, FontRole::value, FontRole::label, FontRole::microLabel,
                                  FontRole::chip, FontRole::display };

} // namespace

//==============================================================================
TEST (FontRoles, RolesOutsideTheTableReadAsBody)
{
    const auto& body = fontSpecFor (FontRole::body);
    EXPECT_EQ (body.typefaceIndex, 0);
    EXPECT_EQ (juce::String (body.style), "Regular");
    EXPECT_EQ (body.height, 14.0f);

    // Comparing addresses, not fields, shows that the lookup hands back the body row itself rather
    // than an equal copy.
    for (int role : { 3, 10, -1, 1000 })
        EXPECT_EQ (&fontSpecFor (static_cast<FontRole> (role)), &body) << role;

    // Equal rows stay separate rows.
    EXPECT_NE (&fontSpecFor (FontRole::label), &fontSpecFor (FontRole::chip));
}

TEST (FontRoles, UpperCaseRolesShowCapitals)
{
    EXPECT_EQ (textForRole (FontRole::label, "Level"), "LEVEL");
    EXPECT_EQ (textForRole (FontRole::heading, "Filter"), "FILTER");
    EXPECT_EQ (textForRole (FontRole::value, "Level"), "Level");
    // Text arrives as UTF-8.
    EXPECT_EQ (textForRole (FontRole::value, "vel\xe2\x86\x92" "drive"), juce::String::fromUTF8 ("vel\xe2\x86\x92" "drive"));
}

TEST (FontRoles, TextWidthIsTheMeasuredWidthRoundedUp)
{
    for (auto role : allRoles)
    {
        for (const char* text : { "Level", "osc 2 detune", "-12.5 dB", "W" })
        {
            // The font is rebuilt from the role's row on each pass, the same way textWidthForRole
            // is expected to measure.
            const auto font = makeFont (fontSpecFor (role));
            const auto measured = font.getStringWidthFloat (textForRole (role, text));
            const auto width = textWidthForRole (role, text);

            // Together these hold the width in [measured, measured + 1): a measured 31.2 px must
            // come back as 32, since 31 fails this check and 33 fails the next.
            EXPECT_GE (static_cast<float> (width), measured) << static_cast<int> (role) << " " << text;
            EXPECT_LT (static_cast<float> (width) - measured, 1.0f) << static_cast<int> (role) << " " << text;
        }
    }

    // An upper-case role measures its capitals, which in a proportional face are
    // wider than the lower-case text.
    EXPECT_GT (textWidthForRole (FontRole::heading, "level"),
               std::ceil (makeFont (fontSpecFor (FontRole::heading)).getStringWidthFloat ("level")));
}

TEST (EmbeddedTypefaces, EachIndexIsItsFaceMadeOnce)
{
    const char* const expected[] = { "Inter / Regular",         "Inter / Italic",         "Inter / Semi Bold",
                                     "Inter / Bold",            "JetBrains Mono / Regular", "JetBrains Mono / Bold" };

    for (int i = 0; i < numEmbeddedTypefaces; ++i)
    {
        const auto face = embeddedTypeface (i);
        ASSERT_NE (face, nullptr) << i;
        EXPECT_EQ (face->getName() + " / " + face->getStyle(), expected[i]) << i;
        // A second call with the same index must return the same pointer, which shows that each
        // face is built once and then cached.
        EXPECT_EQ (embeddedTypeface (i), face) << "index " << i << " was parsed twice";
    }

    // Indices just past either end of the range give no face rather than a wrapped or clamped one.
    EXPECT_EQ (embeddedTypeface (-1), nullptr);
    EXPECT_EQ (embeddedTypeface (numEmbeddedTypefaces), nullptr);
}

TEST (EmbeddedTypefaces, EveryRoleDrawsWithItsEmbeddedFace)
{
    for (auto role : allRoles)
    {
        const auto& spec = fontSpecFor (role);
        const auto font = makeFont (spec);

        // The font must use the very face object that embeddedTypeface returns for the row's
        // index.
        EXPECT_EQ (font.getTypefacePtr(), embeddedTypeface (spec.typefaceIndex)) << describeFont (font);
        EXPECT_EQ (font.getHeight(), spec.height);
        // Tracking is extra space in pixels at the role's height: 1.2 px at 10 px is 0.12.
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), spec.tracking / spec.height);

        // Not the system's default face, and glyphs that really show.
        EXPECT_NE (font.getStringWidthFloat ("Cutoff 700"), juce::Font (spec.height).withExtraKerningFactor (font.getExtraKerningFactor()).getStringWidthFloat ("Cutoff 700"))
            << describeFont (font);

        // Drawing white text on a blank image shows whether the face really yields glyphs; a face
        // without outlines would leave the image empty.
        auto image = blankImage (200, 40);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Cutoff 700", image.getBounds(), juce::Justification::centred, false);
        }
        EXPECT_GT (inkedPixels (image), 20) << describeFont (font);
    }
}

TEST (EmbeddedTypefaces, WithoutAFaceTheFontAsksForTheRowsFamilyAndStyle)
{
    const FontSpec bold { 99, "DejaVu Sans", "Bold", 12.0f, 0.6f, false };
    const auto font = makeFont (bold);
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_EQ (font.getHeight(), 12.0f);
    // Tracking is divided by height: 0.6 px at 12 px gives a kerning factor of 0.05.
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);

    const FontSpec regular { -1, "DejaVu Sans", "Regular", 12.0f, 0.0f, false };
    // With index -1 and "Regular", the style must match the one JUCE reports for a plain font of
    // the same family.
    EXPECT_EQ (makeFont (regular).getTypefaceStyle(), juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain).getTypefaceStyle());
}

//==============================================================================
// A card the size of a small button, and the pixels that tell its layers apart.
namespace
{
constexpr int cardWidth = 60;
constexpr int cardHeight = 30;
// Row 15, the middle of the card, is where edges are sampled, clear of the rounded corners.
constexpr int midY = cardHeight / 2;

// The fields keep drawCard's parameter order; the tests fill them from bits 1, 2, 4, 8 and 16 in
// that order.
struct CardFlags
{
    bool hovered, pressed, selected, focused, enabled;
};

std::string describe (const CardFlags& f)
{
    std::string s;
    s += f.hovered ? "hovered " : "";
    s += f.pressed ? "pressed " : "";
    s += f.selected ? "selected " : "";
    s += f.focused ? "focused " : "";
    s += f.enabled ? "enabled" : "disabled";
    return s;
}

// Each card is drawn on its own fresh image, so no state carries over from one flag set to the
// next.
juce::Image renderCard (const CardFlags& f)
{
    auto image = blankImage (cardWidth, cardHeight);
    juce::Graphics g (image);
    drawCard (g, image.getBounds().toFloat(), f.hovered, f.pressed, f.selected, f.focused, f.enabled);
    return image;
}

// The washes of the hover, press and disabled states, in the order they are laid.
juce::Colour washed (juce::Colour base, const CardFlags& f)
{
    // The order matters, because overlaidWith composites one colour onto another: a hovered,
    // pressed, disabled card gets all three washes, hover first.
    if (f.hovered)
        base = base.overlaidWith (theme::hoverWash);
    if (f.pressed)
        base = base.overlaidWith (theme::shadow);
    if (! f.enabled)
        base = base.overlaidWith (theme::shadowStrong);
    return base;
}

const juce::Colour selectedFill { 0xFF2A3035 }; // the surface lifted by 0.08

// Every state side by side, each card with a caption naming its flags, for a person
// to look over: four rows of eight.
struct CardSheet
{
    static constexpr int cellWidth = 112;
    static constexpr int cellHeight = 64;

    CardSheet() { g.fillAll (theme::background); }

    void add (const CardFlags& f, int index)
    {
        // Eight cells per row: index 13 lands in column 5, row 1, so its cell starts at (560, 64).
        const juce::Rectangle<int> cell ((index % 8) * cellWidth, (index / 8) * cellHeight, cellWidth, cellHeight);
        // The card is inset 8 by 6 px and loses 18 px at the bottom, which leaves room for the
        // caption drawn below it.
        drawCard (g, cell.reduced (8, 6).withTrimmedBottom (18).toFloat(), f.hovered, f.pressed, f.selected, f.focused, f.enabled);

        juce::String name;
        name << (f.hovered ? "H" : "-") << (f.pressed ? "P" : "-") << (f.selected ? "S" : "-") << (f.focused ? "F" : "-")
             << (f.enabled ? "" : " off");
        drawCaption (g, cell.reduced (8, 0).removeFromBottom (20), name, theme::textDim);
    }

    void save (const juce::String& name) { saveSnapshot (image, name); }

    // The image is declared before the Graphics, so it exists when `g` is constructed on it; the
    // constructor then fills it through `g`.
    juce::Image image = blankImage (cellWidth * 8, cellHeight * 4);
    juce::Graphics g { image };
};
} // namespace

TEST (DrawCard, EveryFlagCombinationLayersFillWashesAndOutline)
{
    CardSheet sheet;

    for (int bits = 0; bits < 32; ++bits)
    {
        // Enabled is bit 16, so bits 0 to 15 are the disabled half and 16 to 31 the enabled half.
        const CardFlags f { (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0 };
        SCOPED_TRACE (describe (f));
        const auto image = renderCard (f);
        sheet.add (f, bits);

        // The expected centre colour: a selected card's lifted fill with the accent glow over it,
        // or the plain surface, then washed by the other flags.
        const auto fill = washed (f.selected ? composite (selectedFill, { theme::accentGlow }) : theme::surface, f);
        EXPECT_TRUE (pixelIs (image, cardWidth / 2, midY, fill));

        // A selected card has a 2 px deep strip along its top, under the washes
        // (the focus outline covers part of it).
        if (! f.focused)
        {
            // Row 1 lies inside the 2 px strip along the top, so a selected card shows the washed
            // deep accent there.
            EXPECT_TRUE (pixelIs (image, cardWidth / 2, 1, f.selected ? washed (theme::accentDeep, f) : fill));
        }

        // Row 2 is just below the strip and must already show the fill.
        EXPECT_TRUE (pixelIs (image, cardWidth / 2, 2, fill));

        juce::Colour outline;
        // The outline follows a fixed priority: focus beats disabled, and disabled beats selected.
        if (f.focused)
            outline = theme::accentBright;
        else if (! f.enabled)
            outline = fill.overlaidWith (juce::Colour (0x474D5A63));
        else if (f.selected)
            outline = fill.overlaidWith (juce::Colour (0x8CC8F500));
        else
            outline = theme::hairline;

        EXPECT_TRUE (pixelIs (image, 0, midY, outline));
        // The renderer leaves the far edge a shade short of full coverage.
        EXPECT_TRUE (pixelIs (image, cardWidth - 1, midY, outline, 2 * blendTolerance));

        // The focus outline is 2 px wide: it reaches into the second pixel, a plain one doesn't.
        if (f.focused)
        {
            // The wider focus outline changes the second column by more than 20 per channel; a
            // plain outline leaves that column at the fill.
            EXPECT_GT (channelDistance (image.getPixelAt (1, midY), fill), 20);
        }
        else
        {
            EXPECT_TRUE (pixelIs (image, 1, midY, fill));
        }

        // The third column is past every outline and must always show the fill.
        EXPECT_TRUE (pixelIs (image, 2, midY, fill));
    }

    sheet.save ("cards");
}

TEST (DrawCard, PlainAndFocusedDisabledCardsInExactColours)
{
    const auto plain = renderCard ({ false, false, false, false, true });
    // A tolerance of 0 pins the plain card's colours exactly.
    EXPECT_TRUE (pixelIs (plain, cardWidth / 2, midY, juce::Colour (0xFF1A2025), 0));
    EXPECT_TRUE (pixelIs (plain, 0, midY, juce::Colour (0xFF4D5A63), 0));

    // Black at alpha 102 over the surface, ringed by the focus colour.
    const auto focusedDisabled = renderCard ({ false, false, false, true, false });
    // A tolerance of 1 allows for rounding when the translucent black is blended.
    EXPECT_TRUE (pixelIs (focusedDisabled, cardWidth / 2, midY, juce::Colour (0xFF101316), 1));
    EXPECT_TRUE (pixelIs (focusedDisabled, 0, midY, juce::Colour (0xFFD7FF37), 0));

    // Selected: the lifted fill, not the surface, under the lime glow.
    const auto selected = renderCard ({ false, false, true, false, true });
    EXPECT_TRUE (pixelIs (selected, cardWidth / 2, midY, juce::Colour (0xFF2A3035).overlaidWith (juce::Colour (0x1FC7F500))));
    EXPECT_EQ (theme::surface.brighter (0.08f), juce::Colour (0xFF2A3035));
}

TEST (DrawPanel, PanelFillHairlineAndRoundedCorners)
{
    auto image = blankImage (80, 50);
    {
        juce::Graphics g (image);
        drawPanel (g, image.getBounds());
    }

    EXPECT_TRUE (pixelIs (image, 40, 25, theme::panel, 0));
    EXPECT_TRUE (pixelIs (image, 0, 25, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 79, 25, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 40, 0, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 40, 49, theme::hairline));
    // The second column is already the panel, so the hairline is exactly 1 px wide on the straight
    // edges.
    EXPECT_TRUE (pixelIs (image, 1, 25, theme::panel, 0));

    // Corners of radius 4: the outline runs diagonally through the second pixel, and
    // the pixels beside the corner stay (nearly) clear; a tighter corner would fill them.
    for (auto [x, y, dx, dy] : { std::array<int, 4> { 0, 0, 1, 1 }, { 79, 0, -1, 1 }, { 0, 49, 1, -1 }, { 79, 49, -1, -1 } })
    {
        // The corner's diagonal pixel holds the hairline within 0x30, which allows for the
        // anti-aliased edge.
        EXPECT_TRUE (pixelIs (image, x + dx, y + dy, theme::hairline, 0x30)) << x << ", " << y;
        // The pixels beside the corner stay below half alpha, because the radius-4 curve passes
        // them by.
        EXPECT_LT (image.getPixelAt (x + dx, y).getAlpha(), 0x80) << x << ", " << y;
        EXPECT_LT (image.getPixelAt (x, y + dy).getAlpha(), 0x80) << x << ", " << y;
    }
}

TEST (DrawCaption, DrawsTheTextInCapitalsInTheLabelFace)
{
    const juce::Rectangle<int> area (4, 0, 120, 20);
    const auto colour = theme::textDim;

    auto caption = blankImage (130, 20);
    {
        juce::Graphics g (caption);
        drawCaption (g, area, "Pre", colour);
    }

    // This draws the same text by hand, in the label font, left-aligned and centred vertically in
    // the same area; it is the reference that drawCaption must match.
    auto drawn = [&] (const juce::String& text)
    {
        auto image = blankImage (130, 20);
        juce::Graphics g (image);
        g.setColour (colour);
        g.setFont (makeFont (fontSpecFor (FontRole::label)));
        g.drawText (text, area, juce::Justification::centredLeft, true);
        return image;
    };

    EXPECT_GT (inkedPixels (caption), 20);
    // Matching "PRE" and not "Pre" shows that the caption upper-cases its text before drawing it.
    EXPECT_TRUE (sameImage (caption, drawn ("PRE")));
    EXPECT_FALSE (sameImage (caption, drawn ("Pre")));

    // Left-aligned: the ink starts near the area's left edge.
    int firstInkedColumn = -1;
    // The scan stops at the first column that has any alpha at all.
    for (int x = 0; x < caption.getWidth() && firstInkedColumn < 0; ++x)
        for (int y = 0; y < caption.getHeight(); ++y)
            if (caption.getPixelAt (x, y).getAlpha() > 0)
            {
                firstInkedColumn = x;
                break;
            }

    // The area starts at x 4, so the first ink must fall at or just after it, within the glyph's
    // side bearing.
    EXPECT_GE (firstInkedColumn, 4);
    EXPECT_LE (firstInkedColumn, 6);
}

TEST (StyleTextEditor, EditorShowsTheGivenFontAndColours)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setBounds (0, 0, 120, 24);

    // Each colour is distinct, so every check below can tell which role a pixel came from.
    const juce::Colour background (0xFF203040), outline (0xFFFF0000), focus (0xFF00FF00), ink (0xFFFFFFFF),
        highlight (0xFF0000FF);
    const auto font = makeFont (fontSpecFor (FontRole::value));
    styleTextEditor (editor, font, background, outline, focus, ink, highlight);
    editor.setText ("-12.5 dB");

    EXPECT_EQ (describeFont (editor.getFont()), describeFont (font));
    // Highlighted text takes the ink colour and the caret takes the focus colour.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), ink);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), focus);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // At x 110, to the right of the short text, only the background shows.
    EXPECT_TRUE (pixelIs (image, 110, 12, background));
    EXPECT_TRUE (pixelIs (image, 0, 12, outline));
    // The colour that stands out most from the background in the text area must be the ink.
    EXPECT_EQ (strongestInk (image, { 2, 2, 80, 20 }, background), ink);

    editor.setLookAndFeel (nullptr);
}

// A disabled control must not look enabled: its text stands out from the panel
// and from a control's raised surface clearly less than normal text does, and
// less than secondary text too.
TEST (Palette, DisabledTextIsMeasurablyDimmerThanNormalAndSecondaryText)
{
    struct Case
    {
        const char* name;
        juce::Colour brighter;
        double mutedAtMost; // of the brighter text's contrast
    };
    // Each entry gives the most contrast the muted text may have relative to the brighter text: if
    // normal text has contrast 12 on the panel, muted text may have at most 6.
    const Case cases[] = { { "normal text", theme::text, 0.5 }, { "secondary text", theme::textDim, 0.75 } };

    for (const auto& [groundName, ground] : { std::pair { "panel", theme::panel }, std::pair { "surface", theme::surface } })
        for (const auto& c : cases)
        {
            // Both contrasts are taken against the same ground, so the check runs once for each of
            // the two grounds and each of the two brighter texts.
            const double muted = contrastRatio (theme::textMuted, ground), brighter = contrastRatio (c.brighter, ground);
            EXPECT_LE (muted, c.mutedAtMost * brighter)
                << "disabled text on the " << groundName << " has contrast " << muted << ", " << c.name << " " << brighter;
        }
}
