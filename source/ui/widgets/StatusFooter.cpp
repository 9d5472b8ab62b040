#include "ui/widgets/StatusFooter.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; the editor lays the footer out itself.
constexpr int initialWidth = 1100;
constexpr int initialHeight = 28;

// Both groups keep this distance from the footer's left and right edges.
constexpr int margin = 16;
// Gap between the product name and the version.
constexpr int nameToVersionGap = 8;

// From this load on the figure turns lime, so a struggling machine catches the eye.
constexpr float cpuWarningPercent = 1.0f;

const juce::String productName { "VESTREL" };

// The load as the footer shows it, and whether it shows it as a warning.
juce::String cpuText (float percent) { return juce::String::formatted ("CPU %.1f %%", static_cast<double> (percent)); }
bool isCpuWarning (float percent) noexcept { return percent >= cpuWarningPercent; }

// A middle dot between spaces separates the figures on the right.
juce::String separator()
{
    return juce::String::fromUTF8 (" \xc2\xb7 ");
}

// Draws one text in a box exactly as wide as the text and returns that width.
int drawTextBox (juce::Graphics& g, FontRole role, const juce::String& text, int x, int height, juce::Colour colour)
{
    const auto width = textWidthForRole (role, text);
    g.setColour (colour);
    g.drawText (text, x, 0, width, height, juce::Justification::centredLeft, true);
    return width;
}
} // namespace

juce::String formatSampleRate (double hz)
{
    const auto k = hz / 1000.0;
    const auto rounded = static_cast<double> (juce::roundToInt (k));
    const auto number = juce::approximatelyEqual (k, rounded) ? juce::String (juce::roundToInt (k)) : juce::String (k, 1);
    return number + " kHz";
}

StatusFooter::StatusFooter()
{
    setInterceptsMouseClicks (false, false);
    setSize (initialWidth, initialHeight);
}

void StatusFooter::setSampleRate (double hz)
{
    if (juce::approximatelyEqual (hz, sampleRate))
        return;

    sampleRate = hz;
    repaint();
}

void StatusFooter::setVoiceCount (int n)
{
    if (n == voiceCount)
        return;

    voiceCount = n;
    repaint();
}

void StatusFooter::setCpuLoad (float percent)
{
    // The load moves a little with every block the host plays: only a change to what
    // the footer shows is worth a repaint.
    const bool shownChanges = isCpuWarning (percent) != isCpuWarning (cpuLoad) || cpuText (percent) != cpuText (cpuLoad);
    cpuLoad = percent;

    if (shownChanges)
        repaint();
}

void StatusFooter::resized() {}

void StatusFooter::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = juce::jmax (0, getHeight());

    // A hairline along the top; the editor's background shows through the rest.
    g.setColour (theme::hairline);
    g.fillRect (0, 0, w, 1);

    const auto inner = juce::jmax (0, w - 2 * margin);

    g.setFont (makeFont (fontSpecFor (FontRole::brand)));
    const auto nameWidth = drawTextBox (g, FontRole::brand, productName, margin, h, theme::textBright);

    g.setFont (makeFont (fontSpecFor (FontRole::value)));
    drawTextBox (g, FontRole::value, "v" JucePlugin_VersionString, margin + nameWidth + nameToVersionGap, h, theme::text);

    const auto rate = "RATE " + formatSampleRate (sampleRate);
    const auto voices = "VOICES " + juce::String (voiceCount);
    const auto cpu = cpuText (cpuLoad);
    const auto dot = separator();

    // The line ends at the right margin; a footer too narrow for it starts the line
    // left of the left margin rather than cutting it.
    auto x = margin + inner - textWidthForRole (FontRole::value, rate + dot + voices + dot + cpu);

    x += drawTextBox (g, FontRole::value, rate, x, h, theme::text);
    x += drawTextBox (g, FontRole::value, dot, x, h, theme::text);
    x += drawTextBox (g, FontRole::value, voices, x, h, theme::text);
    x += drawTextBox (g, FontRole::value, dot, x, h, theme::text);
    drawTextBox (g, FontRole::value, cpu, x, h, isCpuWarning (cpuLoad) ? theme::accent : theme::text);
}
} // namespace vestrel::ui::widgets
