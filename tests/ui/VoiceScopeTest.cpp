#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/SignalAnalysis.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/VoiceScope.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1024; // one scope frame of audio between two ticks

// Note 94 plays 1864.66 Hz: FFT bin 39.78 of 1024 at 48 kHz, inside the bars' range.
constexpr int sineNote = 94;
const double sineHz = 440.0 * std::pow (2.0, (sineNote - 69) / 12.0);
// Note 45 (110 Hz) draws about two gentle cycles across the plot: its peaks are
// round, so the mitered stroke adds no spikes to the trace's height.
constexpr int lowNote = 45;

// Geometry of a 580 x 256 scope: an 8 px margin round a 564 x 240 plot.
constexpr int scopeWidth = 580;
constexpr int scopeHeight = 256;
constexpr float plotLeft = 8.0f;
constexpr float plotWidth = 564.0f;
constexpr float plotHeight = 240.0f;
constexpr float plotMidY = 128.0f;
constexpr float fullSwing = 0.45f * plotHeight; // pixels from the middle at full scale
constexpr int plotBottomRow = 247;
constexpr int numBars = 96;
constexpr float barStep = plotWidth / numBars;
constexpr float stripLeft = scopeWidth - 16 + 8 - 144 - 4; // 424

// The default patch is oscillator 1's saw at no DCW: a plain cosine.
struct ScopeRig
{
    ScopeRig() { processor.prepareToPlay (sampleRate, blockSize); }

    void set (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void noteOn (int key) { pending.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0); }
    void noteOff (int key) { pending.addEvent (juce::MidiMessage::noteOff (1, key), 0); }

    // Plays one timer interval of audio through the processor, then runs the
    // scope's tick as its timer would. Returns the mono mix the ring received.
    std::vector<float> tick()
    {
        std::vector<float> mono;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int done = 0; done < samplesPerTick; done += blockSize)
        {
            processor.processBlock (buffer, pending);
            pending.clear();

            for (int i = 0; i < blockSize; ++i)
                mono.push_back (0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i)));
        }

        scope.timerCallback();
        return mono;
    }

    std::vector<float> ticks (int count)
    {
        std::vector<float> last;
        for (int i = 0; i < count; ++i)
            last = tick();
        return last;
    }

    // On a desktop window, as in the editor: only a scope on screen makes previews.
    bool showOnScreen()
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        scope.addToDesktop (0);
        scope.setVisible (true);
        return scope.isShowing();
    }

    juce::Image render() { return scope.createComponentSnapshot (scope.getLocalBounds()); }

    void click (float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        scope.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::leftButtonModifier,
                                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &scope, &scope, now,
                                           { x, y }, now, 1, false));
    }

    VestrelAudioProcessor processor;
    VoiceScope scope { processor };
    juce::MidiBuffer pending;
};

struct VoiceScopeDisplay : public ::testing::Test, public ScopeRig
{
};

int green (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getGreen(); }

// Rows of the plot, within columns [x0, x1), where the solid trace shows. Bars and
// the preview's fainter trace stay well below the threshold.
std::pair<int, int> solidTraceRows (const juce::Image& image, int x0, int x1, int threshold = 160)
{
    int top = scopeHeight, bottom = -1;

    for (int y = 8; y < 248; ++y)
        for (int x = x0; x < x1; ++x)
            if (green (image, x, y) > threshold)
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    return { top, bottom };
}

// Height of a bar in whole pixels: rows lit from the plot's bottom upwards at the
// bar's middle column.
int barHeight (const juce::Image& image, int bar)
{
    const int x = (int) (plotLeft + barStep * (float) bar + barStep * 0.4f);
    int height = 0;

    for (int y = plotBottomRow; y >= 8 && green (image, x, y) > 40; --y)
        ++height;

    return height;
}

// Where the trace crosses a column: the centroid of its ink, weighted by how far each
// pixel is above the well.
float traceCentre (const juce::Image& image, int x)
{
    double sum = 0.0, weight = 0.0;
    // Keeps the mode selector (and the badge beside it) out of the columns it covers.
    const int firstRow = x >= (int) stripLeft - 46 ? 33 : 8;

    for (int y = firstRow; y < 248; ++y)
    {
        // Only ink brighter than the faint preview bars counts.
        const double w = std::max (0, green (image, x, y) - 60);
        sum += w * (y + 0.5);
        weight += w;
    }

    return weight > 0.0 ? (float) (sum / weight) : -1.0f;
}

// The preview shows one cycle that starts at a rising zero crossing (to within a
// sample): a sine of the view's amplitude across the plot.
void expectPreviewSine (const juce::Image& image, float amplitude)
{
    for (int x = 12; x < 570; x += 6)
    {
        const double j = (x + 0.5 - plotLeft) / plotWidth * 511.0;
        const double expected = plotMidY - fullSwing * amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * (j + 0.5) / 512.0);
        EXPECT_NEAR (traceCentre (image, x), expected, 2.0) << "column " << x;
    }
}

bool liveBadgeShows (const juce::Image& image)
{
    return channelDistance (image.getPixelAt ((int) stripLeft - 43, 14), theme::well.overlaidWith (theme::hot.withAlpha ((juce::uint8) 46))) <= 3;
}
} // namespace

//==============================================================================
TEST_F (VoiceScopeDisplay, LiveSineShowsOneSpectralPeakAtTheBarOfItsFrequency)
{
    set ("outputGain", -38.0f); // a quiet note keeps the trace clear above the bars
    noteOn (sineNote);
    const auto lastFrame = ticks (30);
    ASSERT_FALSE (scope.isPreviewShown());
    const auto image = render();

    // The bar that samples the sine's bin is the tallest, and nothing more than a
    // few bins away from it rises at all.
    const int expectedBin = juce::roundToInt (sineHz * 1024.0 / sampleRate);
    int peakBar = -1, expectedBar = -1;
    for (int b = 0; b < numBars; ++b)
    {
        if ((int) std::pow (10.0, std::log10 (20.0) + b / (double) numBars * (std::log10 (512.0) - std::log10 (20.0))) == expectedBin)
            expectedBar = b;
        if (peakBar < 0 || barHeight (image, b) > barHeight (image, peakBar))
            peakBar = b;
    }

    ASSERT_EQ (expectedBin, 40);
    EXPECT_EQ (peakBar, expectedBar);
    for (int b = 0; b < numBars; ++b)
        if (std::abs (b - expectedBar) > 8)
        {
            EXPECT_EQ (barHeight (image, b), 0) << "bar " << b;
        }

    // The bar shows the bin's magnitude (over the FFT size) on an 80 dB scale.
    const auto spectrum = analysis::magnitudeSpectrum (lastFrame.data(), samplesPerTick, 10);
    const double level = std::clamp ((20.0 * std::log10 (spectrum[(size_t) expectedBin] / 1024.0) + 80.0) / 80.0, 0.0, 1.0);
    EXPECT_NEAR (barHeight (image, peakBar), level * plotHeight, 2.0);
    EXPECT_GT (barHeight (image, peakBar), 60);

    // Bars are the accent at 30 % over the well.
    EXPECT_TRUE (pixelIs (image, (int) (plotLeft + barStep * (float) peakBar + 2.0f), plotBottomRow - 2,
                          theme::well.overlaidWith (theme::accent.withAlpha (0.3f)), 3));
    EXPECT_TRUE (liveBadgeShows (image));
    saveSnapshot (image, "voice-scope-live-quiet-sine");
}

TEST_F (VoiceScopeDisplay, LiveTraceHeightFollowsTheDisplayGain)
{
    // A quiet signal is magnified at most four times; a moderate one is brought to
    // 85 % of the half-height; a loud one is drawn at gain 1 and clipped at the edge.
    struct Case
    {
        float outputGainDb;
        const char* name;
    };

    for (const auto& c : { Case { -38.0f, "quiet" }, Case { -6.0f, "moderate" }, Case { 6.0f, "loud" } })
    {
        SCOPED_TRACE (c.name);
        ScopeRig rig;
        rig.set ("outputGain", c.outputGainDb);
        rig.noteOn (lowNote);
        const auto lastFrame = rig.ticks (40);
        const auto image = rig.render();

        const float peak = analysis::peak (lastFrame);
        const float gain = std::clamp (0.85f / peak, 1.0f, 4.0f);
        const float swing = fullSwing * std::min (1.0f, peak * gain);
        const auto [top, bottom] = solidTraceRows (image, 10, 370);

        EXPECT_NEAR ((float) top, plotMidY - swing, 1.5f);
        EXPECT_NEAR ((float) bottom + 1.0f, plotMidY + swing, 1.5f);
        saveSnapshot (image, juce::String ("voice-scope-live-") + c.name);
    }
}

TEST_F (VoiceScopeDisplay, ReleasedNoteLeavesItsTailForTwoTicksThenThePreviewTakesOver)
{
    if (! showOnScreen())
        GTEST_SKIP() << "needs a display";

    noteOn (sineNote);
    ticks (5);
    EXPECT_TRUE (liveBadgeShows (render()));

    noteOff (sineNote);
    for (int silent = 1; silent <= 2; ++silent)
    {
        tick();
        EXPECT_FALSE (scope.isPreviewShown()) << "tick " << silent;
        EXPECT_TRUE (liveBadgeShows (render())) << "tick " << silent;
    }

    tick();
    ASSERT_TRUE (scope.isPreviewShown());
    const auto image = render();
    EXPECT_FALSE (liveBadgeShows (image));
    // The mix view of the default patch: oscillator 1's cosine at half level (the
    // second oscillator sits at the bottom of its level range), in the faint colour.
    expectPreviewSine (image, 0.5f);
    EXPECT_LE (channelDistance (strongestInk (image, { 10, 40, 400, 200 }, theme::well),
                                theme::well.overlaidWith (theme::accent.withAlpha ((juce::uint8) 140))),
               blendTolerance);
}

// A picture that stands still is drawn once: the preview of unchanged oscillators,
// with bars that have settled, asks for no repaint however long it shows; a change
// of waveform does, and the live signal does on every frame.
TEST_F (VoiceScopeDisplay, RepaintsOnlyWhenThePictureChanges)
{
    if (! showOnScreen())
        GTEST_SKIP() << "needs a display";

    scope.stopTimer(); // the test ticks the scope itself
    int repaints = 0;
    scope.setCachedComponentImage (new RepaintCounter (repaints));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int ticks;
        int fewest, most; // repaints in the last five ticks
    };

    const Step steps[] = {
        { "a preview standing still, its bars settled", [] {}, 80, 0, 0 },
        { "a brighter waveform", [&] { set ("osc1Wave", 2.0f), set ("osc1DcwDepth", 1.0f); }, 5, 1, 5 },
        { "the new preview, its bars settled", [] {}, 80, 0, 0 },
        { "a note held: live, every frame", [&] { noteOn (sineNote); }, 10, 5, 5 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        ticks (step.ticks - 5);
        repaints = 0;
        ticks (5);
        EXPECT_GE (repaints, step.fewest);
        EXPECT_LE (repaints, step.most);
    }
}

TEST_F (VoiceScopeDisplay, ScopeOffScreenWorksOutNoPreview)
{
    noteOn (sineNote);
    ticks (3);
    noteOff (sineNote);
    ticks (5);

    // Hidden, it keeps reading the ring but leaves the last live picture alone.
    EXPECT_FALSE (scope.isShowing());
    EXPECT_FALSE (scope.isPreviewShown());
}

// The editor hides the synth page (behind the browser, say) by hiding an ancestor
// of the scope, which tells the scope itself nothing: it asks on every tick.
struct ScopeOnAPage : public ScopeRig
{
    ScopeOnAPage (bool pageShown)
    {
        window.setBounds (0, 0, scopeWidth, scopeHeight);
        window.addToDesktop (0);
        window.setVisible (true);
        page.setBounds (window.getLocalBounds());
        page.setVisible (pageShown);
        window.addChildComponent (page);
        page.addAndMakeVisible (scope);
    }

    float tracePeak() const
    {
        float peak = 0.0f;
        for (const float sample : scope.getTimeBuffer())
            peak = std::max (peak, std::abs (sample));
        return peak;
    }

    juce::Component window, page;
};

TEST (VoiceScopePage, AHiddenPageStopsThePreviewAndShowingItBringsItBack)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    ScopeOnAPage rig (true);
    rig.noteOn (sineNote);
    rig.ticks (3);
    ASSERT_FALSE (rig.scope.isPreviewShown());

    // The page goes away while the note sounds: nothing is synthesised behind it.
    rig.page.setVisible (false);
    rig.noteOff (sineNote);
    rig.ticks (5);
    EXPECT_FALSE (rig.scope.isPreviewShown());

    // Back on screen, the preview is there on the next tick.
    rig.page.setVisible (true);
    rig.tick();
    EXPECT_TRUE (rig.scope.isPreviewShown());
    expectPreviewSine (rig.render(), 0.5f);
}

TEST (VoiceScopePage, AScopeBuiltOnAHiddenPageShowsThePreviewOnceThePageShows)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    ScopeOnAPage rig (false);
    ASSERT_FALSE (rig.scope.isShowing());
    rig.ticks (3);
    EXPECT_EQ (rig.tracePeak(), 0.0f) << "hidden, it works out no preview";

    rig.page.setVisible (true);
    ASSERT_TRUE (rig.scope.isShowing());
    rig.tick();
    EXPECT_GT (rig.tracePeak(), 0.1f) << "shown, it draws the preview";
    expectPreviewSine (rig.render(), 0.5f);
}

// A host's block size and the display's 33 ms tick never line up with the 1024
// samples a frame shows: about 1600 samples arrive between two ticks at 48 kHz and
// 3200 at 96 kHz, in bursts of up to 2048. Every tick, the live trace is the newest
// 1024 samples the processor has put out.
TEST (VoiceScopeAtRealRates, TheLiveTraceIsTheNewestOutputEveryTick)
{
    constexpr double tickSeconds = 0.033;

    for (const double rate : { 48000.0, 96000.0 })
        for (const int block : { 64, 2048 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block));
            VestrelAudioProcessor processor;
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
            VoiceScope scope (processor);

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, lowNote, (juce::uint8) 100), 0);
            std::vector<float> output;
            int liveTicks = 0;

            for (int tick = 1; tick <= 30; ++tick)
            {
                // The blocks a host has finished by this tick.
                const auto due = static_cast<size_t> (std::floor (tick * tickSeconds * rate / block)) * static_cast<size_t> (block);

                while (output.size() < due)
                {
                    processor.processBlock (buffer, midi);
                    midi.clear();

                    for (int i = 0; i < block; ++i)
                        output.push_back (0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i)));
                }

                scope.timerCallback();

                if (output.size() < (size_t) VoiceScope::fftSize)
                    continue;

                ASSERT_FALSE (scope.isPreviewShown()) << "tick " << tick;
                ++liveTicks;
                const std::vector<float> newest (output.end() - VoiceScope::fftSize, output.end());
                const auto& drawn = scope.getTimeBuffer();
                ASSERT_TRUE (std::equal (drawn.begin(), drawn.end(), newest.begin())) << "tick " << tick;
            }

            EXPECT_GE (liveTicks, 28);
        }
}

TEST_F (VoiceScopeDisplay, HeldKeyBelowTheAudibleFloorCountsAsSilence)
{
    if (! showOnScreen())
        GTEST_SKIP() << "needs a display";

    set ("outputGain", -60.0f);
    set ("osc1Level", -59.0f); // about a millionth of full scale reaches the ring
    noteOn (sineNote);
    const auto frame = ticks (3);

    ASSERT_GT (analysis::peak (frame), 0.0f);
    ASSERT_LT (analysis::peak (frame), 0.0001f);
    EXPECT_EQ (processor.getLastNote(), sineNote);
    EXPECT_TRUE (scope.isPreviewShown());
}

TEST_F (VoiceScopeDisplay, PreviewDrawsOneCycleOfTheSelectedView)
{
    if (! showOnScreen())
        GTEST_SKIP() << "needs a display";

    // Oscillator 2: the same cosine at half level, a quarter cycle ahead.
    set ("osc2Level", -6.0206f);
    set ("osc2PhaseOffset", 90.0f);

    struct Case
    {
        int mode;
        float osc1Db;
        float amplitude; // of the view, as drawn
    };

    const Case cases[] = {
        { 0, 0.0f, 1.0f },
        { 1, 0.0f, 0.5f },
        { 2, 0.0f, 0.5f * std::sqrt (1.0f + 0.25f) }, // (cos + 0.5 cos(x + 90°)) / 2
        { 0, -60.0f, 0.0f },                          // at the bottom of its range oscillator 1 is silent: a flat line
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " at " + std::to_string (c.osc1Db) + " dB");
        set ("osc1Level", c.osc1Db);
        click (stripLeft + 48.0f * (float) c.mode + 24.0f, 22.0f);
        ASSERT_EQ (scope.getPreviewMode(), c.mode);
        ticks (3);

        const auto image = render();
        expectPreviewSine (image, c.amplitude);
        saveSnapshot (image, "voice-scope-preview-mode" + juce::String (c.mode) + (c.osc1Db < -59.0f ? "-osc1-silent" : ""));
    }
}

TEST_F (VoiceScopeDisplay, ModeClickSwitchesThePreviewAtOnceButWaitsWhileANoteSounds)
{
    set ("osc2Level", 0.0f);
    set ("osc2Wave", 1.0f); // square
    set ("osc2DcwDepth", 1.0f);

    // Silent: the click alone redraws the preview, without waiting for a tick.
    click (stripLeft + 48.0f + 10.0f, 20.0f);
    EXPECT_EQ (scope.getPreviewMode(), 1);
    auto image = render();
    // The full-DCW square sits near ±1 for most of the cycle: long flat runs at the
    // top and bottom of the swing instead of a cosine.
    int nearTop = 0;
    for (int x = 10; x < 570; ++x)
        nearTop += std::abs (traceCentre (image, x) - (plotMidY - fullSwing * 0.707f)) < 3.0f ? 1 : 0;
    EXPECT_GT (nearTop, 150);
    // The selected cell carries the deep accent.
    const auto strip = theme::well.overlaidWith (theme::surface.withAlpha (0.72f));
    EXPECT_TRUE (pixelIs (image, (int) stripLeft + 48 + 24, 14, strip.overlaidWith (theme::accentDeep.withAlpha (0.24f))));
    EXPECT_TRUE (pixelIs (image, (int) stripLeft + 96 + 24, 14, strip));

    // Sounding: the mode is stored, the live signal stays.
    noteOn (sineNote);
    ticks (2);
    click (stripLeft + 5.0f, 20.0f);
    EXPECT_EQ (scope.getPreviewMode(), 0);
    EXPECT_FALSE (scope.isPreviewShown());
    EXPECT_TRUE (liveBadgeShows (render()));
}

TEST_F (VoiceScopeDisplay, OnlyPressesInsideTheSelectorChangeTheMode)
{
    struct Case
    {
        float x, y;
        int mode; // expected afterwards, starting from MIX
    };

    const Case cases[] = {
        { stripLeft, 12.0f, 0 },           { stripLeft + 47.9f, 31.9f, 0 }, { stripLeft + 48.0f, 20.0f, 1 },
        { stripLeft + 143.9f, 20.0f, 2 },  { stripLeft + 144.0f, 20.0f, 2 }, { stripLeft - 0.1f, 20.0f, 2 },
        { stripLeft + 10.0f, 11.9f, 2 },   { stripLeft + 10.0f, 32.0f, 2 },  { 100.0f, 100.0f, 2 },
    };

    for (const auto& c : cases)
    {
        ScopeRig rig;
        rig.click (c.x, c.y);
        EXPECT_EQ (rig.scope.getPreviewMode(), c.mode) << c.x << ", " << c.y;
    }
}

TEST_F (VoiceScopeDisplay, ScopeTooSmallForAPlotDrawsOnlyTheWell)
{
    set ("osc1DcwDepth", 1.0f); // a bright saw: bars and trace wherever there is room
    click (stripLeft + 5.0f, 20.0f);

    for (const auto size : { juce::Point<int> { 16, 100 }, juce::Point<int> { 300, 16 } })
    {
        scope.setSize (size.x, size.y);
        scope.timerCallback();
        const auto image = render();

        for (int y = 3; y < size.y - 3; ++y)
            for (int x = 3; x < size.x - 3; ++x)
                ASSERT_TRUE (pixelIs (image, x, y, theme::well, 0)) << size.x << " x " << size.y;
    }
}

TEST_F (VoiceScopeDisplay, ALoudTraceRunsUnderTheCaptionsNotThroughThem)
{
    // A loud note is drawn at full height and clipped flat at its crests, which run
    // level with the badge and the selector.
    set ("outputGain", 6.0f);
    noteOn (lowNote);
    ticks (40);

    constexpr float scale = 4.0f;
    const auto render = [&] (Text text)
    {
        return paintAt (scopeWidth, scopeHeight, scale, theme::background,
                        [&] (juce::Graphics& g) { scope.paintEntireComponent (g, true); }, text);
    };
    const auto shown = render (Text::shown);
    const auto blanked = render (Text::blanked);
    saveSnapshot (shown.getClippedImage ({ 360 * (int) scale, 0, 220 * (int) scale, 44 * (int) scale }), "voice-scope-loud-captions-4x");

    struct Caption
    {
        const char* text;
        float centreX;
    };

    // Each caption's glyphs, centred in its cell on the selector's middle line: the
    // badge is the 38 px left of an 8 px gap, the selector three 48 px cells.
    for (const auto& c : { Caption { "LIVE", stripLeft - 8.0f - 19.0f }, Caption { "OSC 1", stripLeft + 24.0f },
                           Caption { "OSC 2", stripLeft + 72.0f }, Caption { "MIX", stripLeft + 120.0f } })
    {
        SCOPED_TRACE (c.text);
        const auto box = (juce::Rectangle<float> ((float) textWidthForRole (FontRole::label, c.text), 10.0f).withCentre ({ c.centreX, 22.0f })
                          * scale)
                             .toNearestInt();
        const auto backing = blanked.getPixelAt (box.getX(), box.getY());
        int ink = 0, crossed = 0;

        for (int y = box.getY(); y < box.getBottom(); ++y)
        {
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                ink += channelDistance (shown.getPixelAt (x, y), blanked.getPixelAt (x, y)) > 20 ? 1 : 0;
                crossed += channelDistance (blanked.getPixelAt (x, y), backing) > blendTolerance ? 1 : 0;
            }
        }

        // The caption is there, and nothing but its plain backing lies under it.
        EXPECT_GT (ink, 30);
        EXPECT_EQ (crossed, 0);
    }
}

TEST_F (VoiceScopeDisplay, LiveAndPreviewSideBySideTellThemselvesApart)
{
    set ("osc1Wave", 5.0f); // ressaw: a spread of harmonics in the bars
    set ("osc1DcwDepth", 0.6f);
    set ("osc2Level", -6.0f);
    set ("osc2Wave", 3.0f);
    set ("osc2DcwDepth", 0.7f);

    juce::Image board (juce::Image::ARGB, scopeWidth * 2 + 12, scopeHeight, true);
    juce::Graphics g (board);
    g.fillAll (theme::background);

    noteOn (57);
    ticks (20);
    const auto live = render();
    g.drawImageAt (live, 0, 0);

    noteOff (57);
    ticks (12); // the tail dies away
    click (stripLeft + 5.0f, 20.0f);
    scope.timerCallback();
    const auto preview = render();
    g.drawImageAt (preview, scopeWidth + 12, 0);

    // A note sounding wears the LIVE badge and lights the bars; the preview drawn
    // once it has gone wears no badge, and its selector shows the view clicked.
    EXPECT_TRUE (liveBadgeShows (live));
    EXPECT_GT (barHeight (live, 10), 20);
    EXPECT_FALSE (liveBadgeShows (preview));
    const auto selector = theme::well.overlaidWith (theme::surface.withAlpha (0.72f));
    EXPECT_TRUE (pixelIs (preview, (int) stripLeft + 24, 14, selector.overlaidWith (theme::accentDeep.withAlpha (0.24f))));
    EXPECT_TRUE (pixelIs (preview, (int) stripLeft + 96 + 24, 14, selector));

    saveSnapshot (board, "voice-scope-live-and-preview");
}
