/*
 * Turns typography roles into fonts and paints the backgrounds that controls share. fontSpecFor
 * picks a row of the fixed table, falling back to `body`. makeFont asks embeddedTypeface for that
 * row's face, which each index parses from the compiled-in bytes once and then shares; it falls
 * back to a family lookup only when no face exists, then turns the row's tracking into kerning.
 * textForRole and textWidthForRole apply the row's casing, so measured and drawn text match.
 * drawCard stacks its washes in a fixed order and then draws exactly one outline, with focus
 * winning.
 */
#include "ui/Theme.h"

#include <BinaryData.h>

#include <array>
#include <cmath>

namespace vestrel::ui
{
namespace
{
// Indices into the embedded typefaces.
constexpr int upright = 0;
// The table draws only on faces 0, 2, 4 and 5; indices 1 and 3 are reachable through
// embeddedTypeface alone.
constexpr int semiBold = 2;
constexpr int valueRegular = 4;
constexpr int valueBold = 5;

// Row `body` doubles as the answer for roles outside the table.
constexpr int defaultRow = static_cast<int> (FontRole::body);

// clang-format off
constexpr std::array<FontSpec, 10> fontTable { {
    //  face          family            style         height tracking upper
    { semiBold,     "Inter",          "Semi Bold",  12.0f, 0.96f, false }, // brand
    { valueBold,    "Inter",          "Bold",       20.0f, 0.0f,  false }, // dialogTitle
    { semiBold,     "Inter",          "Medium",     13.0f, 0.5f,  true  }, // heading
    { upright,      "Inter",          "Regular",    14.0f, 0.0f,  false }, // body
    { upright,      "Inter",          "Regular",    11.0f, 0.0f,  false }, // bodySmall
    { valueRegular, "JetBrains Mono", "Regular",    11.0f, 0.0f,  false }, // value
    { valueBold,    "JetBrains Mono", "Medium",     10.0f, 1.2f,  true  }, // label
    { valueBold,    "JetBrains Mono", "Medium",      9.0f, 1.08f, true  }, // microLabel
    { valueBold,    "JetBrains Mono", "Medium",     10.0f, 1.2f,  true  }, // chip
    { valueBold,    "Inter",          "Bold",       28.0f, 0.0f,  false }, // display
} };
// clang-format on

// Corner radius of control cards and of section panels.
constexpr float cardCornerSize = 2.0f;
constexpr float panelCornerSize = 4.0f;

// A selected card is lifted a little above the plain surface.
constexpr float selectedFillBrightening = 0.08f;
// Height of the deep-accent strip along the top of a selected card.
constexpr float selectedStripHeight = 2.0f;
constexpr float focusOutlineThickness = 2.0f;
constexpr float outlineThickness = 1.0f;
// The hairline fades on a disabled card; a selected card takes a lime outline.
constexpr juce::uint8 disabledOutlineAlpha = 0x47;
constexpr juce::uint8 selectedOutlineAlpha = 0x8C;

// A pointer and length into the compiled-in data; the empty default means no face exists for that
// index.
struct EmbeddedBytes
{
    const char* data = nullptr;
    int size = 0;
};

// The typeface files in index order; the value family sits at 4 and 5.
EmbeddedBytes typefaceBytes (int index) noexcept
{
    // Any index outside 0..5 gives empty bytes, which makeEmbeddedTypeface turns into a null face.
    switch (index)
    {
        case 0: return { BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize };
        case 1: return { BinaryData::InterItalic_otf, BinaryData::InterItalic_otfSize };
        case 2: return { BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize };
        case 3: return { BinaryData::InterBold_otf, BinaryData::InterBold_otfSize };
        case 4: return { BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize };
        case 5: return { BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize };
        default: return {};
    }
}

juce::Typeface::Ptr makeEmbeddedTypeface (int index)
{
    const auto bytes = typefaceBytes (index);

    // Checked before the cast to size_t, so a zero or negative size never reaches the typeface
    // parser.
    if (bytes.data == nullptr || bytes.size <= 0)
        return {};

    auto face = juce::Typeface::createSystemTypefaceFor (bytes.data, static_cast<size_t> (bytes.size));

    // Data FreeType can't read gives a nameless face that draws nothing.
    if (face == nullptr || face->getName().isEmpty())
        return {};

    return face;
}

// Each face is parsed once, on first use (a function-local static is initialised
// exactly once even when threads race for it), and lives until the module unloads.
// Being made after the typeface classes' own statics, it is also destroyed before them.
template <int index>
juce::Typeface::Ptr sharedEmbeddedTypeface()
{
    // The template argument gives each index its own static, so there are six separate once-only
    // initialisations. A face that fails to parse is stored as null and is never retried.
    static const juce::Typeface::Ptr face = makeEmbeddedTypeface (index);
    return face;
}
} // namespace

const FontSpec& fontSpecFor (FontRole role) noexcept
{
    const auto row = static_cast<int> (role);
    // Example: a role cast from 12 lies outside 0..9, so row 3 is returned, Inter Regular at 14
    // px.
    return fontTable[static_cast<size_t> (row >= 0 && row < static_cast<int> (fontTable.size()) ? row : defaultRow)];
}

juce::Typeface::Ptr embeddedTypeface (int index)
{
    // Maps a runtime index onto its compile-time instance. A null result sends makeFont to its
    // family-name fallback.
    switch (index)
    {
        case 0: return sharedEmbeddedTypeface<0>();
        case 1: return sharedEmbeddedTypeface<1>();
        case 2: return sharedEmbeddedTypeface<2>();
        case 3: return sharedEmbeddedTypeface<3>();
        case 4: return sharedEmbeddedTypeface<4>();
        case 5: return sharedEmbeddedTypeface<5>();
        default: return {};
    }
}

juce::Font makeFont (const FontSpec& spec)
{
    juce::Font font;

    // Only the height is applied here; the row's style is ignored because the embedded face
    // already carries its weight.
    if (auto face = embeddedTypeface (spec.typefaceIndex))
    {
        font = juce::Font (face).withHeight (spec.height);
    }
    else
    {
        // For "Regular" or an empty style, the plain default is kept rather than asking for a
        // style by name.
        font = juce::Font (spec.family, spec.height, juce::Font::plain);

        if (spec.style != nullptr && *spec.style != 0 && juce::String (spec.style) != "Regular")
            font.setTypefaceStyle (spec.style);
    }

    // Tracking is in pixels, but the kerning factor is relative to height. Example: label's 1.2 px
    // at 10 px gives 0.12. A zero height is skipped to avoid dividing by zero.
    if (spec.tracking != 0.0f && spec.height > 0.0f)
        font.setExtraKerningFactor (spec.tracking / spec.height);

    return font;
}

juce::String textForRole (FontRole role, juce::StringRef text)
{
    // A String copy is needed, since the uppercase conversion works on a String.
    const juce::String shown (text);
    return fontSpecFor (role).upperCase ? shown.toUpperCase() : shown;
}

int textWidthForRole (FontRole role, juce::StringRef text)
{
    const auto font = makeFont (fontSpecFor (role));
    // Measured in the role's casing, because capitals run wider. The ceiling turns a width of 41.2
    // into 42.
    return static_cast<int> (std::ceil (font.getStringWidthFloat (textForRole (role, text))));
}

//==============================================================================
void drawCard (juce::Graphics& g, juce::Rectangle<float> bounds,
               bool hovered, bool pressed, bool selected, bool highlighted, bool enabled)
{
    // Layers go from the bottom up: base fill, selection glow and strip, hover, pressed, disabled.
    // Later washes tint what lies below, so this order decides how combined states look.
    g.setColour (selected ? theme::surface.brighter (selectedFillBrightening) : theme::surface);
    g.fillRoundedRectangle (bounds, cardCornerSize);

    if (selected)
    {
        g.setColour (theme::accentGlow);
        g.fillRoundedRectangle (bounds, cardCornerSize);
        g.setColour (theme::accentDeep);
        g.fillRect (bounds.withHeight (selectedStripHeight));
    }

    if (hovered)
    {
        g.setColour (theme::hoverWash);
        g.fillRoundedRectangle (bounds, cardCornerSize);
    }

    if (pressed)
    {
        g.setColour (theme::shadow);
        g.fillRoundedRectangle (bounds, cardCornerSize);
    }

    if (! enabled)
    {
        g.setColour (theme::shadowStrong);
        g.fillRoundedRectangle (bounds, cardCornerSize);
    }

    // Inset by half a pixel so a 1 px stroke lands on whole pixels. The clamp stops a card
    // narrower than 1 px from giving a negative size.
    const juce::Rectangle<float> outline (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                          juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                          juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    // The early return keeps any other outline from being drawn over the focus ring.
    if (highlighted)
    {
        g.setColour (theme::accentBright);
        g.drawRoundedRectangle (outline, cardCornerSize, focusOutlineThickness);
        return;
    }

    // A disabled card takes the faded hairline even when it is also selected.
    if (! enabled)
        g.setColour (theme::hairline.withAlpha (disabledOutlineAlpha));
    else if (selected)
        g.setColour (theme::accent.withAlpha (selectedOutlineAlpha));
    else
        g.setColour (theme::hairline);

    g.drawRoundedRectangle (outline, cardCornerSize, outlineThickness);
}

// Uses the same half-pixel inset and clamp as cards, with the larger panel radius.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto bounds = area.toFloat();
    g.setColour (theme::panel);
    g.fillRoundedRectangle (bounds, panelCornerSize);

    g.setColour (theme::hairline);
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                            juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f),
                            panelCornerSize, outlineThickness);
}

void drawCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::StringRef text, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    // Capitalises the text itself rather than through textForRole. The final true lets drawText
    // shorten text that doesn't fit with an ellipsis.
    g.drawText (juce::String (text).toUpperCase(), area, juce::Justification::centredLeft, true);
}

void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour background,
                      juce::Colour outline, juce::Colour focus, juce::Colour text, juce::Colour highlight)
{
    editor.setFont (font);
    editor.setColour (juce::TextEditor::backgroundColourId, background);
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::TextEditor::outlineColourId, outline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, focus);
    editor.setColour (juce::TextEditor::highlightColourId, highlight);
    // Selected text keeps the normal text colour over the highlight, and the caret uses the focus
    // colour.
    editor.setColour (juce::TextEditor::highlightedTextColourId, text);
    editor.setColour (juce::CaretComponent::caretColourId, focus);
}
} // namespace vestrel::ui
