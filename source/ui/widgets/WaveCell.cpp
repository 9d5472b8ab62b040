#include "ui/widgets/WaveCell.h"

#include "processor/ParameterVocabularies.h"
#include "ui/Theme.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace vestrel::ui::widgets
{
namespace
{
// Every glyph is drawn in a box 28 units wide and 9 high, its lines half a unit in
// from the top and bottom so a one-pixel stroke stays inside at scale 1.
constexpr float glyphWidth = 28.0f;
constexpr float glyphHeight = 9.0f;
constexpr float glyphTop = 0.5f;
constexpr float glyphBottom = 8.5f;
constexpr float glyphMiddle = 4.5f;

// The glyph keeps 2 px clear of the cell's edges, inside the card outline.
constexpr float glyphMargin = 2.0f;
constexpr float glyphStroke = 1.0f;

constexpr int cellWidth = 36;
constexpr int cellHeight = 28;

// The resonant shapes carry small teeth, one every 4 units: the ringing of their
// cosine bursts.
constexpr float toothPitch = 4.0f;
constexpr int sawTeeth = 7;
constexpr int triangleTeeth = 7;
constexpr int trapezoidTeeth = 6;
constexpr float trapezoidToothTip = 1.5f;

juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;

    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);

        first = false;
    }

    return path;
}

void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    path.addPath (polyline (points));
}

std::array<juce::Path, numWaveforms> buildGlyphs()
{
    std::array<juce::Path, numWaveforms> glyphs;
    auto glyph = [&glyphs] (Waveform w) -> juce::Path& { return glyphs[static_cast<size_t> (w)]; };

    glyph (Waveform::saw) = polyline ({ { 0, glyphTop }, { glyphWidth, glyphBottom }, { glyphWidth, glyphTop } });

    glyph (Waveform::square) = polyline ({ { 0, glyphTop }, { 14, glyphTop }, { 14, glyphBottom }, { glyphWidth, glyphBottom } });

    glyph (Waveform::pulse) = polyline ({ { 0, glyphBottom }, { 7, glyphBottom }, { 7, glyphTop }, { 14, glyphTop },
                                          { 14, glyphBottom }, { glyphWidth, glyphBottom } });

    glyph (Waveform::sinepulse) = polyline ({ { 0, glyphBottom }, { 4, glyphBottom }, { 4, glyphTop }, { 10, glyphTop },
                                              { 10, glyphBottom }, { 18, glyphBottom }, { 18, glyphTop }, { 24, glyphTop },
                                              { 24, glyphBottom }, { glyphWidth, glyphBottom } });

    {
        // One soft hump: up over the first half, back down by x 24.
        auto& halfSine = glyph (Waveform::halfsine);
        halfSine.startNewSubPath (0, glyphBottom);
        halfSine.lineTo (4, glyphBottom);
        halfSine.cubicTo (8, glyphBottom, 8, glyphTop, 14, glyphTop);
        halfSine.cubicTo (20, glyphTop, 20, glyphBottom, 24, glyphBottom);
        halfSine.lineTo (glyphWidth, glyphBottom);
    }

    {
        // The saw's ramp with teeth hanging from it.
        auto& resSaw = glyph (Waveform::ressaw);
        resSaw = polyline ({ { 0, glyphTop }, { glyphWidth, glyphBottom } });
        auto ramp = [] (float x) { return x / glyphWidth * (glyphBottom - glyphTop) + glyphTop; };

        for (int k = 0; k < sawTeeth; ++k)
        {
            const auto x = toothPitch * static_cast<float> (k);
            addPolyline (resSaw, { { x, ramp (x) }, { x + 2, ramp (x + toothPitch) }, { x + toothPitch, ramp (x) } });
        }
    }

    {
        // A triangle with teeth from its middle line out to the triangle's outline.
        auto& resTriangle = glyph (Waveform::restriangle);
        resTriangle = polyline ({ { 0, glyphBottom }, { 14, glyphTop }, { glyphWidth, glyphBottom } });

        for (int k = 0; k < triangleTeeth; ++k)
        {
            const auto x = toothPitch * static_cast<float> (k);
            const auto tip = std::abs (x + 2 - 14) / 14 * (glyphBottom - glyphTop) + glyphTop;
            addPolyline (resTriangle, { { x, glyphMiddle }, { x + 2, tip }, { x + toothPitch, glyphMiddle } });
        }
    }

    {
        // A trapezoid with a row of teeth inside it.
        auto& resTrapezoid = glyph (Waveform::restrapezoid);
        resTrapezoid = polyline ({ { 0, glyphBottom }, { 8, glyphTop }, { 20, glyphTop }, { glyphWidth, glyphBottom } });

        for (int k = 0; k < trapezoidTeeth; ++k)
        {
            const auto x = toothPitch * static_cast<float> (k) + 2;
            addPolyline (resTrapezoid, { { x, glyphMiddle }, { x + 2, trapezoidToothTip }, { x + toothPitch, glyphMiddle } });
        }
    }

    glyph (Waveform::pwm) = polyline ({ { 0, glyphTop }, { 10, glyphTop }, { 10, glyphBottom }, { glyphWidth, glyphBottom } });

    return glyphs;
}
} // namespace

const char* waveDescription (int wave) noexcept
{
    switch (wave)
    {
        case 0: return "Sawtooth \xe2\x80\x94 bright, classic";
        case 1: return "Square \xe2\x80\x94 hollow, woody";
        case 2: return "Pulse \xe2\x80\x94 narrow, nasal";
        case 3: return "Short pulse \xe2\x80\x94 thin, buzzy";
        case 4: return "Half sine \xe2\x80\x94 soft, dark";
        case 5: return "Resonant saw \xe2\x80\x94 vocal, formant-y";
        case 6: return "Resonant triangle \xe2\x80\x94 chimey, glassy";
        case 7: return "Resonant trapezoid \xe2\x80\x94 hollow formant";
        case 8: return "Pulse-width modulation \xe2\x80\x94 band-limited rect, duty via PW knob";
        default: return "";
    }
}

const juce::Path& drawWaveGlyph (int wave)
{
    static const std::array<juce::Path, numWaveforms> glyphs = buildGlyphs();
    return glyphs[static_cast<size_t> (wave >= 1 && wave < numWaveforms ? wave : 0)];
}

//==============================================================================
WaveCell::WaveCell (int waveIndex) : juce::Button ({}), wave (waveIndex)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (cellWidth, cellHeight);
    // The button's own setter, so it never replaces the text with a generated one.
    setTooltip (juce::String::fromUTF8 (waveDescription (wave)));
}

void WaveCell::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, on,
              hasKeyboardFocus (false), isEnabled());

    auto colour = theme::text;

    if (! isEnabled())
        colour = theme::textMuted;
    else if (on || shouldDrawButtonAsHighlighted)
        colour = theme::textBright;

    // The design box, scaled to fit inside the margins and centred there.
    const auto innerWidth = juce::jmax (static_cast<float> (getWidth()) - 2 * glyphMargin, 0.0f);
    const auto innerHeight = juce::jmax (static_cast<float> (getHeight()) - 2 * glyphMargin, 0.0f);
    const auto scale = juce::jmin (innerHeight / glyphHeight, innerWidth / glyphWidth);

    // A cell with no room inside its margins shows the card alone rather than a dot.
    if (scale <= 0.0f)
        return;

    auto glyph = drawWaveGlyph (wave);
    glyph.applyTransform (juce::AffineTransform::scale (scale).translated (
        glyphMargin + innerWidth * 0.5f - glyphWidth * 0.5f * scale,
        glyphMargin + innerHeight * 0.5f - glyphHeight * 0.5f * scale));

    g.setColour (colour);
    g.strokePath (glyph, juce::PathStrokeType (glyphStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vestrel::ui::widgets
