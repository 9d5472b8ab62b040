#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How every widget of the editor looks: the palette, the typography roles over the
// typefaces compiled into the plug-in, and the few drawing steps all controls share.
// Message thread only, except where said.
namespace vestrel::ui
{
namespace theme
{
// Surfaces, from the page down to the display wells.
inline const juce::Colour background { 0xFF090A0B };   // page background of the editor and its views
inline const juce::Colour panel { 0xFF111519 };        // section-card panels, list rows
inline const juce::Colour surface { 0xFF1A2025 };      // raised controls, knob bodies, inline editors
inline const juce::Colour well { 0xFF070809 };         // display wells (scope, curves, thumbnails)
inline const juce::Colour hairline { 0xFF4D5A63 };     // 1 px outlines, separators, the knob track

// Text.
inline const juce::Colour text { 0xFFC5CDD3 };         // labels and captions
inline const juce::Colour textBright { 0xFFF2F4E8 };   // values, titles, active or hovered buttons, knob pointer
inline const juce::Colour textDim { 0xFF97A4AD };      // secondary text, a value sitting at its default
inline const juce::Colour textMuted { 0xFF5E6870 };    // text and marks of disabled controls

// Accents.
inline const juce::Colour accent { 0xFFC8F500 };       // lime: value arcs, selected outline, highlights
inline const juce::Colour accentBright { 0xFFD7FF37 }; // keyboard focus, inline editor outline and caret
inline const juce::Colour accentPale { 0xFFEDFF77 };   // the A/B chip and the BROWSE button
inline const juce::Colour accentDeep { 0xFF203000 };   // top strip of a selected card, selected rows
inline const juce::Colour modulation { 0xFF55B9FF };   // modulation rings, amounts, drop targets
inline const juce::Colour hot { 0xFFFF3C77 };          // a knob's arc while the mouse is down on it; the scope
inline const juce::Colour driveOrange { 0xFFFF7A1A };  // the drive card

// Washes laid over a control; exact bytes, so the same wash looks the same everywhere.
inline const juce::Colour hoverWash { 0x12FFFFFF };    // white at alpha 18: hovered
inline const juce::Colour shadow { 0x3D000000 };       // black at alpha 61: pressed
inline const juce::Colour shadowStrong { 0x66000000 }; // black at alpha 102: disabled
inline const juce::Colour accentGlow { 0x1FC7F500 };   // lime at alpha 31 (red 199): selected card, drop target

// One colour per modulation source. Velocity and LFO 1 share values with textBright
// and accent but stay their own constants, so either can change alone.
inline const juce::Colour sourceVelocity { 0xFFF2F4E8 };
inline const juce::Colour sourceKey { 0xFFA8B2BE };
inline const juce::Colour sourceModwheel { 0xFF39D4FF };
inline const juce::Colour sourceAftertouch { 0xFFFF6AC1 };
inline const juce::Colour sourceLfo1 { 0xFFC8F500 };
inline const juce::Colour sourceDcw1Env { 0xFF7AB8FF };
inline const juce::Colour sourceDcw2Env { 0xFFB98CFF };
} // namespace theme

//==============================================================================
// Typography. A role names one row of a fixed table; any value outside the table
// reads as `body`, so a role number from anywhere still gives a usable font.
enum class FontRole : int
{
    brand = 0,       // header title, status footer
    dialogTitle = 1, // alert-window titles
    heading = 2,     // card titles, tab buttons, segmented cells, accent buttons
    body = 3,        // alert and popup-menu text, browser texts
    bodySmall = 4,   // preset list rows, settings texts
    value = 5,       // value readouts, inline editors, combo boxes
    label = 6,       // small captions: knob labels, chip captions, drawCaption
    microLabel = 7,  // the preset strip's small caption
    chip = 8,        // modulation-source chips
    display = 9      // the large preset name of the browser's detail panel
};

struct FontSpec
{
    int typefaceIndex;  // embedded typeface, 0..5
    const char* family; // family asked for only when the embedded face can't be made
    const char* style;  // style asked for in that case
    float height;       // pixels
    float tracking;     // extra space between glyphs in pixels at that height; 0 for none
    bool upperCase;     // the role shows its text in capitals
};

// The row for a role; the `body` row for anything outside the table.
const FontSpec& fontSpecFor (FontRole role) noexcept;

// Number of typefaces compiled into the plug-in: upright, italic, semi-bold and bold
// text faces, then the regular and bold faces of the value (monospaced) family.
constexpr int numEmbeddedTypefaces = 6;

// The shared face for an index, made once from the embedded bytes and kept for the
// life of the module; null for an index outside 0..5 or a face that can't be made.
// Safe to call from several threads at once.
juce::Typeface::Ptr embeddedTypeface (int index);

// The font of a row: its embedded face at its height (family and style are only the
// fallback), with the tracking as extra kerning. Cheap: make one per paint. Change
// only its height or kerning: restyling it (boldened, withStyle) drops the embedded
// face for a family lookup, which finds nothing where the family isn't installed.
juce::Font makeFont (const FontSpec& spec);

// The text as the role shows it (in capitals when the role says so).
juce::String textForRole (FontRole role, juce::StringRef text);

// Whole pixels the text takes on one line in the role's font, rounded up, so a box
// of that width never clips it.
int textWidthForRole (FontRole role, juce::StringRef text);

//==============================================================================
// The background of buttons, chips and combo boxes. `highlighted` is the keyboard
// focus: it wins the outline whatever the other flags say.
void drawCard (juce::Graphics& g, juce::Rectangle<float> bounds,
               bool hovered, bool pressed, bool selected, bool highlighted, bool enabled);

// The panel behind a section card.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area);

// A small caption, always in capitals, left-aligned and cut with an ellipsis.
void drawCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::StringRef text, juce::Colour colour);

// Font and colours of an inline editor. The font applies to text typed afterwards.
void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour background,
                      juce::Colour outline, juce::Colour focus, juce::Colour text, juce::Colour highlight);
} // namespace vestrel::ui
