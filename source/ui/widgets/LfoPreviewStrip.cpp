#include "ui/widgets/LfoPreviewStrip.h"

#include "engine/Lfo.h"
#include "engine/Random48.h"
#include "processor/ParameterVocabularies.h"
#include "ui/Theme.h"
#include "ui/widgets/SourceChip.h"

#include <array>
#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; the LFO card places it.
constexpr int initialWidth = 280;
constexpr int initialHeight = 70;

// One animation frame every 33 ms. The phase step counts 30 frames a second, so the
// picture runs about 1 % faster than the LFO itself: close enough to read the rate.
constexpr int frameIntervalMs = 33;
constexpr float framesPerSecond = 30.0f;
// The phase wraps at a whole number of cycles, so the picture doesn't jump, and
// early, so the float keeps its resolution however long the strip runs.
constexpr float phaseWrap = 16.0f;

// Without a rate parameter a synced preview runs in eighth notes, the LFO's own
// starting division.
constexpr float fallbackBeats = 0.5f;

constexpr float cornerSize = 4.0f;
// The trace keeps this far from the edges.
constexpr float plotInset = 8.0f;
constexpr juce::uint8 centreLineAlpha = 0x2E;
// Two cycles across the strip, in enough points that the square's edges stay steep.
constexpr int tracePoints = 256;
constexpr float cyclesShown = 2.0f;
// Full depth swings this fraction of the plot's height either side of the centre.
constexpr float traceHeightScale = 0.4f;

// At (almost) no depth the LFO does nothing; the strip still shows a faint, thin
// trace of the shape at a small amplitude rather than a flat line.
constexpr float idleDepth = 0.02f;
constexpr float idleAmplitude = 0.22f;
constexpr juce::uint8 idleAlpha = 87;
constexpr float traceThickness = 1.5f;
constexpr float idleTraceThickness = 1.0f;

// Pixels of drag that sweep the whole range: sideways for the rate, upwards for the depth.
constexpr float dragPixelsForFullRate = 240.0f;
constexpr float dragPixelsForFullDepth = 200.0f;

// Without a depth parameter the picture shows a middling depth.
constexpr float fallbackDepth = 0.5f;

float realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

float fractionalPart (float u) noexcept { return u - std::floor (u); }

// The sample-and-hold picture holds one value per cycle, from a fixed run of sixteen
// values of the engine's own generator, so its steps look like the LFO's and stay
// put from frame to frame. Sixteen, so that they scroll with the picture and come
// round again exactly where the phase wraps.
constexpr int heldCycles = 16;
static_assert (static_cast<float> (heldCycles) == phaseWrap, "the held steps repeat where the phase wraps");

const std::array<float, heldCycles>& heldValues()
{
    static const auto values = []
    {
        std::array<float, heldCycles> drawn {};
        auto state = LfoPreviewStrip::heldValueSeed;

        for (auto& value : drawn)
            value = nextBipolarRandom (state);

        return drawn;
    }();

    return values;
}

// The shapes as the strip draws them, at phase u (cycles, not negative), -1..1: the
// LFO's own shapes from the same phase, so the picture starts where the sound does.
float previewShapeValue (int shape, float u) noexcept
{
    const auto held = heldValues()[static_cast<size_t> (static_cast<int> (u) % heldCycles)];
    // Any index the engine doesn't know draws the sine.
    return Lfo::shapeValue (shape >= 0 && shape <= 3 ? shape : 0, fractionalPart (u), held);
}
} // namespace

LfoPreviewStrip::LfoPreviewStrip (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree),
      rateParameter (parameterTree.getParameter ("lfo1Rate")),
      depthParameter (parameterTree.getParameter ("lfo1Depth")),
      shapeParameter (parameterTree.getParameter ("lfo1Shape")),
      syncParameter (parameterTree.getParameter ("lfo1Sync")),
      syncBpmParameter (parameterTree.getParameter ("lfoSyncBpm"))
{
    setSize (initialWidth, initialHeight);

    if (onScreen.isOnScreen())
        startTimer (frameIntervalMs);
}

LfoPreviewStrip::~LfoPreviewStrip()
{
    stopTimer();
}

void LfoPreviewStrip::onScreenChanged (bool on)
{
    // The picture stands where it was while nobody sees it and moves on from there:
    // it shows the LFO's rate, shape and depth, never the engine's phase. It reads
    // those when it paints, so the first frame back is up to date.
    runTimerWhileOnScreen (*this, frameIntervalMs, on);
}

//==============================================================================
void LfoPreviewStrip::timerCallback()
{
    float hz = 1.0f;

    if (rateParameter != nullptr)
        hz = realValue (*rateParameter);

    if (syncParameter != nullptr && juce::roundToInt (realValue (*syncParameter)) == 1)
    {
        // The tempo the LFO last ran at, which is the host's whenever it reports one;
        // before any audio has run, the sync tempo parameter.
        const auto lastTempo = tempoSource != nullptr ? tempoSource() : 0.0f;
        const auto bpm = lastTempo > 0.0f ? lastTempo
                                          : (syncBpmParameter != nullptr ? realValue (*syncBpmParameter) : Lfo::defaultBpm);

        if (rateParameter != nullptr)
        {
            const auto beats = syncDivisionBeats (rateParameter->getValue());
            hz = beats > 0.0f ? bpm / 60.0f / beats : 0.0f;
        }
        else
        {
            hz = bpm / 60.0f / fallbackBeats;
        }
    }

    previewPhase += hz / framesPerSecond;

    if (previewPhase >= phaseWrap)
        previewPhase -= phaseWrap;

    repaint();
}

void LfoPreviewStrip::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, cornerSize);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f),
                            cornerSize, 1.0f);

    const auto w = juce::jmax (width - 2.0f * plotInset, 0.0f);

    if (w <= 0.0f)
        return;

    const auto h = juce::jmax (height - 2.0f * plotInset, 0.0f);
    const auto centreY = h * 0.5f + plotInset;

    const auto shape = shapeParameter != nullptr ? juce::roundToInt (realValue (*shapeParameter)) : 0;
    const auto depth = depthParameter != nullptr ? depthParameter->getValue() : fallbackDepth;
    const bool idle = depth < idleDepth;
    const auto amplitude = idle ? idleAmplitude : depth;

    g.setColour (theme::hairline.withAlpha (centreLineAlpha));
    g.drawLine (plotInset, centreY, w + plotInset, centreY, 1.0f);

    juce::Path trace;

    for (int i = 0; i < tracePoints; ++i)
    {
        const auto along = static_cast<float> (i) / static_cast<float> (tracePoints - 1);
        const auto v = previewShapeValue (shape, previewPhase + cyclesShown * along);
        const auto point = juce::Point<float> (w * along + plotInset, centreY - amplitude * v * h * traceHeightScale);

        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }

    const auto colour = sourceColour ("lfo1");
    g.setColour (idle ? colour.withAlpha (idleAlpha) : colour);
    g.strokePath (trace, juce::PathStrokeType (idle ? idleTraceThickness : traceThickness));
}

//==============================================================================
// A drag is at most one gesture per parameter, opened at the first write that
// changes it: a press that moves nothing tells the host nothing.
void LfoPreviewStrip::mouseDown (const juce::MouseEvent& e)
{
    if (rateParameter == nullptr || depthParameter == nullptr)
        return;

    dragStartX = e.x;
    dragStartY = e.y;
    dragStartRate = rateParameter->getValue();
    dragStartDepth = depthParameter->getValue();
    rateEdit.begin (*rateParameter);
    depthEdit.begin (*depthParameter);
}

void LfoPreviewStrip::mouseDrag (const juce::MouseEvent& e)
{
    rateEdit.write (static_cast<float> (e.x - dragStartX) / dragPixelsForFullRate + dragStartRate);
    depthEdit.write (static_cast<float> (dragStartY - e.y) / dragPixelsForFullDepth + dragStartDepth);
}

void LfoPreviewStrip::mouseUp (const juce::MouseEvent&)
{
    rateEdit.end();
    depthEdit.end();
}
} // namespace vestrel::ui::widgets
