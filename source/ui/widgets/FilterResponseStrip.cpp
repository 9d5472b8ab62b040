#include "ui/widgets/FilterResponseStrip.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// The curves move at fifteen frames a second at most, and are built after a new
// layout at the next tick; a parameter change also reaches the strip through its
// watch.
constexpr int refreshIntervalMs = 66;
// A starting size; the filter card lays the strip out under the scope.
constexpr int initialWidth = 580;
constexpr int initialHeight = 100;

// Plot area: 8 pixels of margin all round and 12 more at the bottom for the labels.
constexpr int plotMargin = 8;
constexpr int labelHeight = 12;
// The frequency labels stay this far in from the well's sides.
constexpr float labelEdgeGap = 4.0f;

// The axes: the audible range on a logarithmic scale, and 48 dB from -36 to +12.
constexpr float lowestHz = 20.0f;
constexpr float highestHz = 20000.0f;
constexpr float floorDb = -36.0f;
constexpr float rangeDb = 48.0f;

// A curve is drawn through 96 points, about one every six pixels at full width.
constexpr int curvePoints = 96;
// Keeps the logarithms finite far below the cutoff and in the depth of a notch.
constexpr float smallestRatio = 0.0001f;
constexpr float smallestGain = 0.0001f;

// Low-pass models: a fourth-order slope (24 dB per octave) plus a resonance bump at
// the cutoff whose width is fixed and whose height grows with the resonance; the
// diode rings hardest and the state-variable model most gently.
constexpr float bumpNarrowness = 6.0f;
constexpr float ladderBump = 4.0f;
constexpr float diodeBump = 5.0f;
constexpr float stateBump = 3.25f;

// The phaser: three notches an octave apart around the cutoff, narrower and deeper
// as the resonance rises.
constexpr float notchRatios[] = { 0.5f, 1.0f, 2.0f };
constexpr float notchNarrownessPerReso = 6.5f;
constexpr float notchNarrownessBase = 3.5f;
constexpr float notchDepthPerReso = 0.65f;
constexpr float notchDepthBase = 0.25f;

// Values count as moved once they change by this much (normalised).
constexpr float changeTolerance = 0.00001f;

// Where the envelope shape sits when one of its parameters is missing.
constexpr float fallbackEnvelope[] = { 0.1f, 0.2f, 0.6f, 0.3f };

// Handles and how close a press must come to grab them; the cutoff handle wins
// within its own radius even when an envelope handle is as near.
constexpr float cutoffHandleDiameter = 12.0f;
constexpr float envelopeHandleDiameter = 8.0f;
constexpr float cutoffHandleOutline = 2.0f;
constexpr float cutoffGrabRadius = 8.0f;
constexpr float envelopeGrabRadius = 12.0f;
// Vertical travel that sweeps an envelope stage over its whole range.
constexpr float envelopeDragPixels = 200.0f;

constexpr float responseThickness = 1.5f;
constexpr juce::uint8 envelopeResponseAlpha = 115;
constexpr juce::uint8 envelopeShapeAlpha = 217;
constexpr juce::uint8 levelLineAlpha = 36;

const char* const parameterIDs[] = { "filterCutoff", "filterReso", "filterEnvAmount", "filterModel",
                                     "filterAttack", "filterDecay", "filterSustain", "filterRelease" };

float logSpan() noexcept { return std::log10 (highestHz) - std::log10 (lowestHz); }

juce::PathStrokeType strokeOf (float thickness)
{
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// Linear gain of one model's display curve at `ratio` = frequency / cutoff.
float displayGain (float ratio, float resonance, int model) noexcept
{
    if (model == 3) // phase
    {
        float gain = 1.0f;

        for (const float notch : notchRatios)
        {
            const float distance = std::log (std::max (ratio / notch, smallestRatio));
            gain *= 1.0f - std::exp (-distance * distance * (notchNarrownessPerReso * resonance + notchNarrownessBase))
                               * (notchDepthPerReso * resonance + notchDepthBase);
        }

        return gain;
    }

    const float bump = model == 1 ? diodeBump : (model == 2 ? stateBump : ladderBump);
    const float distance = std::log (std::max (ratio, smallestRatio));
    return std::exp (-distance * distance * bumpNarrowness) * resonance * bump + 1.0f / std::sqrt (std::pow (ratio, 8.0f) + 1.0f);
}
} // namespace

//==============================================================================
FilterResponseStrip::FilterResponseStrip (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    for (int slot = 0; slot < numSlots; ++slot)
        parameters[(size_t) slot] = tree.getParameter (parameterIDs[slot]);

    lastValues.fill (-1.0f);

    for (int slot = 0; slot < numSlots; ++slot)
        watch.watch (tree, parameterIDs[slot]);

    setSize (initialWidth, initialHeight);

    if (onScreen.isOnScreen())
        startTimer (refreshIntervalMs);
}

FilterResponseStrip::~FilterResponseStrip()
{
    watch.unwatchAll();
    stopTimer();
}

//==============================================================================
float FilterResponseStrip::normalised (int slot) const noexcept
{
    const auto* parameter = parameters[(size_t) slot];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

float FilterResponseStrip::realValue (int slot) const noexcept
{
    const auto* parameter = parameters[(size_t) slot];

    // convertFrom0to1 of a ranged parameter also snaps to a legal value.
    return parameter != nullptr ? parameter->convertFrom0to1 (std::clamp (parameter->getValue(), 0.0f, 1.0f)) : 0.0f;
}

juce::RangedAudioParameter* FilterResponseStrip::envelopeParameter (int target) const noexcept
{
    if (target < attackTarget || target > releaseTarget)
        return nullptr;

    return parameters[(size_t) (attackSlot + target - attackTarget)];
}

float FilterResponseStrip::xForFrequency (float hz) const noexcept
{
    const float position = std::clamp ((std::log10 (hz) - std::log10 (lowestHz)) / logSpan(), 0.0f, 1.0f);
    return (float) plotArea.getX() + (float) plotArea.getWidth() * position;
}

float FilterResponseStrip::frequencyAtX (float x) const noexcept
{
    const float position = std::clamp ((x - (float) plotArea.getX()) / (float) std::max (plotArea.getWidth(), 1), 0.0f, 1.0f);
    return std::pow (10.0f, std::log10 (lowestHz) + logSpan() * position);
}

float FilterResponseStrip::yForDecibels (float dB) const noexcept
{
    const float ph = (float) plotArea.getHeight();
    return (float) plotArea.getY() + ph - ph * std::clamp ((dB - floorDb) / rangeDb, 0.0f, 1.0f);
}

//==============================================================================
void FilterResponseStrip::resized()
{
    plotArea = { plotMargin, plotMargin, std::max (0, getWidth() - 2 * plotMargin),
                 std::max (0, getHeight() - 2 * plotMargin - labelHeight) };
    responsePath.clear();
    envelopePath.clear();
}

void FilterResponseStrip::onScreenChanged (bool on)
{
    if (runTimerWhileOnScreen (*this, refreshIntervalMs, on))
        recomputeCurve();
}

void FilterResponseStrip::timerCallback()
{
    recomputeCurve();
}

void FilterResponseStrip::recomputeCurve()
{
    std::array<float, numSlots> values {};
    for (int slot = 0; slot < numSlots; ++slot)
        values[(size_t) slot] = normalised (slot);

    const auto moved = [&] (int slot) { return std::abs (values[(size_t) slot] - lastValues[(size_t) slot]) >= changeTolerance; };

    const bool curveChanged = moved (cutoffSlot) || moved (resonanceSlot) || moved (envAmountSlot) || moved (modelSlot)
                              || responsePath.isEmpty() || envelopePath.isEmpty();
    const bool envelopeChanged = moved (attackSlot) || moved (decaySlot) || moved (sustainSlot) || moved (releaseSlot);

    if (! curveChanged && ! envelopeChanged)
        return;

    lastValues = values;

    if (plotArea.getWidth() > 0 && plotArea.getHeight() > 0 && curveChanged)
    {
        const float cutoff = realValue (cutoffSlot);
        const float resonance = realValue (resonanceSlot);
        const float amountSemitones = realValue (envAmountSlot);
        const int model = juce::roundToInt (realValue (modelSlot));

        buildResponsePath (responsePath, cutoff, resonance, model);
        const float envelopeCutoff = std::clamp (cutoff * std::pow (2.0f, amountSemitones / 12.0f), lowestHz, highestHz);
        buildResponsePath (envelopePath, envelopeCutoff, resonance, model);
    }

    repaint();
}

void FilterResponseStrip::buildResponsePath (juce::Path& path, float cutoff, float resonance, int model) const
{
    path.clear();

    if (plotArea.isEmpty())
        return;

    for (int i = 0; i < curvePoints; ++i)
    {
        const float f = std::pow (10.0f, std::log10 (lowestHz) + (float) i / (float) (curvePoints - 1) * logSpan());
        const float ratio = f / std::max (cutoff, 1.0f);
        const float dB = 20.0f * std::log10 (std::max (displayGain (ratio, resonance, model), smallestGain));
        const juce::Point<float> point { xForFrequency (f), yForDecibels (dB) };

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

std::array<juce::Point<float>, 4> FilterResponseStrip::envelopePoints() const
{
    if (plotArea.isEmpty())
        return {};

    float stage[4];
    for (int i = 0; i < 4; ++i)
        stage[i] = parameters[(size_t) (attackSlot + i)] != nullptr ? normalised (attackSlot + i) : fallbackEnvelope[i];

    const float a = stage[0], d = stage[1], s = stage[2], r = stage[3];
    // The sustain segment always takes one unit of width, the stages their own values.
    const float total = a + d + 1.0f + r;
    const auto area = plotArea.toFloat();

    const juce::Point<float> p1 { area.getX() + a / total * area.getWidth(), area.getY() };
    const juce::Point<float> p2 { p1.x + d / total * area.getWidth(), area.getY() + area.getHeight() * (1.0f - s) };
    const juce::Point<float> p3 { p2.x + 1.0f / total * area.getWidth(), p2.y };
    const juce::Point<float> p4 { p3.x + r / total * area.getWidth(), area.getBottom() };
    return { p1, p2, p3, p4 };
}

juce::Point<float> FilterResponseStrip::cutoffHandle() const
{
    if (parameters[cutoffSlot] == nullptr || plotArea.isEmpty())
        return {};

    const auto area = plotArea.toFloat();
    return { xForFrequency (realValue (cutoffSlot)), area.getBottom() - area.getHeight() * normalised (resonanceSlot) };
}

int FilterResponseStrip::hitTestHandle (int x, int y) const
{
    const juce::Point<float> press { (float) x, (float) y };

    if (press.getDistanceFrom (cutoffHandle()) <= cutoffGrabRadius)
        return cutoffTarget;

    const auto points = envelopePoints();
    int nearest = 0;

    for (int i = 1; i < 4; ++i)
        if (press.getDistanceFrom (points[(size_t) i]) < press.getDistanceFrom (points[(size_t) nearest]))
            nearest = i;

    return press.getDistanceFrom (points[(size_t) nearest]) <= envelopeGrabRadius ? attackTarget + nearest : none;
}

//==============================================================================
// Every drag is at most one change gesture per parameter it writes, opened at the
// first write that changes that parameter and closed at the release, so a host
// records it as one automation pass, and a press that moves nothing tells it nothing.
void FilterResponseStrip::mouseDown (const juce::MouseEvent& event)
{
    dragTarget = hitTestHandle (event.x, event.y);
    dragStartX = event.x;
    dragStartY = event.y;

    if (auto* cutoff = parameters[cutoffSlot])
        startCutoff = cutoff->getValue();
    if (auto* resonance = parameters[resonanceSlot])
        startResonance = resonance->getValue();

    if (auto* stage = envelopeParameter (dragTarget))
    {
        startEnvelopeValue = stage->getValue();
        stageEdit.begin (*stage);
    }

    if (dragTarget == cutoffTarget)
    {
        if (auto* cutoff = parameters[cutoffSlot])
            cutoffEdit.begin (*cutoff);
        if (auto* resonance = parameters[resonanceSlot])
            resonanceEdit.begin (*resonance);
    }
}

void FilterResponseStrip::mouseDrag (const juce::MouseEvent& event)
{
    if (dragTarget == none || plotArea.isEmpty())
        return;

    if (dragTarget == cutoffTarget)
    {
        if (auto* cutoff = parameters[cutoffSlot])
        {
            const auto& range = cutoff->getNormalisableRange();
            const float hz = std::clamp (frequencyAtX ((float) event.x), range.start, range.end);
            cutoffEdit.write (cutoff->convertTo0to1 (hz));
        }

        // The handle's height over the plot is the resonance.
        resonanceEdit.write (1.0f - (float) (event.y - plotArea.getY()) / (float) plotArea.getHeight());
        return;
    }

    stageEdit.write (startEnvelopeValue + (float) (dragStartY - event.y) / envelopeDragPixels);
}

void FilterResponseStrip::mouseUp (const juce::MouseEvent&)
{
    cutoffEdit.end();
    resonanceEdit.end();
    stageEdit.end();
    dragTarget = none;
}

//==============================================================================
void FilterResponseStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 4.0f, 1.0f);

    if (plotArea.getWidth() < 1 || plotArea.getHeight() < 1)
        return;

    const auto area = plotArea.toFloat();

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plotArea);

        g.setColour (theme::hairline.withAlpha (levelLineAlpha));
        for (const float dB : { -24.0f, -12.0f, 0.0f, 12.0f })
        {
            const float y = yForDecibels (dB);
            g.drawLine (area.getX(), y, area.getRight(), y, 1.0f);
        }

        for (float decade = 10.0f; decade <= 10000.0f; decade *= 10.0f)
        {
            for (int j = 1; j <= 9; ++j)
            {
                const float hz = (float) j * decade;

                if (hz < lowestHz || hz > highestHz)
                    continue;

                // Decades and the ends stand out, 2 and 5 a little, the rest barely.
                const float alpha = (j == 1 || hz == lowestHz || hz == highestHz) ? 0.28f : (j == 2 || j == 5) ? 0.18f : 0.1f;
                g.setColour (theme::hairline.withAlpha (alpha));
                g.fillRect (juce::roundToInt (xForFrequency (hz)), plotArea.getY(), 1, plotArea.getHeight());
            }
        }
    }

    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.setColour (theme::textDim);

    struct FrequencyLabel
    {
        float hz;
        const char* text;
    };

    // The labels sit below the reach of the handles, which ride on the plot's lower
    // edge at zero resonance or sustain (and the release's end always does), and
    // inside the well at the axis ends.
    const float labelTop = area.getBottom() + cutoffHandleDiameter * 0.5f + cutoffHandleOutline * 0.5f;

    for (const auto& label : { FrequencyLabel { 20.0f, "20" }, FrequencyLabel { 100.0f, "100" }, FrequencyLabel { 1000.0f, "1k" },
                               FrequencyLabel { 10000.0f, "10k" }, FrequencyLabel { 20000.0f, "20k" } })
    {
        const float textWidth = std::ceil (g.getCurrentFont().getStringWidthFloat (label.text));
        const float centred = xForFrequency (label.hz) - textWidth * 0.5f;
        const float x = std::max (labelEdgeGap, std::min (centred, w - labelEdgeGap - textWidth));
        g.drawText (label.text, juce::Rectangle<float> { x, labelTop, textWidth, (float) labelHeight }, juce::Justification::centred, false);
    }

    if (parameters[envAmountSlot] != nullptr && std::abs (realValue (envAmountSlot)) > 0.01f && ! envelopePath.isEmpty())
    {
        g.setColour (theme::modulation.withAlpha (envelopeResponseAlpha));
        g.strokePath (envelopePath, strokeOf (1.0f));
    }

    if (! responsePath.isEmpty())
    {
        g.setColour (theme::accent);
        g.strokePath (responsePath, strokeOf (responseThickness));
    }

    const auto points = envelopePoints();
    juce::Path shape;
    shape.startNewSubPath (area.getX(), area.getBottom());
    for (const auto& point : points)
        shape.lineTo (point);

    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    strokeOf (1.0f).createDashedStroke (dashed, shape, dashes, 2);
    g.setColour (theme::modulation.withAlpha (envelopeShapeAlpha));
    g.fillPath (dashed);

    g.setColour (theme::modulation);
    for (const auto& point : points)
        g.fillEllipse (juce::Rectangle<float> (envelopeHandleDiameter, envelopeHandleDiameter).withCentre (point));

    const auto handle = juce::Rectangle<float> (cutoffHandleDiameter, cutoffHandleDiameter).withCentre (cutoffHandle());
    g.setColour (theme::accent);
    g.fillEllipse (handle);
    g.setColour (theme::panel);
    g.drawEllipse (handle, cutoffHandleOutline);
}
} // namespace vestrel::ui::widgets
