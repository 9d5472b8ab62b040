/*
 * Tests the header strip of the editor: its text formatting helpers, its layout at two sizes, its
 * painting checked pixel by pixel, and its binding to processor parameters. HostView records what
 * a host would see of one parameter, so a test can require each edit to be exactly one begin, one
 * value and one end. Changes made off the message thread reach the header's controls only once the
 * message loop runs, so every check that follows a host write waits through dispatchUntil. The
 * tests that drive a real mouse put the header in a desktop Window and feed a Pointer's events
 * through its peer; without a display they are skipped.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/Header.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
// The real-mouse tests need a peer on a display and skip themselves when there is no primary
// display.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// The octave chips and their tooltips write negative steps with this character, not the ASCII
// hyphen, so texts are compared against it.
const juce::String minus = juce::String::charToString (0x2212);

//==============================================================================
// What a host sees of one parameter: gesture brackets and the values in between.
struct HostView final : public juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters in the destructor, so a HostView must not outlive
    // the parameter it watches; events keep the order in which the callbacks arrive.
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    // The callback gives a normalised value; converting it back stores it in the parameter's own
    // units, so a choice reads as its index rather than as a fraction.
    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value");
        values.push_back (parameter.convertFrom0to1 (newValue));
    }

    // Gesture starts and ends are logged as "begin" and "end" in the same list as the values, so a
    // value outside a gesture shows up in the sequence.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
    std::vector<float> values;
};

using Events = std::vector<std::string>;
// One edit as a host sees it: a single begin, exactly one value, then end; a second value change
// or a second gesture makes the vector comparison fail.
const Events oneEdit { "begin", "value", "end" };

// Writes a parameter the way a host's automation does: from a thread of its own.
void setFromHost (juce::RangedAudioParameter& parameter, float value)
{
    // The write runs on a thread of its own and is joined at once, so listeners run on that thread
    // and the call returns only after the write; anything the header does in response is posted,
    // and a test must pump the message loop before it checks.
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); });
    host.join();
}

//==============================================================================
// A header over the processor's parameters, in the editor's look.
struct HeaderFixture : public ::testing::Test
{
    // The look-and-feel is set before anything paints, and 1100 by 64 matches the first case of
    // the layout table.
    HeaderFixture()
    {
        header.setLookAndFeel (&lookAndFeel);
        header.setBounds (0, 0, 1100, 64);
    }

    // The header keeps a pointer to the fixture's look-and-feel, so the pointer is cleared before
    // the members are destroyed.
    ~HeaderFixture() override { header.setLookAndFeel (nullptr); }

    // Dereferences without a check, so it is only called with IDs the processor's tree defines.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    // The parameter's current value in its own units: for octave, the choice index from 0 to 4.
    float valueOf (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Label updates arrive by posted message, so this waits through dispatchUntil with its default
    // timeout and gives false if the text never matches.
    bool labelReads (const juce::String& text)
    {
        return dispatchUntil ([&] { return header.getOctaveLabel().getText() == text; });
    }

    // Members are built in declaration order, so the processor and its apvts exist before the
    // header is built over them.
    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
    Header header { processor.apvts };
};

// The header as the editor shows it: over the page background.
juce::Image render (juce::Component& c, float scale = 1.0f)
{
    // The image size is the component size times the scale, for example 2200 by 128 for the header
    // at 2.0; the background is filled first so anti-aliased edges blend as they do in the editor.
    auto image = blankImage (juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                             juce::roundToInt (static_cast<float> (c.getHeight()) * scale));
    juce::Graphics g (image);
    g.fillAll (theme::background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

// A button's face alone, four times magnified so strokes have fully covered pixels.
template <typename ButtonType>
juce::Image paintFace (ButtonType& button, bool highlighted, bool down)
{
    // Calls paintButton directly with the chosen hover and down flags and no background fill, so
    // only the face is drawn; coordinates are then magnified, and the centre of a 28 by 28 button
    // is pixel (56, 56).
    auto image = blankImage (button.getWidth() * 4, button.getHeight() * 4);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (4.0f));
    button.paintButton (g, highlighted, down);
    return image;
}

// Exact pixel equality over the area only; both images must cover the area, and the first
// differing pixel ends the scan.
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A synthetic left-button event whose event and original component are both c, with one click and
// the same time for the event and its mouse-down; the tests pass it straight to a handler, with no
// peer involved.
juce::MouseEvent pressAt (juce::Component& c, int x, int y)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (static_cast<float> (x), static_cast<float> (y));
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

//==============================================================================
// A top-level window on the (virtual) display, so real mouse events reach the
// header's controls through its peer, as they do in a host.
struct Window : public juce::Component
{
    // addToDesktop gives the window a peer, which Pointer sends events through; the header keeps
    // the 0, 0 position the fixture gave it, so its coordinates equal the window's.
    explicit Window (juce::Component& content)
    {
        setLookAndFeel (&lookAndFeel);
        setBounds (60, 60, 1100, 64);
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }

    // The header belongs to the fixture and outlives this window, so it is detached before the
    // window goes; the window's own look-and-feel is cleared before that member is destroyed.
    ~Window() override
    {
        removeAllChildren();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    LookAndFeel lookAndFeel;
};

// The system's mouse, driven through the window's peer with times we choose.
struct Pointer
{
    // Holds a reference to the window, which must have a peer before any event is sent.
    explicit Pointer (juce::Component& w) : window (w) {}

    // A press and release at one point; moving the clock on afterwards keeps the next click from
    // counting with this one.
    void click (juce::Component& c, juce::Point<float> at)
    {
        press (c, at);
        release (c, at);
        time += 1000; // the next click is no double-click
    }

    // press and moveTo send the same thing: a position with the left button held. The peer treats
    // the first as a press and any later one as a drag.
    void press (juce::Component& c, juce::Point<float> at) { send (c, at, juce::ModifierKeys::leftButtonModifier); }
    void moveTo (juce::Component& c, juce::Point<float> at) { send (c, at, juce::ModifierKeys::leftButtonModifier); }
    // No modifiers means the button is up, which the peer takes as a release.
    void release (juce::Component& c, juce::Point<float> at) { send (c, at, 0); }

    // Each event moves the clock 10 ms on, so events stay strictly ordered and two clicks 10 ms
    // apart can form a double-click. The point is converted from c to window coordinates: (36, 14)
    // on the A/B chip at (533, 18) becomes (569, 32).
    void send (juce::Component& c, juce::Point<float> at, int mods)
    {
        time += 10;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint (&c, at),
                                            juce::ModifierKeys (mods), juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    // The clock starts at the current time, so the timestamps follow on from real time.
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The integer centre of the local bounds, for example (14, 14) for a 28 by 28 chip.
juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

//==============================================================================
// A processor whose tree lacks the header's parameters, except an "octave" of the
// wrong kind.
struct SparseProcessor final : public juce::AudioProcessor
{
    // The tree holds only a float "octave" from 0 to 4 with default 4 and none of the header's
    // other IDs, to show how the header behaves when its parameters are absent or of another kind.
    SparseProcessor()
        : tree (*this, nullptr, "PARAMS",
                { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "octave", 1 }, "octave", 0.0f, 4.0f, 4.0f) })
    {
    }

    // Overrides that AudioProcessor requires; none of them does anything here.
    const juce::String getName() const override { return "sparse"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The only member; the test builds a Header directly over it.
    juce::AudioProcessorValueTreeState tree;
};
} // namespace

//==============================================================================
TEST (HeaderTexts, OctaveGlideAndMasterTexts)
{
    // Index 2 is no shift, so index i reads as a shift of i minus 2.
    const char* const octaves[] = { "OCT \xe2\x88\x92" "2", "OCT \xe2\x88\x92" "1", "OCT 0", "OCT +1", "OCT +2" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (octaveLabelText (i), juce::String::fromUTF8 (octaves[i]));

    // Below one second the time is shown in whole milliseconds: 0.000499 s is 0.499 ms, shown as
    // 0, and 0.0006 s is 0.6 ms, shown as 1. From 1.0 s up it is shown in seconds with two
    // decimals.
    const std::pair<double, const char*> glides[] = {
        { 0.0, "0 ms" },     { 0.000499, "0 ms" },   { 0.0006, "1 ms" },    { 0.001, "1 ms" },
        { 0.25, "250 ms" },  { 0.999, "999 ms" },    { 1.0, "1.00 s" },     { 1.5, "1.50 s" },
        { 2.0, "2.00 s" },
    };
    for (const auto& [seconds, text] : glides)
        EXPECT_EQ (formatGlideTime (seconds), text) << seconds;

    const std::pair<double, const char*> gains[] = {
        // The output still sounds at the bottom of the range: only the engine's
        // silence floor, -90 dB, reads as -inf.
        { -90.0, "\xe2\x88\x92\xe2\x88\x9e dB" }, { -60.0, "-60.0 dB" }, { -59.5, "-59.5 dB" }, { -59.4, "-59.4 dB" },
        { -6.0, "-6.0 dB" },                      { 0.0, "0.0 dB" },                          { 6.0, "6.0 dB" },
    };
    for (const auto& [decibels, text] : gains)
        EXPECT_EQ (formatMasterGain (decibels), juce::String::fromUTF8 (text)) << decibels;
}

// setSize runs the header's layout, so each table row checks the positions produced at that size.
TEST_F (HeaderFixture, EveryElementLandsOnItsPlaceAndTheLayoutFollowsTheSize)
{
    // The expected bounds of every element for one header size, plus the x of each divider.
    struct Layout
    {
        int w, h;
        juce::Rectangle<int> strip, ab, label, down, up, glide, legato, master, settings;
        std::vector<int> dividers;
    };

    // From 64 to 50 px high, 28-high controls move from y 18 to 11, since (50 − 28) / 2 = 11; the
    // 52-high glide knob gives (50 − 52) / 2 = −1 and the 56-high master −3. From 1100 to 1000
    // wide, the right-hand x values drop by 100, for example 670 to 570, while the strip, the A/B
    // chip and the first divider keep their places.
    const Layout layouts[] = {
        { 1100, 64, { 128, 14, 372, 36 }, { 533, 18, 48, 28 }, { 670, 18, 56, 28 }, { 734, 18, 28, 28 },
          { 770, 18, 28, 28 }, { 831, 6, 52, 52 }, { 891, 18, 60, 28 }, { 984, 4, 56, 56 }, { 1056, 18, 28, 28 },
          { 516, 967, 814 } },
        // Narrower and lower: the right-hand groups follow the right edge, and a
        // control taller than the header is centred by a truncating division.
        { 1000, 50, { 128, 7, 372, 36 }, { 533, 11, 48, 28 }, { 570, 11, 56, 28 }, { 634, 11, 28, 28 },
          { 670, 11, 28, 28 }, { 731, -1, 52, 52 }, { 791, 11, 60, 28 }, { 884, -3, 56, 56 }, { 956, 11, 28, 28 },
          { 516, 867, 714 } },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.w);
        header.setSize (l.w, l.h);
        EXPECT_EQ (header.presetStrip.getBounds(), l.strip);
        EXPECT_EQ (header.getABChip().getBounds(), l.ab);
        EXPECT_EQ (header.getOctaveLabel().getBounds(), l.label);
        EXPECT_EQ (header.getOctaveDownChip().getBounds(), l.down);
        EXPECT_EQ (header.getOctaveUpChip().getBounds(), l.up);
        EXPECT_EQ (header.getGlideKnob().getBounds(), l.glide);
        EXPECT_EQ (header.getLegatoButton().getBounds(), l.legato);
        EXPECT_EQ (header.getMasterKnob().getBounds(), l.master);
        EXPECT_EQ (header.getSettingsButton().getBounds(), l.settings);
        // The vector comparison depends on order, so the dividers must come back in the order
        // listed, which is not left to right.
        EXPECT_EQ (header.getDividerPositions(), l.dividers);
    }

    // Every control is a visible child; the strip is the one the owner reaches.
    for (juce::Component* c : { (juce::Component*) &header.presetStrip, (juce::Component*) &header.getABChip(),
                                (juce::Component*) &header.getOctaveLabel(), (juce::Component*) &header.getOctaveDownChip(),
                                (juce::Component*) &header.getOctaveUpChip(), (juce::Component*) &header.getGlideKnob(),
                                (juce::Component*) &header.getLegatoButton(), (juce::Component*) &header.getMasterKnob(),
                                (juce::Component*) &header.getSettingsButton() })
    {
        // Each control must be a visible direct child of the header; a control added to some other
        // parent would fail here.
        EXPECT_EQ (c->getParentComponent(), &header);
        EXPECT_TRUE (c->isVisible());
    }
}

TEST_F (HeaderFixture, PaintsTheBorderMarkTitleAndDividers)
{
    // Rendered at scale 1, so image pixels are header pixels.
    const auto image = render (header);

    // The bottom hairline runs the full width.
    for (const int x : { 0, 550, 1099 })
        EXPECT_TRUE (pixelIs (image, x, 63, theme::hairline));
    // The row above the hairline is still background, so the line is one pixel high.
    EXPECT_TRUE (pixelIs (image, 5, 62, theme::background));

    // A diamond 8 px across centred on (20, 32).
    EXPECT_TRUE (pixelIs (image, 20, 31, theme::textBright));
    // The two centre pixels are solid ink; the points checked next lie just outside the diamond,
    // horizontally, vertically and diagonally.
    EXPECT_TRUE (pixelIs (image, 20, 32, theme::textBright));
    for (const auto& outside : { juce::Point<int> (14, 32), juce::Point<int> (25, 32), juce::Point<int> (20, 26),
                                 juce::Point<int> (20, 37), juce::Point<int> (17, 29) })
        EXPECT_TRUE (pixelIs (image, outside.x, outside.y, theme::background));

    // The title in the brand face, exactly as drawn on its own in its box.
    auto expected = blankImage (1100, 64);
    {
        // The reference draws the title alone in a 78 by 64 box at x 34, with the same colour and
        // brand font.
        juce::Graphics g (expected);
        g.fillAll (theme::background);
        g.setColour (theme::textBright);
        g.setFont (makeFont (fontSpecFor (FontRole::brand)));
        g.drawText ("VESTREL", 34, 0, 78, 64, juce::Justification::centredLeft, true);
    }
    // Checks that the reference really has the bright text, so the comparison below cannot pass by
    // matching two blank backgrounds.
    EXPECT_EQ (hex (strongestInk (expected, { 34, 0, 78, 63 }, theme::background)), hex (theme::textBright));
    // The compared area is a little wider than the title box, so any other drawing near the title
    // would also differ.
    EXPECT_TRUE (sameArea (image, expected, { 30, 0, 96, 63 }));

    // Dividers: one pixel wide, 20 high, centred vertically.
    for (const int x : { 516, 814, 967 })
    {
        // For a divider 20 high in a 64 high header, (64 − 20) / 2 = 22, so rows 22 to 41 are the
        // line, rows 21 and 42 are background, and the columns on either side stay clear.
        SCOPED_TRACE (x);
        EXPECT_TRUE (pixelIs (image, x, 22, theme::hairline));
        EXPECT_TRUE (pixelIs (image, x, 41, theme::hairline));
        EXPECT_TRUE (pixelIs (image, x, 21, theme::background));
        EXPECT_TRUE (pixelIs (image, x, 42, theme::background));
        EXPECT_TRUE (pixelIs (image, x + 1, 30, theme::background));
        EXPECT_TRUE (pixelIs (image, x - 1, 30, theme::background));
    }
}

//==============================================================================
TEST_F (HeaderFixture, StepChipsMoveTheOctaveOneChoiceInOneGestureAndStopAtTheEnds)
{
    // Both chips share one look of focus and cursor; only their texts and direction differ.
    auto& down = header.getOctaveDownChip();
    auto& up = header.getOctaveUpChip();
    EXPECT_EQ (down.getButtonText(), minus + "1");
    EXPECT_EQ (up.getButtonText(), "+1");
    EXPECT_EQ (down.getTitle(), "Octave down");
    EXPECT_EQ (up.getTitle(), "Octave up");
    EXPECT_EQ (down.getTooltip(), "Octave " + minus + "1");
    EXPECT_EQ (up.getTooltip(), "Octave +1");
    EXPECT_EQ (down.getHelpText(), "Lower the oscillator octave by one step.");
    EXPECT_EQ (up.getHelpText(), "Raise the oscillator octave by one step.");
    for (auto* chip : { &down, &up })
    {
        EXPECT_TRUE (chip->getWantsKeyboardFocus());
        EXPECT_TRUE (chip->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    // The processor's default octave is index 2, no shift.
    EXPECT_EQ (header.getOctaveLabel().getText(), "OCT 0");
    // Built after the default is read, so only the clicks below are recorded.
    HostView host (parameter ("octave"));

    // One click and what must follow it: the choice afterwards, its label and whether the host
    // hears anything.
    struct Step
    {
        Header::StepChip* chip;
        float index;       // the choice afterwards
        const char* label; // as UTF-8
        bool changes;
    };

    // Two steps up reach the top, a third does nothing; then steps down run through every choice
    // to the bottom, where a further step is again silent.
    const Step steps[] = {
        { &up, 3.0f, "OCT +1", true },
        { &up, 4.0f, "OCT +2", true },
        { &up, 4.0f, "OCT +2", false }, // the top: nothing reaches the host
        { &down, 3.0f, "OCT +1", true },
        { &down, 2.0f, "OCT 0", true },
        { &down, 1.0f, "OCT \xe2\x88\x92" "1", true },
        { &down, 0.0f, "OCT \xe2\x88\x92" "2", true },
        { &down, 0.0f, "OCT \xe2\x88\x92" "2", false }, // the bottom
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        host.events.clear();
        // triggerClick goes through the button's own click path, the one keyboard activation uses.
        s.chip->triggerClick();
        // Waits for the gesture's end; when nothing should change, no end will come, so the wait
        // is cut to 100 ms and its result is ignored, leaving the checks below to decide.
        dispatchUntil ([&] { return ! host.events.empty() && host.events.back() == "end"; }, s.changes ? 2000 : 100);

        // An empty list is required at either end, so a step past the limit must not even open a
        // gesture.
        EXPECT_EQ (host.events, s.changes ? oneEdit : Events {});
        EXPECT_EQ (valueOf ("octave"), s.index);
        EXPECT_TRUE (labelReads (juce::String::fromUTF8 (s.label)));
    }
}

TEST_F (HeaderFixture, TheOctaveLabelFollowsAutomationAndPresetLoadsWithoutAClick)
{
    // The label's alignment, colour and font are checked against the theme and the label font
    // role.
    auto& label = header.getOctaveLabel();
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), theme::text);
    EXPECT_EQ (describeFont (label.getFont()), describeFont (makeFont (fontSpecFor (FontRole::label))));

    // Host automation arrives on a thread of its own; the label changes on the message thread.
    setFromHost (parameter ("octave"), 4.0f);
    // The write came from another thread, so the label changes only after the posted update runs.
    EXPECT_TRUE (labelReads ("OCT +2"));

    // A preset load replaces the value through the processor's state.
    auto state = processor.copyStateXml();
    ASSERT_NE (state, nullptr);
    auto* octave = state->getChildByAttribute ("id", "octave");
    ASSERT_NE (octave, nullptr);
    octave->setAttribute ("value", 0);
    processor.loadStateXml (*state);
    // Index 0 reads as a shift of −2.
    EXPECT_TRUE (labelReads (juce::String::fromUTF8 ("OCT \xe2\x88\x92" "2")));

    // A burst of automation ends on its last value.
    std::thread host ([this]
    {
        // 200 writes cycle through indexes 0 to 4 and a final write sets 3; however the posted
        // updates are merged or ordered, the label must end on that last value, a shift of +1.
        for (int i = 0; i < 200; ++i)
            parameter ("octave").setValueNotifyingHost (parameter ("octave").convertTo0to1 (static_cast<float> (i % 5)));
        parameter ("octave").setValueNotifyingHost (parameter ("octave").convertTo0to1 (3.0f));
    });
    // Joined before checking, so every write has happened and only the message loop is left to
    // deliver them.
    host.join();
    EXPECT_TRUE (labelReads ("OCT +1"));
}

TEST (HeaderLifetime, AnUpdatePostedForAHeaderThatIsGoneDoesNothing)
{
    VestrelAudioProcessor processor;
    auto header = std::make_unique<Header> (processor.apvts);
    // The write on another thread posts a label update, and the header is destroyed before that
    // message is delivered.
    setFromHost (*processor.apvts.getParameter ("octave"), 3.0f); // posts the label update
    header.reset();
    // Pumps the loop for 50 ms, so the update posted for the destroyed header is delivered now;
    // the test expects nothing to happen.
    dispatchUntil ([] { return false; }, 50);

    // A header made afterwards starts from the value and follows the next change.
    Header next (processor.apvts);
    // A new header reads the current value when it is built, here index 3, without waiting for a
    // message.
    EXPECT_EQ (next.getOctaveLabel().getText(), "OCT +1");
    setFromHost (*processor.apvts.getParameter ("octave"), 1.0f);
    // The second header must also have its own link to the parameter, so a later host write
    // reaches its label.
    EXPECT_TRUE (dispatchUntil ([&] { return next.getOctaveLabel().getText() == juce::String::fromUTF8 ("OCT \xe2\x88\x92" "1"); }));
}

//==============================================================================
TEST_F (HeaderFixture, GlideAndMasterKnobsAreBoundAndDrawOnlyTheirDials)
{
    // One bound knob: its size class, texts and a value the host writes, in parameter units.
    struct Case
    {
        widgets::KnobWidget* knob;
        const char* id;
        int sizeClass;
        const char* label;
        const char* tooltip;
        float hostValue;
    };

    // Glide is the compact size and master the standard one; neither is bipolar or modulatable.
    const Case cases[] = {
        { &header.getGlideKnob(), "glideTime", widgets::KnobWidget::compact, "GLIDE", "portamento time \xc2\xb7 0 = off", 0.35f },
        { &header.getMasterKnob(), "outputGain", widgets::KnobWidget::standard, "MASTER", "master output gain", -20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = *c.knob;
        EXPECT_EQ (knob.getSizeClass(), c.sizeClass);
        EXPECT_FALSE (knob.isBipolar());
        EXPECT_FALSE (knob.isModulated());
        EXPECT_FALSE (knob.isModulatable());
        EXPECT_EQ (knob.getLabel(), c.label);
        EXPECT_EQ (knob.getTitle(), c.label);
        EXPECT_EQ (knob.getTooltip(), juce::String::fromUTF8 (c.tooltip));
        EXPECT_EQ (knob.getHelpText(), juce::String::fromUTF8 (c.tooltip));

        // Bound: the knob shows the parameter's default and range.
        auto& p = parameter (c.id);
        // Bound means the knob's range equals the parameter's normalisable range and its value
        // starts at the default, converted into parameter units.
        EXPECT_EQ (knob.getMinimum(), p.getNormalisableRange().start);
        EXPECT_EQ (knob.getMaximum(), p.getNormalisableRange().end);
        EXPECT_NEAR (knob.getValue(), p.convertFrom0to1 (p.getDefaultValue()), 1.0e-6);

        // An arrow key is one edit the host sees.
        HostView host (p);
        // keyPressed returns true when the knob handled the key; the host must see it as one full
        // edit that raises the value.
        const auto before = valueOf (c.id);
        EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        EXPECT_EQ (host.events, oneEdit);
        EXPECT_GT (valueOf (c.id), before);

        // The host moves the parameter; the knob follows.
        setFromHost (p, c.hostValue);
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (knob.getValue() - c.hostValue) < 1.0e-4; }));
    }

    // With the label flag off nothing is drawn outside the dial: no caption, no value text.
    header.getGlideKnob().setSize (52, 85);
    // The knob is 52 wide and 85 high; the dial fills the top 52 by 52, and rows 53 to 84 are
    // where a caption and value text would be drawn.
    auto image = blankImage (52, 85);
    {
        juce::Graphics g (image);
        header.getGlideKnob().paint (g);
    }
    // No pixel with ink may fall in the lower band, while the dial above must have some.
    EXPECT_EQ (inkedPixels (image.getClippedImage ({ 0, 53, 52, 32 })), 0);
    EXPECT_GT (inkedPixels (image.getClippedImage ({ 0, 0, 52, 52 })), 0);
}

TEST_F (HeaderFixture, LegatoButtonTogglesItsParameterInOneGestureAndFollowsTheHost)
{
    // The button's texts come first, then legato starts off.
    auto& legato = header.getLegatoButton();
    EXPECT_EQ (legato.getButtonText(), "LEGATO");
    EXPECT_EQ (legato.getTooltip(),
               juce::String::fromUTF8 ("legato \xe2\x80\x94 retrigger envelopes only on note transitions, not on every note."));
    EXPECT_EQ (legato.getHelpText(), "Toggle legato envelope retriggering.");
    EXPECT_FALSE (legato.getToggleState());

    HostView host (parameter ("legato"));
    legato.triggerClick();
    // The click's effects may arrive by message, so the test waits until all three events are
    // logged.
    ASSERT_TRUE (dispatchUntil ([&] { return host.events.size() == 3; }));
    EXPECT_EQ (host.events, oneEdit);
    // A toggle's on state is 1.0 in parameter units.
    EXPECT_EQ (valueOf ("legato"), 1.0f);
    EXPECT_TRUE (legato.getToggleState());

    setFromHost (parameter ("legato"), 0.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return ! legato.getToggleState(); }));

    // A header opened while legato is on shows it at once.
    setFromHost (parameter ("legato"), 1.0f);
    // Built while legato is on, the new header's button shows it without any message being
    // dispatched.
    Header another (processor.apvts);
    EXPECT_TRUE (another.getLegatoButton().getToggleState());
}

TEST (HeaderParameters, ATreeWithoutTheHeadersParametersLeavesTheControlsUnbound)
{
    // A Header built over a tree that has none of its knob or legato IDs, and an octave of another
    // kind.
    SparseProcessor sparse;
    Header header (sparse.tree);
    header.setSize (1100, 64);

    // "octave" of the wrong kind reads as no shift and is never stepped.
    EXPECT_EQ (header.getOctaveLabel().getText(), "OCT 0");
    // The float octave is watched so the test can show that the header never writes to it.
    auto& octave = *sparse.tree.getParameter ("octave");
    HostView host (octave);
    // stepOctave is called directly in both directions; neither may reach the float parameter.
    header.stepOctave (-1);
    header.stepOctave (+1);
    EXPECT_TRUE (host.events.empty());

    // Unbound knobs and button keep their own defaults and take edits harmlessly.
    EXPECT_EQ (header.getMasterKnob().getMaximum(), 10.0);
    EXPECT_TRUE (header.getGlideKnob().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    header.getLegatoButton().triggerClick();
    // Pumps the loop so any posted work from the key and the click runs before the check.
    dispatchUntil ([] { return false; }, 50);
    EXPECT_TRUE (host.events.empty());
}

//==============================================================================
TEST_F (HeaderFixture, StripAndSettingsButtonsReachTheOwnersCallbacks)
{
    std::vector<std::string> fired;
    // The strip's first three children are the previous, next and browse buttons; the dynamic_cast
    // gives null if a child is not a Button.
    auto button = [&] (int child) { return dynamic_cast<juce::Button*> (header.presetStrip.getChildComponent (child)); };

    // Nothing set: clicks are harmless.
    for (int child = 0; child < 3; ++child)
        button (child)->triggerClick();
    // With no callbacks set, these clicks and the settings click must do nothing, not even after
    // the loop runs.
    header.getSettingsButton().triggerClick();
    dispatchUntil ([] { return false; }, 50);

    header.onPreviousPreset = [&] { fired.push_back ("previous"); };
    header.onNextPreset = [&] { fired.push_back ("next"); };
    header.onBrowse = [&] { fired.push_back ("browse"); };
    header.onOpenSettings = [&] { fired.push_back ("settings"); };

    const std::pair<juce::Button*, const char*> clicks[] = {
        { button (0), "previous" }, { button (1), "next" }, { button (2), "browse" }, { &header.getSettingsButton(), "settings" },
    };

    for (const auto& [b, name] : clicks)
    {
        SCOPED_TRACE (name);
        fired.clear();
        b->triggerClick();
        // Waits for the first callback, then 20 ms more, so a second or wrong callback would show
        // up in the comparison.
        ASSERT_TRUE (dispatchUntil ([&] { return ! fired.empty(); }));
        dispatchUntil ([] { return false; }, 20);
        EXPECT_EQ (fired, std::vector<std::string> { name });
    }

    auto& gear = header.getSettingsButton();
    EXPECT_EQ (gear.getName(), "settings");
    EXPECT_EQ (gear.getTitle(), "Settings");
    EXPECT_EQ (gear.getTooltip(), "Settings");
    EXPECT_TRUE (gear.getWantsKeyboardFocus());
    EXPECT_TRUE (gear.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The name and counter go to the strip, which draws them.
    const auto before = render (header.presetStrip);
    // The name and counter are passed straight to the strip; the rendered text column must match a
    // strip given the same values directly, and must differ from the render made before.
    header.setPresetName ("bass round *");
    header.setPresetCounter (12, 64);
    EXPECT_EQ (header.presetStrip.getPresetName(), "bass round *");
    widgets::PresetNavStrip reference;
    reference.setPresetName ("bass round *");
    reference.setPresetCounter (12, 64);
    // Only this column is compared, from x 36, 204 wide and 36 high, where the name and counter
    // are drawn.
    const juce::Rectangle<int> textColumn { 36, 0, 204, 36 };
    EXPECT_TRUE (sameArea (render (header.presetStrip), render (reference), textColumn));
    EXPECT_FALSE (sameArea (render (header.presetStrip), before, textColumn));
}

//==============================================================================
TEST (HeaderABChip, PressesPickTheHalfAndKeysFlipOrSelect)
{
    // A chip made on its own already has its 48 by 28 size, and slot A is selected.
    Header::ABChip chip;
    EXPECT_EQ (chip.getWidth(), 48);
    EXPECT_EQ (chip.getHeight(), 28);
    EXPECT_EQ (chip.getTitle(), "A/B compare");
    EXPECT_EQ (chip.getHelpText(), "Switch between the A and B comparison slots.");
    EXPECT_TRUE (chip.getWantsKeyboardFocus());
    EXPECT_TRUE (chip.isSlotASelected());

    struct Press
    {
        int x;
        bool selectsA;
    };
    // The halves meet at x 24: a press at 23 or less selects A, and 24 or more selects B. A press
    // picks the half under it rather than toggling, so pressing 24 after 40 keeps B.
    for (const auto& p : { Press { 40, false }, Press { 24, false }, Press { 23, true }, Press { 0, true }, Press { 30, false } })
    {
        chip.mouseDown (pressAt (chip, p.x, 14));
        chip.mouseUp (pressAt (chip, p.x, 14));
        EXPECT_EQ (chip.isSlotASelected(), p.selectsA) << p.x;
    }

    struct Key
    {
        int code;
        bool consumed, selectsA;
    };
    // Return and space flip the slot; right selects B and left selects A, so a second left keeps
    // A; 'b' and up are not consumed and change nothing.
    const Key keys[] = {
        { juce::KeyPress::returnKey, true, true },  { juce::KeyPress::spaceKey, true, false },
        { juce::KeyPress::rightKey, true, false },  { juce::KeyPress::leftKey, true, true },
        { juce::KeyPress::leftKey, true, true },    { 'b', false, true },
        { juce::KeyPress::upKey, false, true },     { juce::KeyPress::returnKey, true, false },
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ (chip.keyPressed (juce::KeyPress (k.code)), k.consumed) << k.code;
        EXPECT_EQ (chip.isSlotASelected(), k.selectsA) << k.code;
    }
}

TEST (HeaderABChip, TheSelectedHalfIsLitAndTheOtherPlain)
{
    Header::ABChip chip;
    // Each half's letter area, clear of the card's rounded corners and outline.
    const auto leftLetter = juce::Rectangle<int> (8, 8, 80, 96);
    const auto rightLetter = juce::Rectangle<int> (104, 8, 80, 96);

    for (const bool a : { true, false })
    {
        SCOPED_TRACE (a ? "A" : "B");
        chip.setSlotA (a);
        // The snapshot is taken at scale 4, so (20, 56) lies in the left half and (172, 56) in the
        // right, both at the vertical middle.
        const auto image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 4.0f);

        // The active half is the deep accent with a pale letter; the other is the plain card with plain text.
        EXPECT_TRUE (pixelIs (image, a ? 20 : 172, 56, theme::accentDeep));
        EXPECT_TRUE (pixelIs (image, a ? 172 : 20, 56, theme::surface));
        // Ink is measured against each half's own fill: pale on the deep accent for the selected
        // letter, and plain text on the card for the other.
        EXPECT_EQ (hex (strongestInk (image, a ? leftLetter : rightLetter, theme::accentDeep)), hex (theme::accentPale));
        EXPECT_EQ (hex (strongestInk (image, a ? rightLetter : leftLetter, theme::surface)),
                   hex (theme::text));

        // The divider down the middle, 4 px clear of the top and bottom.
        EXPECT_TRUE (pixelIs (image, 96, 20, theme::hairline));
        EXPECT_TRUE (pixelIs (image, 96, 92, theme::hairline));
        // Above and below the divider the pixel shows the right half's fill, which is the card
        // while A is selected and the accent while B is.
        EXPECT_TRUE (pixelIs (image, 96, 12, a ? theme::surface : theme::accentDeep));
        EXPECT_TRUE (pixelIs (image, 96, 100, a ? theme::surface : theme::accentDeep));
    }

    // Hovered and pressed washes come from the chip's own mouse state.
    chip.mouseEnter (pressAt (chip, 10, 10));
    auto image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 4.0f);
    EXPECT_TRUE (pixelIs (image, 20, 56, composite (theme::surface, { theme::hoverWash })));
    chip.mouseDown (pressAt (chip, 40, 10));
    image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 4.0f);
    EXPECT_TRUE (pixelIs (image, 20, 56, composite (theme::surface, { theme::hoverWash, theme::shadow })));
    chip.mouseExit (pressAt (chip, 60, 10));
    image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 4.0f);
    EXPECT_TRUE (pixelIs (image, 20, 56, theme::surface));
}

TEST (HeaderButtons, StepChipAndGearColoursFollowHoverAndEnablement)
{
    struct Case
    {
        bool highlighted, enabled;
        juce::Colour glyph, card;
    };

    // A hovered face brightens the glyph and washes the card; a disabled face mutes the glyph and
    // shades the card with the strong shadow.
    const Case cases[] = {
        { false, true, theme::text, theme::surface },
        { true, true, theme::textBright, composite (theme::surface, { theme::hoverWash }) },
        { false, false, theme::textMuted, composite (theme::surface, { theme::shadowStrong }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlighted ? "hovered" : "idle") + (c.enabled ? "" : " disabled"));

        // A fresh chip for each case, so nothing left from the case before can change the face.
        Header::StepChip chip ("+1");
        chip.setEnabled (c.enabled);
        const auto chipFace = paintFace (chip, c.highlighted, false);
        // (12, 56) is card near the face's left edge, and the ink inside the middle 64 px square
        // is the glyph.
        EXPECT_TRUE (pixelIs (chipFace, 12, 56, c.card));
        EXPECT_EQ (hex (strongestInk (chipFace, { 24, 24, 64, 64 }, c.card)), hex (c.glyph));

        // The gear: ring at radius 5, hub, and teeth from 8 to 10.4 px out; card between them.
        Header::SettingsButton gear;
        gear.setEnabled (c.enabled);
        const auto gearFace = paintFace (gear, c.highlighted, false);
        // At 4x a ring of radius 5 lies 20 px from the centre (56, 56), and the teeth run from 32
        // to 41.6 px. At 45 degrees 26√2 ≈ 36.8, which falls inside a tooth; (34, 14) is also
        // about 36.8 out but at about 22 degrees, between two teeth.
        EXPECT_TRUE (pixelIs (gearFace, 56 + 20, 56, c.glyph));      // ring, right
        EXPECT_TRUE (pixelIs (gearFace, 56, 56 - 20, c.glyph));      // ring, top
        EXPECT_TRUE (pixelIs (gearFace, 56, 56, c.glyph));           // hub
        EXPECT_TRUE (pixelIs (gearFace, 56 + 37, 56, c.glyph));      // tooth at 0 degrees
        EXPECT_TRUE (pixelIs (gearFace, 56 + 26, 56 + 26, c.glyph)); // tooth at 45 degrees
        EXPECT_TRUE (pixelIs (gearFace, 56 + 10, 56, c.card));       // between hub and ring
        EXPECT_TRUE (pixelIs (gearFace, 56 + 34, 56 + 14, c.card));  // between two teeth
        // (12, 80) lies about 50 px from the centre, beyond the 41.6 px reach of the teeth.
        EXPECT_TRUE (pixelIs (gearFace, 12, 80, c.card));            // beyond the teeth
    }
}

//==============================================================================
TEST_F (HeaderFixture, RealMouseEditsEveryControlOfTheHeader)
{
    // The peer needs a real (or virtual) display.
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The callbacks below record only next and settings, the two reached by the mouse at the end.
    Window window (header);
    Pointer mouse (window);
    std::vector<std::string> fired;
    header.onNextPreset = [&] { fired.push_back ("next"); };
    header.onOpenSettings = [&] { fired.push_back ("settings"); };

    // MASTER: 25 px upwards is a tenth of the range, in one gesture.
    {
        auto& master = header.getMasterKnob();
        HostView host (parameter ("outputGain"));
        // The start is measured as a proportion of the slider's length, so the check does not
        // depend on the parameter's units.
        const auto start = master.valueToProportionOfLength (master.getValue());
        // The press is at the centre of the 56 by 56 knob; two moves, 10 px and then 15 px more,
        // make one drag of several value changes that must still open just one gesture.
        mouse.press (master, { 28, 28 });
        mouse.moveTo (master, { 28, 18 });
        mouse.moveTo (master, { 28, 3 });
        mouse.release (master, { 28, 3 });
        // The final value is read from the parameter, not the knob, to show the drag reached the
        // host.
        EXPECT_NEAR (master.valueToProportionOfLength (valueOf ("outputGain")), start + 0.1, 1.0e-6);
        EXPECT_EQ (host.events.front(), "begin");
        EXPECT_EQ (host.events.back(), "end");
        EXPECT_EQ (std::count (host.events.begin(), host.events.end(), "begin"), 1);
    }

    // GLIDE, LEGATO and the octave step: one edit each.
    for (const auto& [control, id] : { std::pair<juce::Component*, const char*> { &header.getGlideKnob(), "glideTime" },
                                       std::pair<juce::Component*, const char*> { &header.getLegatoButton(), "legato" },
                                       std::pair<juce::Component*, const char*> { &header.getOctaveUpChip(), "octave" } })
    {
        SCOPED_TRACE (id);
        HostView host (parameter (id));
        const auto before = valueOf (id);

        // Glide is dragged 16 px up from the centre of its 52 by 52 dial; the button and the chip
        // are clicked at their centres.
        if (control == &header.getGlideKnob())
        {
            mouse.press (*control, { 26, 26 });
            mouse.moveTo (*control, { 26, 10 });
            mouse.release (*control, { 26, 10 });
        }
        else
        {
            mouse.click (*control, centreOf (*control));
        }

        // Each control must raise its parameter, in one gesture that has ended by the time the
        // events are read.
        EXPECT_GT (valueOf (id), before);
        EXPECT_EQ (std::count (host.events.begin(), host.events.end(), "begin"), 1);
        EXPECT_EQ (host.events.back(), "end");
    }
    // The octave-up click moved index 2 to 3.
    EXPECT_TRUE (labelReads ("OCT +1"));

    // The A/B chip takes the focus and the half that was clicked.
    auto& ab = header.getABChip();
    // x 36 lies in the right half, so B is selected; the click also brings keyboard focus.
    mouse.click (ab, { 36, 14 });
    EXPECT_FALSE (ab.isSlotASelected());
    EXPECT_TRUE (dispatchUntil ([&] { return ab.hasKeyboardFocus (false); }));
    // The header sits at 0, 0 in the window, so the chip's bounds in the header are its area in
    // the window; row 1 of the 4x snapshot is its top edge, where focus draws the bright accent.
    const auto focused = window.createComponentSnapshot (ab.getBounds(), true, 4.0f);
    EXPECT_TRUE (pixelIs (focused, 96, 1, theme::accentBright));
    // x 8 lies in the left half, so A is selected again.
    mouse.click (ab, { 8, 14 });
    EXPECT_TRUE (ab.isSlotASelected());

    // The strip's next arrow and the gear reach the owner.
    auto* next = header.presetStrip.getChildComponent (1);
    // Child 1 of the strip is its next button.
    mouse.click (*next, centreOf (*next));
    mouse.click (header.getSettingsButton(), { 14, 14 });
    // Both callbacks must have fired once each, in the order the clicks were made.
    EXPECT_EQ (fired, (std::vector<std::string> { "next", "settings" }));
}

//==============================================================================
// What the window shows besides the header itself: the knobs' value read-out,
// named by its text, while one shows.
juce::Component* readoutIn (juce::Component& window, juce::Component& header)
{
    // Returns the first visible child of the window other than the header, or nullptr. This relies
    // on the read-out being placed on the top-level window rather than in the header.
    for (auto* child : window.getChildren())
        if (child != &header && child->isVisible())
            return child;

    return nullptr;
}

TEST_F (HeaderFixture, TheKnobsShowTheirValueWhileHoveredDraggedOrFocused)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window (header);
    window.setSize (1100, 100); // room under the header, as the page leaves it
    Pointer mouse (window);
    // Records every child's bounds, so the end of the test can show the read-out never moved the
    // header's layout.
    const auto layout = [&]
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* child : header.getChildren())
            bounds.push_back (child->getBounds());
        return bounds;
    };
    const auto layoutBefore = layout();

    struct Case
    {
        widgets::KnobWidget& knob;
        const char* id;
        std::function<juce::String (double)> format;
        juce::Component& neighbour; // what Tab (or shift-Tab) leaves for the knob
        juce::KeyPress tab;
    };

    // Tab and shift-tab as key presses the window's peer can handle.
    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // The header's focus order runs by height first: MASTER, then GLIDE, then the rest.
    for (const auto& c : { Case { header.getGlideKnob(), "glideTime", formatGlideTime, header.getMasterKnob(), tab },
                           Case { header.getMasterKnob(), "outputGain", formatMasterGain, header.getGlideKnob(), backTab } })
    {
        SCOPED_TRACE (c.id);
        const auto away = juce::Point<float> (300.0f, 90.0f); // over the page below the header
        // The knob's bounds in window coordinates, where the read-out's position is measured.
        const auto knobOnWindow = window.getLocalArea (&c.knob, c.knob.getLocalBounds());
        // Passes only when a read-out shows the given text, its top is between the knob's bottom
        // and 4 px below it, and its centre is within 1 px of the knob's centre.
        const auto shows = [&] (const juce::String& text) -> ::testing::AssertionResult
        {
            auto* readout = readoutIn (window, header);
            if (readout == nullptr)
                return ::testing::AssertionFailure() << "no read-out shows";
            if (readout->getName() != text)
                return ::testing::AssertionFailure() << "the read-out says \"" << readout->getName() << "\"";
            // Just under the knob, centred on it.
            if (readout->getY() < knobOnWindow.getBottom() || readout->getY() > knobOnWindow.getBottom() + 4
                || std::abs (readout->getBounds().getCentreX() - knobOnWindow.getCentreX()) > 1)
                return ::testing::AssertionFailure() << "the read-out is at " << readout->getBounds().toString()
                                                     << ", the knob at " << knobOnWindow.toString();
            return ::testing::AssertionSuccess();
        };

        // With no button held this is a plain move over the page, which must leave no read-out
        // showing.
        mouse.send (window, away, 0);
        EXPECT_EQ (readoutIn (window, header), nullptr);

        // Hovered.
        mouse.send (c.knob, centreOf (c.knob), 0);
        // The expected text is the formatter applied to the parameter's current value, so it must
        // match whatever the value is.
        EXPECT_TRUE (shows (c.format (valueOf (c.id))));
        // Saved for visual inspection only; nothing compares it.
        saveSnapshot (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f),
                      juce::String ("header-readout-") + c.id);
        mouse.send (window, away, 0);
        EXPECT_EQ (readoutIn (window, header), nullptr);

        // Dragged, also once the mouse has left the knob: it follows the value.
        mouse.press (c.knob, centreOf (c.knob));
        // A 40 px drag upward may carry the pointer off the knob, and the read-out must still show
        // the new value while the button is held.
        mouse.moveTo (c.knob, centreOf (c.knob) - juce::Point<float> (0.0f, 40.0f));
        EXPECT_TRUE (shows (c.format (valueOf (c.id))));
        mouse.release (c.knob, centreOf (c.knob) - juce::Point<float> (0.0f, 40.0f));
        // The release and the move away end the hover and the drag before the focus cases.
        mouse.send (window, away, 0);

        // The focus the press left, or one handed over (as a host's window does when
        // it opens), shows nothing by itself; the keyboard in use does: a key that
        // steps the knob, or Tab bringing the focus to it.
        ASSERT_TRUE (dispatchUntil ([&] { c.knob.grabKeyboardFocus(); return c.knob.hasKeyboardFocus (false); }));
        // Focus gained by grabKeyboardFocus alone must not show the read-out.
        EXPECT_EQ (readoutIn (window, header), nullptr);
        // An arrow key shows it at once, and moving focus to the A/B chip hides it once the loop
        // runs.
        EXPECT_TRUE (c.knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        EXPECT_TRUE (shows (c.format (valueOf (c.id))));
        header.getABChip().grabKeyboardFocus();
        EXPECT_TRUE (dispatchUntil ([&] { return readoutIn (window, header) == nullptr; }));

        // The grab and the Tab are repeated until focus lands, since focus may only move once the
        // loop runs. MASTER comes before GLIDE, so GLIDE is reached from MASTER with Tab, and
        // MASTER from GLIDE with shift-tab.
        ASSERT_TRUE (dispatchUntil ([&]
                                    {
                                        c.neighbour.grabKeyboardFocus();
                                        window.getPeer()->handleKeyPress (c.tab);
                                        return c.knob.hasKeyboardFocus (false);
                                    }));
        EXPECT_TRUE (shows (c.format (valueOf (c.id))));
        header.getABChip().grabKeyboardFocus();
        EXPECT_TRUE (dispatchUntil ([&] { return readoutIn (window, header) == nullptr; }));
    }

    // The header's own layout is as it was.
    EXPECT_EQ (layout(), layoutBefore);
}

TEST_F (HeaderFixture, PressingAKnobWithoutMovingItTellsTheHostNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The press test needs a real peer, so that the knob's own drag handling runs.
    Window window (header);
    Pointer mouse (window);
    auto& glide = header.getGlideKnob();
    HostView host (parameter ("glideTime"));

    // A click, and a double-click on a knob already at its default.
    mouse.click (glide, centreOf (glide));
    // After the click the clock was moved 1000 ms on; these two press and release pairs come 10 ms
    // apart, so the knob sees them as a double-click.
    mouse.press (glide, centreOf (glide));
    mouse.release (glide, centreOf (glide));
    mouse.press (glide, centreOf (glide));
    mouse.release (glide, centreOf (glide));
    // The knob was already at its default, so neither the clicks nor the double-click may open a
    // gesture.
    EXPECT_TRUE (host.events.empty());
}

TEST_F (HeaderFixture, Snapshot)
{
    struct Board : public juce::Component
    {
        // Fills the board with the page background, so the snapshots show the header as the editor
        // does.
        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    };

    // Row 1: as a new editor shows it. Row 2: edited, B selected, hovered and focused parts.
    VestrelAudioProcessor edited;
    // A second processor gives the second row its own parameters, which are edited without
    // touching the first.
    Header second (edited.apvts);
    // Set by hand, since only the fixture's header gets the look-and-feel from the constructor.
    second.setLookAndFeel (&lookAndFeel);

    // Two rows of 72 px: the fixture's header at y 4 and the second at y 76, both 64 high.
    Board board;
    board.setSize (1100, 2 * 72);
    board.addAndMakeVisible (header);
    board.addAndMakeVisible (second);
    header.setBounds (0, 4, 1100, 64);
    second.setBounds (0, 76, 1100, 64);

    // Counter and name are set for each row before it is drawn.
    header.setPresetCounter (1, 64);
    header.setPresetName ("init clean");
    second.setPresetCounter (23, 64);
    second.setPresetName ("glass pluck *");

    // Writes on this thread, so the controls' own updates may still be posted; the wait below
    // covers them.
    auto set = [&edited] (const char* id, float v)
    {
        auto& p = *edited.apvts.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    };
    // Octave index 0 makes the label read a shift of −2; legato on, and glide and master given
    // values in their own units.
    set ("octave", 0.0f);
    set ("legato", 1.0f);
    set ("glideTime", 0.4f);
    set ("outputGain", 3.0f);
    // B is selected, the A/B chip is hovered, and the octave-up chip and gear are set to the over
    // state, so the second row shows these looks.
    second.getABChip().setSlotA (false);
    second.getABChip().mouseEnter (pressAt (second.getABChip(), 30, 10));
    second.getOctaveUpChip().setState (juce::Button::buttonOver);
    second.getSettingsButton().setState (juce::Button::buttonOver);
    // Waits for the posted updates of legato and octave, so the snapshot shows the edited values.
    ASSERT_TRUE (dispatchUntil ([&] { return second.getLegatoButton().getToggleState()
                                             && second.getOctaveLabel().getText() != "OCT 0"; }));

    // Taken at scale 1, so the pixel checks below use board coordinates; the larger snapshots are
    // only saved.
    const auto image = board.createComponentSnapshot (board.getLocalBounds());
    saveSnapshot (image, "header");
    saveSnapshot (board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f), "header-2x");
    saveSnapshot (board.createComponentSnapshot ({ 0, 0, 600, 144 }, true, 3.0f), "header-left-3x");
    saveSnapshot (board.createComponentSnapshot ({ 640, 0, 460, 144 }, true, 3.0f), "header-right-3x");

    // The edited row's LEGATO wears the selected card; the first row's does not.
    EXPECT_TRUE (pixelIs (image, 891 + 30, 76 + 18 + 24, theme::surface.brighter (0.08f).overlaidWith (theme::accentGlow)));
    // LEGATO sits at x 891, y 18 in the header, so in the second row (76 down) (4, 1) inside its
    // card is the deep accent outline; the first row's button, 4 down, shows the plain card.
    EXPECT_TRUE (pixelIs (image, 891 + 4, 76 + 18 + 1, theme::accentDeep));
    EXPECT_TRUE (pixelIs (image, 891 + 30, 4 + 18 + 24, theme::surface));

    // The headers are detached from the board before it is destroyed, and the second header's
    // look-and-feel is cleared before the fixture's is.
    board.removeAllChildren();
    second.setLookAndFeel (nullptr);
}
