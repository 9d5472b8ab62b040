#include "ui/widgets/AdsrRow.h"

#include "ui/Theme.h"
#include "ui/widgets/Attachments.h"

#include <algorithm>
#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// The row's own size before its owner lays it out: room for the shape band and a
// row of four small knobs.
constexpr int initialWidth = 280;
constexpr int initialHeight = 141;

// The shape moves at twenty frames a second at most.
constexpr int pollIntervalMs = 50;
// Values count as moved once they change by this much (normalised).
constexpr float changeTolerance = 0.00001f;

// Below this height there is no room for a knob: the row is the shape alone.
constexpr int knobRowMinHeight = 52;
// From this height on, the shape gets a band of its own above the knobs.
constexpr int shapeBandMinHeight = 125;

// The shape alone: inset 6 px at the sides and 4 px at the top and bottom.
constexpr float compactInsetX = 6.0f;
constexpr float compactInsetY = 4.0f;

// With knobs: everything sits 8 px inside the row, the band above the knobs is at most
// 32 px high and 8 px clear of them, and 16 px of the height are margins.
constexpr int rowMargin = 8;
constexpr int verticalMargins = 16;
constexpr int bandMaxHeight = 32;
constexpr int bandGap = 8;

// Rows a change always redraws: the top band that holds the shape in every layout.
constexpr int topBandHeight = 40;

constexpr float cornerSize = 2.0f;
constexpr float shapeThickness = 1.5f;

// What the shape shows before the first poll: a short attack and decay, a high
// sustain and a short release, the outline of an ordinary envelope.
constexpr float placeholderValues[] = { 0.1f, 0.1f, 0.7f, 0.2f };

const char* const knobLabels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };

int compactKnobHeight() noexcept { return knobPreferredSize (KnobWidget::compact).height; }

// Height of the band over the knobs: what the inner height leaves above a knob of full
// height and its gap, up to the band's maximum.
int bandHeightFor (int height) noexcept
{
    return std::min (std::max (0, height - verticalMargins) - compactKnobHeight() - bandGap, bandMaxHeight);
}
} // namespace

//==============================================================================
AdsrRow::AdsrRow (juce::AudioProcessorValueTreeState& tree, const juce::String& attackID, const juce::String& decayID,
                  const juce::String& sustainID, const juce::String& releaseID)
{
    const juce::String ids[] = { attackID, decayID, sustainID, releaseID };

    for (int stage = 0; stage < numStages; ++stage)
        parameters[(size_t) stage] = tree.getParameter (ids[stage]);

    for (int stage = 0; stage < numStages; ++stage)
    {
        auto& knob = knobs[(size_t) stage];
        knob = std::make_unique<KnobWidget> (KnobWidget::compact, false, false);
        knob->setLabel (knobLabels[stage]);
        addAndMakeVisible (*knob);
        // No binding (and the knob left alone) when the tree lacks the ID.
        attachments[(size_t) stage] = makeSliderAttachment (tree, ids[stage], *knob);
    }

    setSize (initialWidth, initialHeight);

    if (onScreen.isOnScreen())
        startTimer (pollIntervalMs);
}

AdsrRow::~AdsrRow()
{
    // The attachments hold their knobs and listen to the parameters: they go first.
    for (auto& attachment : attachments)
        attachment.reset();

    for (auto& knob : knobs)
        knob.reset();

    stopTimer();
}

void AdsrRow::onScreenChanged (bool on)
{
    if (runTimerWhileOnScreen (*this, pollIntervalMs, on))
        timerCallback();
}

//==============================================================================
void AdsrRow::timerCallback()
{
    bool changed = false;

    for (int stage = 0; stage < numStages; ++stage)
    {
        const auto* parameter = parameters[(size_t) stage];
        const float value = parameter != nullptr ? parameter->getValue() : 0.0f;
        auto& last = lastValues[(size_t) stage];

        if (std::abs (value - last) > changeTolerance)
        {
            last = value;
            changed = true;
        }
    }

    if (! changed)
        return;

    if (const int band = shapeBandHeight(); band > 0 && getWidth() > 0)
        repaint (0, 0, getWidth(), band);
}

int AdsrRow::shapeBandHeight() const noexcept
{
    // The top band, widened where the shape's stroke reaches below it: the baseline
    // of a shape that fills a tall compact row, or the half of a 1.5 px line lying on
    // the band's last pixel row (a sustain of 0 under a full band).
    int inkBottom = 0;

    if (const auto area = shapeArea())
        inkBottom = (int) std::ceil (area->top + area->height + shapeThickness * 0.5f);

    return std::min (getHeight(), std::max (topBandHeight, inkBottom));
}

std::optional<AdsrRow::ShapeArea> AdsrRow::shapeArea() const noexcept
{
    const int w = getWidth();
    const int h = getHeight();

    if (h < knobRowMinHeight)
        return ShapeArea { compactInsetX, compactInsetY, (float) std::max (0, w - 2 * (int) compactInsetX),
                           (float) std::max (0, h - 2 * (int) compactInsetY) };

    if (h >= shapeBandMinHeight)
        return ShapeArea { (float) rowMargin, (float) rowMargin, (float) std::max (0, w - 2 * rowMargin),
                           (float) bandHeightFor (h) };

    return std::nullopt;
}

//==============================================================================
void AdsrRow::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (h < knobRowMinHeight)
    {
        for (auto& knob : knobs)
        {
            knob->setVisible (false);
            knob->setBounds (0, 0, 0, 0);
        }

        return;
    }

    int knobY = 0;
    int knobHeight = h;

    if (h >= shapeBandMinHeight)
    {
        const int innerHeight = h - verticalMargins;
        const int band = bandHeightFor (h);
        const int gap = std::min (innerHeight - band, bandGap);
        knobY = band + gap + rowMargin;
        knobHeight = innerHeight - band - gap;
    }

    auto strip = juce::Rectangle<int> (rowMargin, knobY, std::max (0, w - 2 * rowMargin), knobHeight);
    const int knobWidth = strip.getWidth() / numStages;

    for (auto& knob : knobs)
    {
        knob->setBounds (strip.removeFromLeft (knobWidth));
        knob->setVisible (true);
    }
}

void AdsrRow::paint (juce::Graphics& g)
{
    g.setColour (theme::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    const auto area = shapeArea();

    if (! area)
        return;

    float v[numStages];

    for (int stage = 0; stage < numStages; ++stage)
    {
        const float last = lastValues[(size_t) stage];
        v[stage] = (last < 0.0f || std::isnan (last)) ? placeholderValues[stage] : last;
    }

    // The sustain stretch is one unit wide; the other stages as wide as their knobs.
    const float total = v[attack] + v[decay] + 1.0f + v[release];
    const float baseline = area->top + area->height;
    const float sustainY = area->top + (1.0f - v[sustain]) * area->height;
    const float peakX = area->left + v[attack] / total * area->width;
    const float decayEndX = peakX + v[decay] / total * area->width;
    const float sustainEndX = decayEndX + 1.0f / total * area->width;

    juce::Path shape;
    shape.startNewSubPath (area->left, baseline);
    shape.lineTo (peakX, area->top);
    shape.lineTo (decayEndX, sustainY);
    shape.lineTo (sustainEndX, sustainY);
    shape.lineTo (sustainEndX + v[release] / total * area->width, baseline);

    g.setColour (theme::accent);
    g.strokePath (shape, juce::PathStrokeType (shapeThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace vestrel::ui::widgets
