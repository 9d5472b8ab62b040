#include "ui/widgets/VoiceScope.h"

#include "engine/PdWaveform.h"
#include "processor/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// Thirty frames a second.
constexpr int refreshIntervalMs = 33;
// A starting size; the filter card gives the scope its full width.
constexpr int initialWidth = 580;
constexpr int initialHeight = 256;

// Output at or below this peak (-80 dBFS) counts as silence even with a key held.
constexpr float audiblePeak = 0.0001f;
// Ticks without live signal before the preview replaces it: the first two keep the
// release tail on screen (about 70 ms).
constexpr int silentTicksBeforePreview = 3;

// The preview starts its trace at the first rising zero crossing after a dip below
// this share of the peak, searched within the first half of the buffer, so the
// cycle on screen stands still while a knob turns.
constexpr float triggerDip = 0.3f;
constexpr float triggerFloor = 0.001f;
constexpr int triggerSearchLength = VoiceScope::fftSize / 2;

// Automatic display gain of the live trace: the peak follower rises fast and falls
// slowly, and the gain glides towards bringing that peak to 85 % of the half-height,
// never shrinking the signal and never magnifying it more than four times.
constexpr float peakAttack = 0.35f;
constexpr float peakRelease = 0.05f;
constexpr float peakFloor = 0.001f;
constexpr float displayTarget = 0.85f;
constexpr float minDisplayGain = 1.0f;
constexpr float maxDisplayGain = 4.0f;
constexpr float gainGlide = 0.2f;

// Each frame's magnitudes count 40 % towards the bars, so they settle over a few frames.
constexpr float spectrumKeep = 0.6f;
constexpr float spectrumTake = 0.4f;
// Enough glide steps for any bar to arrive, from full scale to nothing.
constexpr int maxSettlingPasses = 256;

// Oscillator levels at or below the bottom of the level knob are silent in the preview.
constexpr float previewLevelFloorDb = -60.0f;

// Plot area inside the well.
constexpr float plotMargin = 8.0f;
constexpr float wellCorner = 4.0f;

// Bars: one per four pixels, at most 96, sampling FFT bins 20..511 on a logarithmic
// scale over an 80 dB range.
constexpr float pixelsPerBar = 4.0f;
constexpr float lowestBarBin = 20.0f;
constexpr float barTopBin = 512.0f;
constexpr float barRangeDb = 80.0f;
constexpr float barWidthShare = 0.85f;
constexpr float minimumMagnitude = 0.000001f;
constexpr float liveBarAlpha = 0.3f;
constexpr float previewBarAlpha = 0.2f;

// The trace fills 90 % of the plot height at full scale.
constexpr float traceHalfHeight = 0.45f;
constexpr float traceThickness = 1.5f;
constexpr juce::uint8 previewTraceAlpha = 140;

// The mode selector: three cells at the top right, and the "LIVE" badge to its left.
constexpr float stripTop = 12.0f;
constexpr float stripHeight = 20.0f;
constexpr float cellWidth = 48.0f;
constexpr int numModes = 3;
constexpr float stripWidth = cellWidth * numModes;
constexpr float stripRightInset = 4.0f;
constexpr float stripCorner = 3.0f;
constexpr float liveStripAlpha = 0.45f; // the selector steps back while the live signal shows
constexpr float badgeWidth = 38.0f;
constexpr float badgeGap = 8.0f;
const char* const modeLabels[numModes] = { "OSC 1", "OSC 2", "MIX" };

float fractionalPart (float x) noexcept { return x - std::floor (x); }

float readOr (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

int waveIndex (const juce::AudioParameterChoice* parameter) noexcept
{
    return parameter != nullptr ? std::clamp (parameter->getIndex(), 0, 8) : 0;
}

float previewLevel (const std::atomic<float>* levelDb) noexcept
{
    if (levelDb == nullptr)
        return 1.0f;

    const float dB = levelDb->load (std::memory_order_relaxed);
    return dB > previewLevelFloorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}
} // namespace

VoiceScope::VoiceScope (VestrelAudioProcessor& p) : processor (p)
{
    auto& tree = processor.apvts;
    wave1Parameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("osc1Wave"));
    wave2Parameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("osc2Wave"));
    dcw1Value = tree.getRawParameterValue ("osc1DcwDepth");
    dcw2Value = tree.getRawParameterValue ("osc2DcwDepth");
    level1Value = tree.getRawParameterValue ("osc1Level");
    level2Value = tree.getRawParameterValue ("osc2Level");
    phaseOffsetValue = tree.getRawParameterValue ("osc2PhaseOffset");

    // A symmetric Hann window, zero at both ends.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1)));

    // Opaque: it paints every one of its pixels, the page's colour in the corners its
    // rounded well leaves, so the page behind it is not painted again with each frame.
    setOpaque (true);
    setSize (initialWidth, initialHeight);

    // The timer runs while the scope is on screen.
    if (onScreen.isOnScreen())
        startTimer (refreshIntervalMs);
}

VoiceScope::~VoiceScope()
{
    stopTimer();
}

juce::Rectangle<float> VoiceScope::modeStripBounds() const noexcept
{
    const float plotWidth = (float) std::max (0, getWidth() - 16);
    return { plotWidth + plotMargin - stripWidth - stripRightInset, stripTop, stripWidth, stripHeight };
}

void VoiceScope::onScreenChanged (bool on)
{
    if (! runTimerWhileOnScreen (*this, refreshIntervalMs, on))
        return;

    // Back on screen: the picture is brought up to date before it is drawn, bars
    // included, as if what it shows now had been showing all along.
    settleSpectrum = true;
    timerCallback();
}

//==============================================================================
bool VoiceScope::PreviewInputs::operator== (const PreviewInputs& o) const noexcept
{
    return wave1 == o.wave1 && wave2 == o.wave2 && dcw1 == o.dcw1 && dcw2 == o.dcw2 && level1 == o.level1
        && level2 == o.level2 && offsetTurns == o.offsetTurns && mode == o.mode;
}

bool VoiceScope::Picture::operator== (const Picture& o) const noexcept
{
    return width == o.width && height == o.height && live == o.live && mode == o.mode && barCount == o.barCount
        && points == o.points && std::equal (barHeights.begin(), barHeights.begin() + barCount, o.barHeights.begin())
        && std::equal (trace.begin(), trace.begin() + points, o.trace.begin());
}

VoiceScope::PreviewInputs VoiceScope::currentPreviewInputs() const noexcept
{
    return { waveIndex (wave1Parameter),
             waveIndex (wave2Parameter),
             std::clamp (readOr (dcw1Value, 0.0f), 0.0f, 1.0f),
             std::clamp (readOr (dcw2Value, 0.0f), 0.0f, 1.0f),
             previewLevel (level1Value),
             previewLevel (level2Value),
             readOr (phaseOffsetValue, 0.0f) / 360.0f,
             previewMode };
}

//==============================================================================
void VoiceScope::timerCallback()
{
    pullScopeSamples();

    float peak = 0.0f;
    for (const float sample : timeBuffer)
        peak = std::max (peak, std::abs (sample));

    triggerIndex = 0;
    bool triggered = false;

    if (previewShown && triggerDip * peak >= triggerFloor)
    {
        const float threshold = -triggerDip * peak;
        bool armed = false;

        for (int i = 1; i < triggerSearchLength; ++i)
        {
            const float sample = timeBuffer[(size_t) i];

            if (armed && sample >= 0.0f)
            {
                triggerIndex = i;
                triggered = true;
                break;
            }

            if (sample <= threshold)
                armed = true;
        }
    }

    if (triggered || previewShown)
    {
        displayPeak = peak;
        displayGain = 1.0f;
    }
    else
    {
        displayPeak += (peak - displayPeak) * (peak > displayPeak ? peakAttack : peakRelease);
        const float target = displayPeak < peakFloor ? 1.0f
                                                     : std::clamp (displayTarget / displayPeak, minDisplayGain, maxDisplayGain);
        displayGain += (target - displayGain) * gainGlide;
    }

    // The spectrum always looks at the whole buffer from its start, whatever the
    // trigger. The same buffer gives the same magnitudes, which are kept.
    if (spectrumInputChanged)
    {
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        for (size_t i = 0; i < (size_t) fftSize; ++i)
            fftBuffer[i] = timeBuffer[i] * window[i];

        fft.performFrequencyOnlyForwardTransform (fftBuffer.data());
        spectrumInputChanged = false;
    }

    // The bars glide towards each frame's magnitudes; a scope that has just come back
    // on screen lets them arrive (the glide ends within a couple of hundred steps).
    for (int pass = 0; pass < (settleSpectrum ? maxSettlingPasses : 1); ++pass)
    {
        bool moved = false;

        for (size_t i = 0; i < (size_t) spectrumBins; ++i)
        {
            const float glided = spectrum[i] * spectrumKeep + fftBuffer[i] * spectrumTake;
            moved = moved || glided != spectrum[i];
            spectrum[i] = glided;
        }

        if (! moved)
            break;
    }

    settleSpectrum = false;

    // Only a picture that differs from the one on screen is drawn: a preview that
    // stands still (and bars that have settled) costs nothing more.
    makePicture (next);

    if (next != requested)
    {
        std::swap (requested, next);
        repaint();
    }
}

bool VoiceScope::pullScopeSamples()
{
    // The editor hides the page by hiding an ancestor, which tells the scope itself
    // nothing; its on-screen watch hears of it.
    updateShowing();

    // About 1600 samples arrive between two ticks at 48 kHz, 3200 at 96 kHz: the
    // newest frame is taken and the rest skipped, so the trace never lags.
    const int note = processor.getLastNote();
    const int n = processor.readNewestScopeSamples (incoming.data());

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (incoming[(size_t) i]));

    const bool live = note >= 0 && n > 0 && peak > audiblePeak;

    if (! live)
        ++silentTicks;

    // A preview is due: it replaces whatever came, so nothing that came is kept, and
    // the preview already there stays when the oscillators haven't changed.
    if (! live && showing && silentTicks >= silentTicksBeforePreview)
    {
        const bool changed = ! previewShown || bufferPreview != currentPreviewInputs();

        if (changed)
            synthesisePreview();

        previewShown = true;
        return changed;
    }

    // The buffer holds the newest 1024 samples, oldest first: the new ones at its
    // end after the last of those before them. A live frame keeps nothing of a preview.
    if (n > 0)
    {
        const auto kept = timeBuffer.end() - n;
        std::copy (timeBuffer.begin() + n, timeBuffer.end(), timeBuffer.begin());

        if (live && previewShown)
            std::fill (timeBuffer.begin(), kept, 0.0f);

        std::copy (incoming.begin(), incoming.begin() + n, kept);
        bufferPreview.reset();
        spectrumInputChanged = true;
    }

    if (live)
    {
        silentTicks = 0;
        previewShown = false;
        return true;
    }

    return n > 0;
}

void VoiceScope::synthesisePreview()
{
    const auto inputs = currentPreviewInputs();
    const float* gains = pdWaveGain();

    // Two cycles across the buffer, so a whole cycle remains after the trigger.
    constexpr float samplesPerCycle = (float) (fftSize / 2);

    for (int i = 0; i < fftSize; ++i)
    {
        const float p = (float) i / samplesPerCycle;
        const float a = pdWaveSample (inputs.wave1, fractionalPart (p), inputs.dcw1, pdResonance) * gains[inputs.wave1] * inputs.level1;
        const float b = pdWaveSample (inputs.wave2, fractionalPart (p + inputs.offsetTurns), inputs.dcw2, pdResonance)
                        * gains[inputs.wave2] * inputs.level2;
        timeBuffer[(size_t) i] = inputs.mode == 0 ? a : (inputs.mode == 1 ? b : (a + b) * 0.5f);
    }

    triggerIndex = 0;
    bufferPreview = inputs;
    spectrumInputChanged = true;
}

void VoiceScope::updateShowing()
{
    // Not isShowing(), which asks the X server whether the window is minimised, a
    // round trip thirty times a second: the watch follows every ancestor's
    // visibility, and the editor's window watch the window's.
    showing = onScreen.isOnScreen();
}

void VoiceScope::visibilityChanged()
{
    updateShowing();
}

void VoiceScope::parentHierarchyChanged()
{
    updateShowing();
}

//==============================================================================
void VoiceScope::mouseDown (const juce::MouseEvent& event)
{
    const auto strip = modeStripBounds();
    const float x = event.position.x;
    const float y = event.position.y;

    if (x < strip.getX() || x >= strip.getRight() || y < strip.getY() || y >= strip.getBottom())
        return;

    previewMode = std::clamp ((int) ((x - strip.getX()) / cellWidth), 0, numModes - 1);

    // While a note sounds the live signal stays; the choice shows once it stops.
    if (processor.getLastNote() < 0)
    {
        synthesisePreview();
        previewShown = true;
    }

    repaint();
}

void VoiceScope::makePicture (Picture& picture) const
{
    picture.width = getWidth();
    picture.height = getHeight();
    picture.live = ! previewShown;
    picture.mode = previewMode;
    picture.barCount = 0;
    picture.points = 0;

    const float pw = std::max (0.0f, (float) picture.width - 2.0f * plotMargin);
    const float ph = std::max (0.0f, (float) picture.height - 2.0f * plotMargin);

    if (pw <= 0.0f || ph <= 0.0f)
        return;

    // Bar heights.
    picture.barCount = std::min ((int) (pw / pixelsPerBar), maxBars);
    const float lo = std::log10 (lowestBarBin);
    const float span = std::log10 (barTopBin) - lo;

    for (int b = 0; b < picture.barCount; ++b)
    {
        const int bin = std::clamp ((int) std::pow (10.0f, lo + (float) b / (float) picture.barCount * span), 1, spectrumBins - 1);
        const float magnitude = std::max (minimumMagnitude, spectrum[(size_t) bin]) / (float) fftSize;
        const float dB = 20.0f * std::log10 (magnitude);
        const float level = std::clamp ((dB + barRangeDb) / barRangeDb, 0.0f, 1.0f);
        picture.barHeights[(size_t) b] = level * ph;
    }

    // Trace: one cycle from the trigger in preview, the whole buffer live.
    const int first = picture.live ? 0 : triggerIndex;
    picture.points = picture.live ? fftSize : fftSize / 2;

    for (int i = 0; i < picture.points; ++i)
        picture.trace[(size_t) i] = std::clamp (timeBuffer[(size_t) (first + i)] * displayGain, -1.0f, 1.0f);
}

void VoiceScope::paint (juce::Graphics& g)
{
    Picture picture;
    makePicture (picture);

    const float w = (float) picture.width;
    const float h = (float) picture.height;

    // The page's colour where the well's corners round off: all that lies behind.
    g.setColour (theme::background);
    const float corner = std::min ({ wellCorner + 1.0f, w, h });
    for (const auto x : { 0.0f, w - corner })
        for (const auto y : { 0.0f, h - corner })
            g.fillRect (x, y, corner, corner);

    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, wellCorner);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), wellCorner, 1.0f);

    const float pw = std::max (0.0f, w - 2.0f * plotMargin);
    const float ph = std::max (0.0f, h - 2.0f * plotMargin);

    if (pw <= 0.0f || ph <= 0.0f)
        return;

    const bool live = picture.live;

    // Spectrum bars.
    if (picture.barCount > 0)
    {
        g.setColour (theme::accent.withAlpha (live ? liveBarAlpha : previewBarAlpha));
        const float step = pw / (float) picture.barCount;

        for (int b = 0; b < picture.barCount; ++b)
        {
            const float barHeight = picture.barHeights[(size_t) b];
            g.fillRect (plotMargin + (float) b * step, (ph + plotMargin) - barHeight, step * barWidthShare, barHeight);
        }
    }

    // Waveform.
    {
        const int points = picture.points;
        const float midY = ph * 0.5f + plotMargin;
        juce::Path trace;

        for (int i = 0; i < points; ++i)
        {
            const float v = picture.trace[(size_t) i];
            const float x = (float) i / (float) (points - 1) * pw + plotMargin;
            const float y = midY - ph * traceHalfHeight * v;

            if (i == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }

        g.setColour (live ? theme::accent : theme::accent.withAlpha (previewTraceAlpha));
        g.strokePath (trace, juce::PathStrokeType (traceThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Mode selector, with the badge beside it while live.
    const float left = modeStripBounds().getX();
    const float f = live ? liveStripAlpha : 1.0f;
    const auto labelFont = makeFont (fontSpecFor (FontRole::label));

    // The badge and the selector are laid on the well's own colour first, so a loud
    // trace or a tall bar passes under their captions rather than through them.
    if (live)
    {
        const juce::Rectangle<float> badge { left - badgeWidth - badgeGap, stripTop, badgeWidth, stripHeight };
        g.setColour (theme::well);
        g.fillRoundedRectangle (badge, stripCorner);
        g.setColour (theme::hot.withAlpha ((juce::uint8) 46));
        g.fillRoundedRectangle (badge, stripCorner);
        g.setColour (theme::hot.withAlpha ((juce::uint8) 140));
        g.drawRoundedRectangle (badge.reduced (0.5f), stripCorner, 1.0f);
        g.setColour (theme::textBright.withAlpha ((juce::uint8) 204));
        g.setFont (labelFont);
        g.drawText (textForRole (FontRole::label, "LIVE"), badge, juce::Justification::centred, false);
    }

    g.setColour (theme::well);
    g.fillRoundedRectangle (left, stripTop, stripWidth, stripHeight, stripCorner);
    g.setColour (theme::surface.withAlpha (0.72f * f));
    g.fillRoundedRectangle (left, stripTop, stripWidth, stripHeight, stripCorner);
    g.setColour (theme::hairline.withAlpha (f));
    g.drawRoundedRectangle (left + 0.5f, stripTop + 0.5f, stripWidth - 1.0f, stripHeight - 1.0f, stripCorner, 1.0f);

    for (int k = 0; k < numModes; ++k)
    {
        const float x = left + cellWidth * (float) k;

        if (k == picture.mode)
        {
            g.setColour (theme::accentDeep.withAlpha (0.24f * f));
            g.fillRoundedRectangle (x + 1.0f, stripTop + 1.0f, cellWidth - 2.0f, stripHeight - 2.0f, 2.0f);
        }

        if (k > 0)
        {
            g.setColour (theme::hairline.withAlpha (0.65f * f));
            g.fillRect (juce::roundToInt (x), 15, 1, 14);
        }
    }

    g.setFont (labelFont);

    for (int k = 0; k < numModes; ++k)
    {
        const float x = left + cellWidth * (float) k;
        g.setColour ((k == picture.mode ? theme::textBright : theme::text).withAlpha (f));
        g.drawText (textForRole (FontRole::label, modeLabels[k]), juce::Rectangle<float> { x, stripTop, cellWidth, stripHeight },
                    juce::Justification::centred, true);
    }
}
} // namespace vestrel::ui::widgets
