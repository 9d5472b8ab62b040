#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/ValueChip.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

const juce::String minus = juce::String::charToString (0x2212);
const juce::String infinity = juce::String::charToString (0x221e);

// What a host sees of one parameter: gesture brackets and the normalised values
// written in between.
struct HostView final : public juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value");
        values.push_back (newValue);
    }

    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    float real() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
    std::vector<float> values;
};

std::vector<std::string> gestureAround (size_t writes)
{
    std::vector<std::string> expected { "begin" };
    expected.insert (expected.end(), writes, "value");
    expected.push_back ("end");
    return expected;
}

// Every parameter of the processor, normalised: what "nothing changed" means.
std::vector<float> allValues (VestrelAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());

    return values;
}

juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int mods = 0, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1,
                             dragged);
}

juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
{
    return { description, nullptr, { 10, 10 } };
}

juce::Font valueFontAt (float height) { return makeFont (fontSpecFor (FontRole::value)).withHeight (height); }

int valueWidth (const juce::String& text, float height = 11.0f)
{
    return static_cast<int> (std::ceil (valueFontAt (height).getStringWidthFloat (text)));
}

juce::Image snapshot (juce::Component& c, float scale = 1.0f) { return c.createComponentSnapshot (c.getLocalBounds(), true, scale); }

// The leftmost and rightmost columns where anything differs from the card, between
// the card's outline rows.
juce::Range<int> inkColumns (const juce::Image& image, juce::Colour card)
{
    int first = -1, last = -1;

    for (int x = 2; x < image.getWidth() - 2; ++x)
        for (int y = 2; y < image.getHeight() - 2; ++y)
            if (channelDistance (image.getPixelAt (x, y), card) > 24)
            {
                first = first < 0 ? x : first;
                last = x;
            }

    return { first, last + 1 };
}

// A top-level window, so that focus, keys and clicks travel the framework's real
// paths through its peer.
struct Window : public juce::Component
{
    Window()
    {
        setBounds (100, 100, 320, 120);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress (c, 0, c));
    }

    // A mouse button going down or up at a point of a child, `time` ms apart.
    void mouse (juce::Component& c, juce::Point<float> at, bool down)
    {
        time += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, getLocalPoint (&c, at),
                                     juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// Gives a component the keyboard focus. Test processes running side by side share
// one display and take its focus from each other, so ask again until it sticks.
bool focusOn (juce::Component& c)
{
    return dispatchUntil ([&]
                          {
                              c.grabKeyboardFocus();
                              return c.hasKeyboardFocus (false);
                          });
}

struct ValueChips : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    void setReal (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    VestrelAudioProcessor processor;
};

// A processor whose parameters reach the chip's last fallbacks: values no unit
// table knows, with and without a text of their own.
struct BareProcessor : public juce::AudioProcessor
{
    BareProcessor() : tree (*this, nullptr, "PARAMS", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "wobble", 1 }, "wobble",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f), 2.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "semis", 1 }, "semis", juce::NormalisableRange<float> (-12.0f, 12.0f, 1.0f), 3.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return juce::String (v) + " st"; })));
        l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "steps", 1 }, "steps", 0, 8, 4));
        return l;
    }

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};
} // namespace

//==============================================================================
TEST_F (ValueChips, ChipIsAFocusableValueFieldNamedForScreenReaders)
{
    ValueChip chip (processor.apvts, "filterCutoff", "Cut");
    EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (0, 0, 87, 22));
    EXPECT_TRUE (chip.getWantsKeyboardFocus());
    EXPECT_TRUE (chip.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (chip.getHelpText(), "Drag vertically, use arrow keys, or double-click to type a value.");
    EXPECT_EQ (chip.getTitle(), "Cut");

    // Without a caption the ID names it; rebinding renames it.
    chip.bindParameter (processor.apvts, "filterReso", {});
    EXPECT_EQ (chip.getTitle(), "filterReso");
    EXPECT_EQ (chip.getParameter(), processor.apvts.getParameter ("filterReso"));

    ValueChip readout;
    readout.setDisplayText ("+7.0 Hz");
    EXPECT_EQ (readout.getValueText(), "+7.0 Hz");
    EXPECT_EQ (readout.getDescription(), "+7.0 Hz");
}

TEST_F (ValueChips, TextFollowsTheKindOfParameter)
{
    struct Case
    {
        const char* id;
        float normalised; // < 0: leave the parameter at its default
        juce::String text;
    };

    const Case cases[] = {
        { "filterCutoff", -1.0f, "20.00 kHz" },
        { "subLevel", -1.0f, minus + "90.0 dB" }, // the engine still sounds it there
        { "subLevel", 0.0f, minus + infinity + " dB" },
        { "osc2Level", -1.0f, minus + "60.0 dB" },
        { "lfoSyncBpm", -1.0f, "120" },
        { "lfo1Rate", 0.0f, "0.05 Hz" }, // free-running: a frequency
        { "noiseColour", 0.5f, "PINK" },
        { "octave", 1.0f, "+2" },
        { "legato", -1.0f, "OFF" },
        { "legato", 1.0f, "ON" },
        { "noSuchParameter", 0.5f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));

        if (auto* p = processor.apvts.getParameter (c.id); p != nullptr && c.normalised >= 0.0f)
            p->setValueNotifyingHost (c.normalised);

        EXPECT_EQ (ValueChip (processor.apvts, c.id, {}).getValueText(), c.text);
    }
}

TEST_F (ValueChips, SyncedRateShowsTheNoteDivision)
{
    ValueChip rate (processor.apvts, "lfo1Rate", "Rate");
    parameter ("lfo1Sync").setValueNotifyingHost (1.0f);

    // Ten divisions over the knob's travel, the middle rounding up to row 5.
    const std::pair<float, const char*> positions[] = { { 0.0f, "1/1" }, { 0.5f, "1/8" }, { 0.94f, "1/24" }, { 1.0f, "1/32" } };

    for (const auto& [normalised, label] : positions)
    {
        parameter ("lfo1Rate").setValueNotifyingHost (normalised);
        EXPECT_EQ (rate.getValueText(), label) << normalised;
    }
}

TEST (ValueChipText, ValuesNoUnitTableKnowsFallBackToTheParametersOwnText)
{
    BareProcessor bare;
    // A bare number gets two decimals; a text with a unit of its own is kept.
    EXPECT_EQ (ValueChip (bare.tree, "wobble", {}).getValueText(), "2.50");
    EXPECT_EQ (ValueChip (bare.tree, "steps", {}).getValueText(), "4.00");
    EXPECT_EQ (ValueChip (bare.tree, "semis", {}).getValueText(), "3 st");
}

//==============================================================================
TEST_F (ValueChips, CaptionGivesWayToAValueThatNeedsTheRoom)
{
    // CUTOFF and "440 Hz" share the 79 px of text room; "20.00 kHz" needs it alone.
    const auto captionWidth = textWidthForRole (FontRole::label, "Cutoff");
    ASSERT_LE (valueWidth ("440 Hz") + captionWidth + 8, 79);
    ASSERT_GT (valueWidth ("20.00 kHz") + captionWidth + 8, 79);

    ValueChip chip (processor.apvts, "filterCutoff", "Cutoff");
    const auto card = theme::surface;
    const juce::Rectangle<int> captionPlace { 4, 3, captionWidth, 16 };

    setReal ("filterCutoff", 440.0f);
    auto image = snapshot (chip);
    // The caption in the caption colour, then the value in bright text after its gap.
    const auto valueStart = 4 + captionWidth + 8;
    EXPECT_LE (channelDistance (strongestInk (image, captionPlace, card), theme::text), 12)
        << hex (strongestInk (image, captionPlace, card));
    EXPECT_LE (channelDistance (strongestInk (image, { valueStart, 3, 83 - valueStart, 16 }, card), theme::textBright), 12);
    EXPECT_LE (channelDistance (strongestInk (image, { valueStart - 8, 3, 8, 16 }, card), card), blendTolerance);
    EXPECT_LE (inkColumns (image, card).getStart(), 6);

    setReal ("filterCutoff", 20000.0f);
    image = snapshot (chip);
    // No caption now: the value starts at x = 4, bright text where the caption was.
    EXPECT_LE (channelDistance (strongestInk (image, captionPlace, card), theme::textBright), 12)
        << hex (strongestInk (image, captionPlace, card));
    const auto columns = inkColumns (image, card);
    EXPECT_LE (columns.getStart(), 6);
    EXPECT_LE (columns.getEnd(), 4 + valueWidth ("20.00 kHz") + 1);

    saveSnapshot (snapshot (chip, 4.0f), "value-chip-caption-gone-4x");
}

TEST (ValueChipText, ATooWideValueShrinksToEightPixelsThenEndsInAnEllipsis)
{
    // The detune bar's read-out is an unbound chip with a long text.
    const auto text = juce::String ("+12.5 ") + juce::String::charToString (0xa2) + " / +3.0 Hz";
    ASSERT_GT (valueWidth (text, 10.0f), valueWidth (text, 9.5f));

    // What the user would see of the text at one font height, with the same card.
    auto expected = [&] (int width, float height)
    {
        ValueChip blank;
        blank.setSize (width, 22);
        auto image = snapshot (blank);
        juce::Graphics g (image);
        g.setColour (theme::textBright);
        g.setFont (valueFontAt (height));
        g.drawText (text, juce::Rectangle<int> (4, 0, width - 8, 22), juce::Justification::centredLeft, true);
        return image;
    };

    ValueChip chip;
    chip.setDisplayText (text);

    // Room for the text at 9.5 px but not at 10: it is drawn whole at 9.5 px.
    const auto fitsAtNineAndAHalf = valueWidth (text, 9.5f) + 8;
    chip.setSize (fitsAtNineAndAHalf, 22);
    EXPECT_TRUE (sameImage (snapshot (chip), expected (fitsAtNineAndAHalf, 9.5f)));
    EXPECT_FALSE (sameImage (snapshot (chip), expected (fitsAtNineAndAHalf, 11.0f)));

    // Too narrow even at 8 px: 8 px, cut with an ellipsis.
    const auto tooNarrow = valueWidth (text, 8.0f) + 8 - 12;
    chip.setSize (tooNarrow, 22);
    const auto image = snapshot (chip);
    EXPECT_TRUE (sameImage (image, expected (tooNarrow, 8.0f)));
    EXPECT_LE (inkColumns (image, theme::surface).getEnd(), tooNarrow - 4);

    saveSnapshot (snapshot (chip, 4.0f), "value-chip-ellipsis-4x");
}

TEST_F (ValueChips, MinusAndInfinityDrawInTheValueFace)
{
    // Every glyph cell of the monospaced value text carries ink: no character is
    // missing from the face (JUCE 7 has no fallback, a missing glyph draws nothing).
    for (const auto& [id, text] : { std::pair { "subLevel", minus + infinity + " dB" }, std::pair { "osc2Level", minus + "60.0 dB" } })
    {
        SCOPED_TRACE (id);
        processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f); // the bottom of the range
        ValueChip chip (processor.apvts, id, {});
        ASSERT_EQ (chip.getValueText(), text);
        const auto image = snapshot (chip);
        const auto advance = valueFontAt (11.0f).getStringWidthFloat (text) / static_cast<float> (text.length());

        for (int i = 0; i < 2; ++i)
        {
            const auto left = 4 + static_cast<int> (std::floor (advance * static_cast<float> (i)));
            const juce::Rectangle<int> cell { left, 3, static_cast<int> (advance), 16 };
            EXPECT_GT (channelDistance (strongestInk (image, cell, theme::surface), theme::surface), 100)
                << "glyph " << i << " in " << cell.toString();
        }
    }
}

TEST_F (ValueChips, CardShowsHoverPressFocusDropTargetAndDisabledStates)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        const char* name;
        std::function<void (ValueChip&, Window&)> act;
        juce::Colour fill, edge, value;
    };

    const auto inside = juce::Point<float> (40.0f, 11.0f);
    const Case cases[] = {
        { "idle", [] (ValueChip&, Window&) {}, theme::surface, theme::hairline, theme::textBright },
        { "hovered", [&] (ValueChip& c, Window&) { c.mouseEnter (mouseOn (c, inside, inside)); },
          composite (theme::surface, { theme::hoverWash }), theme::hairline, theme::textBright },
        { "dragging", [&] (ValueChip& c, Window&) { c.mouseDown (mouseOn (c, inside, inside)); },
          composite (theme::surface, { theme::shadow }), theme::accentBright, theme::textBright },
        { "focused", [] (ValueChip& c, Window&) { ASSERT_TRUE (focusOn (c)); }, theme::surface, theme::accentBright,
          theme::textBright },
        { "drop target", [] (ValueChip& c, Window&) { c.itemDragEnter (dragOf ("lfo1")); },
          composite (theme::surface, { theme::hoverWash, theme::accentGlow }), theme::modulation, theme::textBright },
        { "drop target left", [] (ValueChip& c, Window&) { c.itemDragEnter (dragOf ("lfo1")); c.itemDragExit (dragOf ("lfo1")); },
          theme::surface, theme::hairline, theme::textBright },
        { "disabled", [] (ValueChip&, Window& w) { w.setEnabled (false); },
          composite (theme::surface, { theme::shadowStrong }), theme::hairline.withAlpha ((juce::uint8) 0x47),
          theme::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window window;
        ValueChip chip (processor.apvts, "drive", {});
        window.addAndMakeVisible (chip);
        chip.setTopLeftPosition (20, 20);
        c.act (chip, window);

        const auto image = snapshot (chip);
        EXPECT_TRUE (pixelIs (image, 83, 4, c.fill));
        // The left edge: the card's outline over the page colour around it.
        const auto edge = image.getPixelAt (0, 11);
        EXPECT_LE (channelDistance (edge, composite (c.fill, { c.edge })), 40) << hex (edge) << " vs " << hex (c.edge);
        EXPECT_LE (channelDistance (strongestInk (image, { 4, 3, 60, 16 }, c.fill), c.value), 14)
            << hex (strongestInk (image, { 4, 3, 60, 16 }, c.fill));
        chip.mouseUp (mouseOn (chip, inside, inside));
    }
}

TEST_F (ValueChips, IdealWidthShowsCaptionAndValueInFull)
{
    ValueChip chip (processor.apvts, "filterCutoff", "Cutoff");
    const auto caption = textWidthForRole (FontRole::label, "Cutoff");
    EXPECT_EQ (chip.getIdealWidth(), caption + 16 + valueWidth ("20.00 kHz") + 2);

    // At its ideal width the caption shows; a few pixels less and it gives way.
    const auto captionInk = [&] (int width)
    {
        chip.setSize (width, 22);
        const auto image = snapshot (chip);
        return channelDistance (strongestInk (image, { 4, 3, caption, 16 }, theme::surface), theme::text) <= 12;
    };

    EXPECT_TRUE (captionInk (chip.getIdealWidth()));
    EXPECT_FALSE (captionInk (chip.getIdealWidth() - 3));

    EXPECT_EQ (ValueChip (processor.apvts, "filterCutoff", {}).getIdealWidth(), 8 + valueWidth ("20.00 kHz") + 2);
    EXPECT_EQ (ValueChip().getIdealWidth(), 10);
}

//==============================================================================
TEST_F (ValueChips, VerticalDragIsOneGestureAtTwoHundredPixelsPerRange)
{
    struct Case
    {
        const char* name;
        int mods;
        std::vector<float> ys; // drag positions; the press is at y = 11
        std::vector<float> written;
    };

    const Case cases[] = {
        { "plain", 0, { -39.0f, 41.0f, -300.0f, 300.0f }, { 0.75f, 0.35f, 1.0f, 0.0f } },
        { "shift", juce::ModifierKeys::shiftModifier, { -39.0f }, { 0.525f } },
        { "ctrl", juce::ModifierKeys::ctrlModifier, { 111.0f }, { 0.45f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        parameter ("noiseRouting").setValueNotifyingHost (0.5f);
        ValueChip chip (processor.apvts, "noiseRouting", "Route");
        HostView host (parameter ("noiseRouting"));

        const juce::Point<float> down { 30.0f, 11.0f };
        chip.mouseDown (mouseOn (chip, down, down));
        for (const auto y : c.ys)
            chip.mouseDrag (mouseOn (chip, { 30.0f, y }, down, c.mods, true));
        chip.mouseUp (mouseOn (chip, { 30.0f, c.ys.back() }, down, c.mods, true));

        EXPECT_EQ (host.events, gestureAround (c.written.size()));
        ASSERT_EQ (host.values.size(), c.written.size());
        for (size_t i = 0; i < c.written.size(); ++i)
            EXPECT_NEAR (host.values[i], c.written[i], 1.0e-6f) << i;
    }
}

TEST_F (ValueChips, ADragCutShortByARebindOrTheChipsEndStillClosesItsGesture)
{
    HostView host (parameter ("noiseRouting"));
    const juce::Point<float> down { 30.0f, 11.0f };

    auto chip = std::make_unique<ValueChip> (processor.apvts, "noiseRouting", "");
    chip->mouseDown (mouseOn (*chip, down, down));
    chip->mouseDrag (mouseOn (*chip, { 30.0f, 1.0f }, down, 0, true));
    chip->bindParameter (processor.apvts, "filterReso", "");
    chip->mouseUp (mouseOn (*chip, { 30.0f, 1.0f }, down, 0, true));
    EXPECT_EQ (host.events, gestureAround (1));

    // A press that never moved the value told the host nothing, and its end
    // tells it nothing either.
    host.events.clear();
    chip->bindParameter (processor.apvts, "noiseRouting", "");
    chip->mouseDown (mouseOn (*chip, down, down));
    chip.reset();
    EXPECT_TRUE (host.events.empty());
}

TEST_F (ValueChips, WheelStepsAHundredthPerUnitOfTravel)
{
    juce::Component holder;
    struct WheelCatcher : public juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;

    ValueChip chip (processor.apvts, "filterReso", "Reso");
    parent.addAndMakeVisible (chip);
    parameter ("filterReso").setValueNotifyingHost (0.5f);
    HostView host (parameter ("filterReso"));
    const juce::Point<float> at { 30.0f, 11.0f };

    chip.mouseWheelMove (mouseOn (chip, at, at), { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (host.events, gestureAround (1));
    EXPECT_NEAR (host.real(), 0.51f, 1.0e-6f);

    chip.mouseWheelMove (mouseOn (chip, at, at), { 0.0f, -2.5f, false, false, false });
    EXPECT_NEAR (host.real(), 0.485f, 1.0e-6f);

    // Sideways scrolling isn't the chip's: nothing written, the holder scrolls.
    host.events.clear();
    chip.mouseWheelMove (mouseOn (chip, at, at), { 1.0f, 0.0f, false, false, false });
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (parent.wheels, 1);
}

TEST_F (ValueChips, ArrowKeysStepAndChoicesStopAtTheirEnds)
{
    struct Case
    {
        const char* id;
        float startReal;
        juce::KeyPress key;
        float expectedReal;
        size_t gestures;
    };

    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const Case cases[] = {
        { "filterReso", 0.5f, K (K::upKey), 0.51f, 1 },
        { "filterReso", 0.5f, K (K::rightKey), 0.51f, 1 },
        { "filterReso", 0.5f, K (K::downKey), 0.49f, 1 },
        { "filterReso", 0.5f, K (K::leftKey), 0.49f, 1 },
        // At the end of the range nothing changes, and the host hears nothing.
        { "filterReso", 1.0f, K (K::upKey), 1.0f, 0 },
        // With shift a thousandth of the range: 0.36° of the phase's 360.
        { "lfo1Phase", 0.0f, K (K::upKey, shift, 0), 0.36f, 1 },
        { "lfo1Phase", 0.0f, K (K::downKey, shift, 0), -0.36f, 1 },
        // A choice moves one entry, and not at all past either end.
        { "noiseColour", 1.0f, K (K::upKey), 2.0f, 1 },
        { "noiseColour", 2.0f, K (K::upKey), 2.0f, 0 },
        { "noiseColour", 0.0f, K (K::leftKey), 0.0f, 0 },
        // A switch toggles on space, a choice of two as a bool does; the arrows
        // move it to its other entry and stop there.
        { "legato", 0.0f, K (K::spaceKey), 1.0f, 1 },
        { "legato", 1.0f, K (K::spaceKey), 0.0f, 1 },
        { "lfo1Sync", 0.0f, K (K::spaceKey), 1.0f, 1 },
        { "lfo1Sync", 1.0f, K (K::spaceKey), 0.0f, 1 },
        { "legato", 0.0f, K (K::upKey), 1.0f, 1 },
        { "legato", 1.0f, K (K::rightKey), 1.0f, 0 },
        { "lfo1Sync", 1.0f, K (K::downKey), 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.key.getTextDescription());
        setReal (c.id, c.startReal);
        ValueChip chip (processor.apvts, c.id, {});
        HostView host (parameter (c.id));

        EXPECT_TRUE (chip.keyPressed (c.key));
        EXPECT_EQ (host.events, c.gestures == 0 ? std::vector<std::string> {} : gestureAround (1));
        EXPECT_NEAR (host.real(), c.expectedReal, 1.0e-4f);
        EXPECT_EQ (chip.getInlineEditor(), nullptr);
    }

    ValueChip chip (processor.apvts, "filterReso", {});
    for (const auto& other : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::escapeKey) })
        EXPECT_FALSE (chip.keyPressed (other)) << other.getTextDescription();
}

TEST_F (ValueChips, ASwitchTogglesOnEachPressAndADoubleClickThenOpensTheEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A bool, and a choice of two (the LFO's sync), are switches alike.
    for (const auto& [id, off, on] : { std::tuple { "syncOsc1", "OFF", "ON" }, std::tuple { "lfo1Sync", "FREE", "SYNC" } })
    {
        SCOPED_TRACE (id);
        Window window;
        ValueChip chip (processor.apvts, id, "Sync");
        window.addAndMakeVisible (chip);
        chip.setTopLeftPosition (20, 20);
        HostView host (parameter (id));
        const juce::Point<float> at { 30.0f, 11.0f };

        window.mouse (chip, at, true);
        EXPECT_EQ (host.values, std::vector<float> { 1.0f }); // on the press, not the release
        window.mouse (chip, at, false);
        EXPECT_EQ (chip.getValueText(), on);

        window.mouse (chip, at, true);
        window.mouse (chip, at, false);
        EXPECT_EQ (host.values, (std::vector<float> { 1.0f, 0.0f }));
        const auto twoClicks = gestureAround (1);
        std::vector<std::string> expected (twoClicks);
        expected.insert (expected.end(), twoClicks.begin(), twoClicks.end());
        EXPECT_EQ (host.events, expected);

        // The second press was a double-click: the editor opens after both toggles,
        // on the name the chip shows.
        ASSERT_NE (chip.getInlineEditor(), nullptr);
        EXPECT_EQ (chip.getInlineEditor()->getText(), off);

        // Each notch of the wheel flips it, whichever way the wheel turns.
        host.values.clear();
        for (const auto delta : { 0.2f, 0.2f, -0.2f })
            chip.mouseWheelMove (mouseOn (chip, at, at), { 0.0f, delta, false, false, false });
        EXPECT_EQ (host.values, (std::vector<float> { 1.0f, 0.0f, 1.0f }));
    }
}

TEST_F (ValueChips, AChipWithoutAParameterTakesNoInput)
{
    ValueChip unbound;
    ValueChip unknown (processor.apvts, "noSuchParameter", "Gone");
    const auto before = allValues (processor);
    const juce::Point<float> at { 30.0f, 11.0f };

    for (auto* chip : { &unbound, &unknown })
    {
        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::upKey })
            EXPECT_FALSE (chip->keyPressed (juce::KeyPress (key)));

        chip->mouseDown (mouseOn (*chip, at, at));
        chip->mouseDrag (mouseOn (*chip, { 30.0f, -100.0f }, at, 0, true));
        chip->mouseUp (mouseOn (*chip, { 30.0f, -100.0f }, at, 0, true));
        chip->mouseDoubleClick (mouseOn (*chip, at, at));
        chip->mouseWheelMove (mouseOn (*chip, at, at), { 0.0f, 1.0f, false, false, false });

        EXPECT_EQ (chip->getInlineEditor(), nullptr);
        EXPECT_EQ (chip->getValueText(), "");
    }

    EXPECT_EQ (allValues (processor), before);
}

//==============================================================================
// The editor's keys and text are handed to it directly and its callbacks run from
// the message loop, as they do on screen; off screen, no focus change from another
// window can commit an edit behind the test's back.
struct InlineEditing : public ValueChips
{
    static void press (juce::Component& c, int keyCode) { EXPECT_TRUE (c.keyPressed (juce::KeyPress (keyCode))); }

    // Lets the editor's posted callbacks and the deferred deletion run.
    static bool closes (ValueChip& chip)
    {
        return dispatchUntil ([&] { return chip.getInlineEditor() == nullptr && chip.getNumChildComponents() == 0; });
    }
};

TEST_F (InlineEditing, SpaceOpensTheValueAsShownAndEscapeLeavesIt)
{
    ValueChip chip (processor.apvts, "osc2Level", "Lvl");
    HostView host (parameter ("osc2Level"));

    press (chip, juce::KeyPress::spaceKey);
    auto* editor = chip.getInlineEditor();
    ASSERT_NE (editor, nullptr);

    // The value as the chip shows it, unit and minus sign included.
    EXPECT_EQ (editor->getText(), minus + "60.0 dB");
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 8));
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getParentComponent(), &chip);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (4, 2, 79, 18));
    EXPECT_EQ (editor->getBorder(), juce::BorderSize<int> (1, 4, 1, 4));
    EXPECT_EQ (describeFont (editor->getFont()), describeFont (makeFont (fontSpecFor (FontRole::value))));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::backgroundColourId)), hex (theme::surface));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::focusedOutlineColourId)), hex (theme::accentBright));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::highlightColourId)), hex (theme::accent.withAlpha ((juce::uint8) 76)));
    EXPECT_EQ (hex (editor->findColour (juce::TextEditor::textColourId)), hex (theme::textBright));

    chip.setSize (120, 30);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (4, 2, 112, 26));

    editor->insertTextAtCaret ("12");
    press (*editor, juce::KeyPress::escapeKey);
    ASSERT_TRUE (closes (chip));
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (chip.getValueText(), minus + "60.0 dB");
}

TEST_F (InlineEditing, TheEditorOpensWithTheValueAsTheChipShowsIt)
{
    struct Case
    {
        const char* id;
        float real;
        const char* shown; // what the chip reads and its editor opens with (UTF-8)
    };

    const Case cases[] = {
        { "filterCutoff", 4500.0f, "4.50 kHz" }, // stored as 4499.9995
        { "filterCutoff", 20000.0f, "20.00 kHz" },
        { "filterCutoff", 1234.5f, "1.23 kHz" },
        { "filterCutoff", 632.45f, "632 Hz" },
        { "filterReso", 0.2f, "0.20" },
        { "lfo1Depth", 0.2f, "20%" },
        { "ampSustain", 0.45f, "45%" },
        { "mod2Amount", -0.254f, "\xe2\x88\x92" "25%" },
        { "osc2Level", -12.34f, "\xe2\x88\x92" "12.3 dB" },
        { "subLevel", -120.0f, "\xe2\x88\x92\xe2\x88\x9e dB" },
        { "filterEnvAmount", 24.0f, "+24.0 st" },
        { "ampAttack", 0.005f, "5 ms" },
        { "ampDecay", 0.8f, "800 ms" },
        { "filterDecay", 1.5f, "1.50 s" },
        { "lfo1Rate", 1.0f, "1.00 Hz" },
        { "lfoSyncBpm", 97.25f, "97.25" },
        { "osc2Detune", -3.0f, "\xe2\x88\x92" "3.0 \xc2\xa2" },
        { "osc2DetuneHz", 0.04f, "0.0 Hz" },
        { "lfo1Phase", 90.0f, "90\xc2\xb0" },
        { "octave", 4.0f, "+2" },
        { "legato", 1.0f, "ON" },
        { "lfo1Sync", 1.0f, "SYNC" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.real));
        setReal (c.id, c.real);
        ValueChip chip (processor.apvts, c.id, "Val");
        const auto shown = juce::String::fromUTF8 (c.shown);
        EXPECT_EQ (chip.getValueText(), shown);

        chip.beginInlineEdit();
        ASSERT_NE (chip.getInlineEditor(), nullptr);
        EXPECT_EQ (chip.getInlineEditor()->getText(), shown);
        EXPECT_EQ (chip.getInlineEditor()->getHighlightedRegion(), juce::Range<int> (0, shown.length()));
    }
}

TEST_F (InlineEditing, AnEditCommittedUntouchedLeavesTheValueAsItWas)
{
    // The editor shows 1.23 kHz for 1234.5 Hz, and −∞ dB for a level at the bottom
    // of its range; Return on that text changes nothing and tells the host nothing.
    for (const auto& [id, real, shown] : { std::tuple { "filterCutoff", 1234.5f, juce::String ("1.23 kHz") },
                                           std::tuple { "subLevel", -112.34f, minus + infinity + " dB" },
                                           std::tuple { "ampDecay", 0.8004f, juce::String ("800 ms") } })
    {
        SCOPED_TRACE (id);
        setReal (id, real);
        const auto before = parameter (id).getValue();
        ValueChip chip (processor.apvts, id, "Val");
        HostView host (parameter (id));

        press (chip, juce::KeyPress::returnKey);
        ASSERT_NE (chip.getInlineEditor(), nullptr);
        EXPECT_EQ (chip.getInlineEditor()->getText(), shown);
        press (*chip.getInlineEditor(), juce::KeyPress::returnKey);
        ASSERT_TRUE (closes (chip));
        EXPECT_TRUE (host.events.empty());
        EXPECT_EQ (parameter (id).getValue(), before);
        EXPECT_EQ (chip.getValueText(), shown);
    }
}

TEST_F (InlineEditing, TypedValuesReadTheirUnitsAndABareNumberTheUnitShown)
{
    struct Case
    {
        const char* id;
        float start;       // the value the editor opens on
        const char* typed; // UTF-8
        float expected;
    };

    // \xe2\x88\x92 is the minus sign U+2212, \xe2\x88\x9e infinity, \xc2\xa2 the cent
    // sign, \xc2\xb0 the degree sign.
    const Case cases[] = {
        // Times: opened on "800 ms", then on "1.50 s".
        { "ampDecay", 0.8f, "300", 0.3f },
        { "ampDecay", 0.8f, "300 ms", 0.3f },
        { "ampDecay", 0.8f, "300ms", 0.3f },
        { "ampDecay", 0.8f, " 300 MS ", 0.3f },
        { "ampDecay", 0.8f, "1.5 s", 1.5f },
        { "ampDecay", 0.8f, "2S", 2.0f },
        { "ampDecay", 0.8f, "0.5", 0.5f }, // below the 1 ms the range starts at: seconds, as ever
        { "filterDecay", 1.5f, "2", 2.0f },
        { "filterDecay", 1.5f, "250 ms", 0.25f },
        { "glideTime", 0.0f, "90", 0.09f }, // opened on "0 ms"
        // Proportions: opened on "45%".
        { "ampSustain", 0.45f, "60", 0.6f },
        { "ampSustain", 0.45f, "60%", 0.6f },
        { "ampSustain", 0.45f, "60 %", 0.6f },
        { "ampSustain", 0.45f, "0.6", 0.006f },
        { "ampSustain", 0.45f, "150", 1.0f },
        { "mod2Amount", -0.25f, "\xe2\x88\x92" "50%", -0.5f },
        { "mod2Amount", -0.25f, "-50", -0.5f },
        { "mod2Amount", -0.25f, "+20", 0.2f },
        // Frequencies: opened on "4.50 kHz", then on "632 Hz".
        { "filterCutoff", 4500.0f, "2 kHz", 2000.0f },
        { "filterCutoff", 4500.0f, "2k", 2000.0f },
        { "filterCutoff", 4500.0f, "2K", 2000.0f },
        { "filterCutoff", 4500.0f, "2khz", 2000.0f },
        { "filterCutoff", 4500.0f, "2", 2000.0f },
        { "filterCutoff", 4500.0f, "800 Hz", 800.0f },
        { "filterCutoff", 4500.0f, "800HZ", 800.0f },
        { "filterCutoff", 4500.0f, "800", 800.0f }, // no 800 kHz: hertz, as ever
        { "filterCutoff", 4500.0f, "30 kHz", 20000.0f },
        { "filterCutoff", 4500.0f, "1e9", 20000.0f },
        { "filterCutoff", 632.0f, "440", 440.0f },
        { "filterCutoff", 632.0f, "1.5 kHz", 1500.0f },
        { "lfo1Rate", 1.0f, "2.5", 2.5f },
        { "lfo1Rate", 1.0f, "3 hz", 3.0f },
        // Levels: opened on "−12.0 dB", then on "−∞ dB".
        { "osc2Level", -12.0f, "\xe2\x88\x92" "6 dB", -6.0f },
        { "osc2Level", -12.0f, "-3dB", -3.0f },
        { "osc2Level", -12.0f, "3 DB", 3.0f },
        { "osc2Level", -12.0f, "\xe2\x88\x92\xe2\x88\x9e", -60.0f },
        { "osc2Level", -12.0f, "-inf dB", -60.0f },
        { "subLevel", -120.0f, "-20", -20.0f },
        // Semitones and cents.
        { "filterEnvAmount", 0.0f, "12", 12.0f },
        { "filterEnvAmount", 0.0f, "-12 st", -12.0f },
        { "filterEnvAmount", 0.0f, "+7 ST", 7.0f },
        { "filterEnvAmount", 0.0f, "250 ct", 2.5f },
        { "osc2Detune", 0.0f, "12 ct", 12.0f },
        { "osc2Detune", 0.0f, "12\xc2\xa2", 12.0f },
        { "osc2Detune", 0.0f, "0.5 st", 50.0f },
        { "osc2Detune", 0.0f, "-3.2 cents", -3.2f },
        { "osc2Detune", 0.0f, "-250", -100.0f },
        { "osc2Detune", 0.0f, "2k", 2.0f }, // not a unit of cents: the number part
        // Phases and tempo.
        { "lfo1Phase", 0.0f, "90\xc2\xb0", 90.0f },
        { "lfo1Phase", 0.0f, "\xe2\x88\x92" "45 deg", -45.0f },
        { "lfoSyncBpm", 120.0f, "97.25", 97.25f },
        { "lfoSyncBpm", 120.0f, "  150 ", 150.0f },
        { "lfoSyncBpm", 120.0f, "140 bpm", 140.0f },
        { "lfoSyncBpm", 120.0f, "-inf", 40.0f }, // the range's bottom
        // Choices and switches take their names in any case, and still their index.
        { "lfo1Sync", 0.0f, "sync", 1.0f },
        { "lfo1Sync", 0.0f, " Sync ", 1.0f },
        { "lfo1Sync", 1.0f, "FREE", 0.0f },
        { "lfo1Sync", 0.0f, "1", 1.0f },
        { "legato", 0.0f, "on", 1.0f },
        { "legato", 1.0f, "Off", 0.0f },
        { "octave", 2.0f, "+1", 3.0f },
        { "octave", 2.0f, "\xe2\x88\x92" "1", 1.0f },
        { "octave", 2.0f, "4", 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.start) + " <- " + juce::String::fromUTF8 (c.typed));
        setReal (c.id, c.start);
        ValueChip chip (processor.apvts, c.id, "Val");
        HostView host (parameter (c.id));

        press (chip, juce::KeyPress::returnKey);
        ASSERT_NE (chip.getInlineEditor(), nullptr);
        chip.getInlineEditor()->insertTextAtCaret (juce::String::fromUTF8 (c.typed)); // replaces the selected value
        press (*chip.getInlineEditor(), juce::KeyPress::returnKey);

        ASSERT_TRUE (closes (chip));
        EXPECT_EQ (host.events, gestureAround (1));
        EXPECT_NEAR (host.real(), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-4f);
    }
}

TEST_F (InlineEditing, ASyncedRateTakesTheNoteDivisionItShows)
{
    setReal ("lfo1Sync", 1.0f);
    parameter ("lfo1Rate").setValueNotifyingHost (3.0f / 9.0f);
    ValueChip chip (processor.apvts, "lfo1Rate", "Rate");
    ASSERT_EQ (chip.getValueText(), "1/4");

    chip.beginInlineEdit();
    ASSERT_NE (chip.getInlineEditor(), nullptr);
    EXPECT_EQ (chip.getInlineEditor()->getText(), "1/4");
    chip.getInlineEditor()->insertTextAtCaret ("1/16");
    press (*chip.getInlineEditor(), juce::KeyPress::returnKey);
    ASSERT_TRUE (closes (chip));
    EXPECT_EQ (chip.getValueText(), "1/16");
}

TEST_F (InlineEditing, ANoteDivisionTypedIntoAFreeRateChangesNothing)
{
    // Running free, the rate has no tempo to measure a note length by, and "1/4"
    // might as well mean a quarter of a hertz: the rate stays, and the host hears
    // nothing. A number still sets it.
    struct Case
    {
        const char* typed;
        float expected;
        size_t gestures;
    };

    for (const auto& c : { Case { "1/4", 3.0f, 0 }, Case { "1 / 16", 3.0f, 0 }, Case { "1/32", 3.0f, 0 },
                           Case { "4", 4.0f, 1 } })
    {
        SCOPED_TRACE (c.typed);
        setReal ("lfo1Sync", 0.0f);
        setReal ("lfo1Rate", 3.0f);
        ValueChip chip (processor.apvts, "lfo1Rate", "Rate");
        ASSERT_EQ (chip.getValueText(), "3.00 Hz");
        HostView host (parameter ("lfo1Rate"));

        chip.beginInlineEdit();
        ASSERT_NE (chip.getInlineEditor(), nullptr);
        chip.getInlineEditor()->insertTextAtCaret (c.typed);
        press (*chip.getInlineEditor(), juce::KeyPress::returnKey);
        ASSERT_TRUE (closes (chip));
        auto& rate = parameter ("lfo1Rate");
        EXPECT_NEAR (rate.convertFrom0to1 (rate.getValue()), c.expected, 1.0e-3f);
        EXPECT_EQ (host.events.size(), c.gestures == 0 ? 0u : gestureAround (1).size());
    }
}

TEST_F (InlineEditing, ANewEditReplacesAnOpenOneAndTheChipsEndTakesItAlong)
{
    ValueChip chip (processor.apvts, "lfoSyncBpm", "Bpm");
    HostView host (parameter ("lfoSyncBpm"));
    const juce::Point<float> at { 30.0f, 11.0f };

    chip.mouseDoubleClick (mouseOn (chip, at, at));
    auto* first = chip.getInlineEditor();
    ASSERT_NE (first, nullptr);
    first->insertTextAtCaret ("77");
    press (*first, juce::KeyPress::returnKey); // its commit is still on its way

    // Opened again before that arrives: the old editor's late callback finds
    // nothing of its own to commit.
    chip.beginInlineEdit();
    ASSERT_NE (chip.getInlineEditor(), nullptr);
    EXPECT_NE (chip.getInlineEditor(), first);
    EXPECT_EQ (chip.getNumChildComponents(), 1);
    dispatchUntil ([] { return false; }, 50);
    EXPECT_TRUE (host.events.empty());
    EXPECT_NE (chip.getInlineEditor(), nullptr);

    chip.getInlineEditor()->insertTextAtCaret ("90");
    press (*chip.getInlineEditor(), juce::KeyPress::returnKey);
    ASSERT_TRUE (closes (chip));
    EXPECT_NEAR (host.real(), 90.0f, 1.0e-3f);
    EXPECT_EQ (chip.getValueText(), "90");

    // A chip that goes with its editor open, or with one waiting for deletion.
    for (const bool committed : { false, true })
    {
        auto doomed = std::make_unique<ValueChip> (processor.apvts, "lfoSyncBpm", "Bpm");
        doomed->beginInlineEdit();
        if (committed)
            press (*doomed->getInlineEditor(), juce::KeyPress::escapeKey);
        doomed.reset();
        dispatchUntil ([] { return false; }, 30);
    }

    EXPECT_EQ (host.events, gestureAround (1));
}

TEST_F (InlineEditing, OnScreenTheEditorTakesTheKeyboardAndGivesItBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    ValueChip chip (processor.apvts, "lfoSyncBpm", "Bpm");
    ValueChip other (processor.apvts, "drive", "Drv");
    window.addAndMakeVisible (chip);
    window.addAndMakeVisible (other);
    chip.setTopLeftPosition (20, 20);
    other.setTopLeftPosition (20, 60);
    HostView host (parameter ("lfoSyncBpm"));

    // Keys through the window reach the focused chip, then its editor.
    ASSERT_TRUE (focusOn (chip));
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (chip.getInlineEditor(), nullptr);
    EXPECT_TRUE (chip.getInlineEditor()->hasKeyboardFocus (false));
    saveSnapshot (window.createComponentSnapshot (chip.getBounds().expanded (4), true, 4.0f), "value-chip-editing-4x");

    window.type ("120.5");
    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (closes (chip));
    EXPECT_NEAR (host.real(), 120.5f, 1.0e-3f);
    // The keyboard comes back to the chip, so the arrows go on working (unless
    // another window on the shared display has just taken the focus).
    EXPECT_TRUE (dispatchUntil ([&] { return chip.hasKeyboardFocus (false) || ! window.getPeer()->isFocused(); }));

    // Clicking elsewhere commits what was typed.
    host.events.clear();
    chip.beginInlineEdit();
    chip.getInlineEditor()->insertTextAtCaret ("133");
    ASSERT_TRUE (focusOn (other));
    ASSERT_TRUE (closes (chip));
    EXPECT_EQ (host.events, gestureAround (1));
    EXPECT_NEAR (host.real(), 133.0f, 1.0e-3f);
}

TEST_F (InlineEditing, KeysTheEditorLeavesNeitherReopenItNorFlipASwitchNorDropWhatWasTyped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Keys with Ctrl, Alt or Shift that a text field doesn't take pass through the
    // window's real key path from the editor to what holds it. None of them may reach
    // the chip's own Return, space or arrows under its open editor.
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const std::pair<const char*, K> keys[] = {
        { "ctrl+space as X sends it", K (K::spaceKey, ctrl, 0) },
        { "ctrl+space with its character", K (K::spaceKey, ctrl, ' ') },
        { "ctrl+return", K (K::returnKey, ctrl, '\r') },
        { "shift+return", K (K::returnKey, juce::ModifierKeys::shiftModifier, '\r') },
        { "alt+space", K (K::spaceKey, juce::ModifierKeys::altModifier, 0) },
        { "alt+up", K (K::upKey, juce::ModifierKeys::altModifier, 0) },
    };

    // A value chip and a switch, each with a start and what is typed over it.
    const std::tuple<const char*, float, const char*, float> chips[] = { { "filterCutoff", 20000.0f, "4500", 4500.0f },
                                                                         { "syncOsc1", 0.0f, "on", 1.0f } };

    for (const auto& [id, start, typed, typedReal] : chips)
    {
        for (const auto& [name, key] : keys)
        {
            SCOPED_TRACE (juce::String (id) + ", " + name);
            setReal (id, start);
            Window window;
            ValueChip chip (processor.apvts, id, {});
            window.addAndMakeVisible (chip);
            chip.setTopLeftPosition (20, 20);
            HostView host (parameter (id));

            chip.beginInlineEdit();
            auto* field = chip.getInlineEditor();
            ASSERT_NE (field, nullptr);
            ASSERT_TRUE (focusOn (*field));
            field->selectAll();
            window.type (typed);

            window.press (key);
            EXPECT_EQ (chip.getInlineEditor(), field) << "the editor was reopened";
            ASSERT_NE (chip.getInlineEditor(), nullptr);
            EXPECT_EQ (chip.getInlineEditor()->getText().trim(), juce::String (typed));
            EXPECT_TRUE (host.events.empty()) << host.events.size() << " events under the open editor";

            // What was typed is still what Return commits.
            ASSERT_TRUE (focusOn (*chip.getInlineEditor()));
            EXPECT_TRUE (window.press (K (K::returnKey)));
            ASSERT_TRUE (closes (chip));
            EXPECT_NEAR (host.real(), typedReal, 0.5f);
        }
    }
}

//==============================================================================
TEST_F (ValueChips, HostChangesAndTheSyncSwitchRepaintTheChip)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct CountingChip : public ValueChip
    {
        using ValueChip::ValueChip;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            ValueChip::paint (g);
        }
        std::atomic<int> paints { 0 };
    };

    Window window;
    auto chip = std::make_unique<CountingChip> (processor.apvts, "lfo1Rate", "Rate");
    window.addAndMakeVisible (*chip);
    ASSERT_TRUE (dispatchUntil ([&] { return chip->paints > 0; }));

    // Automation from a thread of the host's own, on the switch alone.
    auto fromHost = [] (juce::RangedAudioParameter& p, float normalised)
    { std::thread ([&] { p.setValueNotifyingHost (normalised); }).join(); };

    for (const auto& [id, normalised, text] : { std::tuple { "lfo1Sync", 1.0f, "1/8" }, std::tuple { "lfo1Rate", 1.0f, "1/32" },
                                                std::tuple { "lfo1Sync", 0.0f, "20.00 Hz" } })
    {
        SCOPED_TRACE (id);
        const int before = chip->paints;
        fromHost (parameter (id), normalised);
        EXPECT_TRUE (dispatchUntil ([&] { return chip->paints > before; }));
        EXPECT_EQ (chip->getValueText(), text);
    }

    // A chip gone before its repaint arrives, or gone altogether, hears nothing more.
    fromHost (parameter ("lfo1Rate"), 0.5f);
    chip.reset();
    fromHost (parameter ("lfo1Sync"), 1.0f);
    dispatchUntil ([] { return false; }, 50);
}

//==============================================================================
TEST_F (ValueChips, ADroppedSourceIsRoutedToTheChipsParameterAndShownAsAStrip)
{
    ValueChip cutoff (processor.apvts, "filterCutoff", "Cut");

    EXPECT_TRUE (cutoff.isInterestedInDragSource (dragOf ("velocity")));
    EXPECT_TRUE (cutoff.isInterestedInDragSource (dragOf ("not a source"))); // any text
    EXPECT_FALSE (cutoff.isInterestedInDragSource (dragOf ("")));
    EXPECT_FALSE (cutoff.isInterestedInDragSource (dragOf (42)));

    cutoff.itemDragEnter (dragOf ("velocity"));
    cutoff.itemDropped (dragOf ("velocity"));

    // Slot 1 holds velocity on amp by default; the cutoff goes to slot 2.
    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod2Source"), 1);
    EXPECT_EQ (getChoiceIndex (processor.apvts, "mod2Dest"), 1);
    EXPECT_FLOAT_EQ (getRealValue (processor.apvts, "mod2Amount"), 0.35f);
    EXPECT_EQ (cutoff.getSourceKey(), "velocity");

    auto image = snapshot (cutoff);
    EXPECT_TRUE (pixelIs (image, 43, 21, theme::sourceVelocity));
    EXPECT_TRUE (pixelIs (image, 43, 20, theme::sourceVelocity));
    EXPECT_FALSE (pixelIs (image, 1, 21, theme::sourceVelocity, 40)); // the strip stops 2 px short of each side
    EXPECT_TRUE (pixelIs (image, 83, 4, theme::surface));             // and the drop-target look is gone

    // Every slot taken by other destinations: the next drop is refused and the
    // strip goes.
    for (int slot = 2; slot <= 4; ++slot)
    {
        setReal (("mod" + juce::String (slot) + "Source").toRawUTF8(), 5.0f);
        setReal (("mod" + juce::String (slot) + "Dest").toRawUTF8(), static_cast<float> (slot + 10));
    }

    const auto full = allValues (processor);
    cutoff.itemDropped (dragOf ("lfo1"));
    EXPECT_EQ (allValues (processor), full);
    EXPECT_EQ (cutoff.getSourceKey(), "");
    image = snapshot (cutoff);
    EXPECT_TRUE (pixelIs (image, 43, 21, theme::hairline, 40));
}

TEST_F (ValueChips, DropsOnChipsWithoutADestinationAssignNothing)
{
    const auto before = allValues (processor);

    // The detune read-out: no tree at all. It takes the drop and only clears its strip.
    ValueChip readout;
    EXPECT_TRUE (readout.isInterestedInDragSource (dragOf ("lfo1")));
    readout.itemDropped (dragOf ("lfo1"));
    EXPECT_EQ (readout.getSourceKey(), "");
    EXPECT_EQ (hex (readout.getSourceTint()), hex (juce::Colours::transparentBlack));

    // Parameters the matrix can't modulate, and a key that names no source.
    ValueChip glide (processor.apvts, "glideTime", {});
    glide.itemDropped (dragOf ("lfo1"));
    ValueChip cutoff (processor.apvts, "filterCutoff", {});
    cutoff.itemDropped (dragOf ("LFO1"));

    EXPECT_EQ (allValues (processor), before);
    EXPECT_EQ (glide.getSourceKey(), "");
    EXPECT_EQ (cutoff.getSourceKey(), "");
}

//==============================================================================
TEST_F (ValueChips, SnapshotOfTheChipsStates)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    window.setSize (420, 200);

    setReal ("osc1Level", 0.0f);
    setReal ("osc2Level", -24.5f);
    parameter ("lfo1Sync").setValueNotifyingHost (1.0f);
    parameter ("lfo1Rate").setValueNotifyingHost (0.5f);

    std::vector<std::unique_ptr<ValueChip>> chips;
    auto add = [&] (const char* id, const char* caption, int x, int y)
    {
        chips.push_back (id == nullptr ? std::make_unique<ValueChip>() : std::make_unique<ValueChip> (processor.apvts, id, caption));
        window.addAndMakeVisible (*chips.back());
        chips.back()->setTopLeftPosition (x, y);
        return chips.back().get();
    };

    add ("osc1Level", "Lvl", 10, 10);                                      // idle, caption and value
    add ("osc2Level", "Lvl", 110, 10);                                     // caption gives way
    add ("subLevel", "Sub", 210, 10);                                      // −∞ dB
    add ("lfo1Rate", "Rate", 310, 10);                                     // sync division
    add ("drive", "Drv", 10, 45)->mouseEnter (mouseOn (*chips.back(), { 5, 5 }, { 5, 5 }));
    add ("drive", "Drv", 110, 45)->mouseDown (mouseOn (*chips.back(), { 5, 5 }, { 5, 5 }));
    add ("filterCutoff", "Cut", 210, 45)->itemDragEnter (dragOf ("lfo1"));
    add ("filterReso", "Res", 310, 45)->itemDropped (dragOf ("modwheel"));
    add ("legato", "Leg", 10, 80);
    add ("noiseColour", "Col", 110, 80);
    auto* readout = add (nullptr, nullptr, 210, 80);
    readout->setDisplayText ("+12.5 " + juce::String::charToString (0xa2) + " / +3.0 Hz");
    auto* focused = add ("osc2PhaseOffset", "Ph", 310, 80);
    setReal ("osc2PhaseOffset", -45.5f);
    add ("drive", "Drv", 10, 115)->setEnabled (false);
    ASSERT_TRUE (focusOn (*focused));

    dispatchUntil ([] { return false; }, 50);
    saveSnapshot (window.createComponentSnapshot ({ 0, 0, 420, 150 }, true, 3.0f), "value-chip-states-3x");
}
