#include "ui/widgets/BipolarBar.h"

#include "ui/Theme.h"
#include "ui/ValueFormatting.h"

#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; owners lay the bar out themselves.
constexpr int initialWidth = 280;
constexpr int initialHeight = 15;

// The track is a thin rail, the centre tick stands out above and below it.
constexpr float trackThickness = 6.0f;
constexpr float trackCornerSize = 1.0f;
constexpr float tickWidth = 1.0f;
constexpr float tickHeight = 10.0f;

// Room between the track and the percent text, and the most the text may take.
constexpr int textGap = 8;
constexpr int widestText = 56;

} // namespace

BipolarBar::BipolarBar()
{
    setSize (initialWidth, initialHeight);
}

void BipolarBar::setValue (float newValue)
{
    value = std::isfinite (newValue) ? juce::jlimit (-1.0f, 1.0f, newValue) : 0.0f;
    repaint();
}

void BipolarBar::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = static_cast<float> (getHeight());
    const auto t = juce::jmin (w, trackWidth);
    const auto track = juce::Rectangle<float> (0.0f, (h - trackThickness) / 2.0f, static_cast<float> (t), trackThickness);

    g.setColour (theme::hairline);
    g.fillRoundedRectangle (track, trackCornerSize);

    // The fill always starts at the middle, so a glance tells the sign.
    const auto x0 = track.getCentreX();
    const auto reach = std::abs (value) * track.getWidth() / 2.0f;
    const auto fill = value >= 0.0f ? track.withX (x0).withWidth (reach) : track.withX (x0 - reach).withWidth (reach);

    g.setColour (theme::accent);
    g.fillRoundedRectangle (fill, trackCornerSize);

    g.setColour (theme::textDim);
    g.fillRect (juce::Rectangle<float> (x0 - tickWidth / 2.0f, h / 2.0f - tickHeight / 2.0f, tickWidth, tickHeight));

    if (! showsText)
        return;

    const auto gap = juce::jmin (w - t, textGap);
    const auto textWidth = juce::jmin (w - t - gap, widestText);

    if (textWidth <= 0)
        return;

    g.setColour (theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::value)));
    g.drawText (formatSignedPercent (value), juce::Rectangle<int> (t + gap, 0, textWidth, getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace vestrel::ui::widgets
