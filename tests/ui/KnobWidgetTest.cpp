/*
 * Checks a rotary knob widget: its size classes, how it paints its dial, arcs, modulation ring,
 * halo and caption, and how mouse, wheel, key, menu and drag-and-drop input changes either its
 * parameter value or a modulation slot's amount. The helpers work the dial geometry out
 * independently from the published diameters. Stage renders the knob over the panel colour at a
 * magnification, so colours can be sampled at exact pixels. Synthetic events either go straight to
 * the knob's handlers or pass through a real window peer. HostView records what a host would see,
 * BoundKnob ties a knob to a real processor parameter, and routeToMatrix wires it into the
 * processor's modulation matrix, so many checks read processor state rather than widget state.
 * Tests that need a desktop, clipboard or focus skip when there is no primary display.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/SourceChip.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// All rotary angles below are written as multiples of this, as the slider's own rotary parameters
// are.
constexpr float pi = juce::MathConstants<float>::pi;

// A null primary display means a headless run; the tests that need peers, focus or the clipboard
// use this to skip instead of failing.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

//==============================================================================
// What a host sees of one parameter: gesture brackets and the values in between.
struct HostView final : public juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters in the destructor, so a HostView must not outlive
    // its parameter, and every notification in between is logged in order.
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    // The listener gets the normalised value; converting it back to real units lets tests compare
    // host values directly, e.g. −6 dB rather than a 0..1 proportion.
    void parameterValueChanged (int, float newValue) override
    {
        // "value" entries interleave with "begin"/"end" in arrival order, which is what
        // editsRecorded relies on to check nesting.
        events.push_back ("value");
        values.push_back (parameter.convertFrom0to1 (newValue));
    }

    // Begin and end share the log with values, so one vector holds the full bracket sequence a
    // host would observe.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    // Gestures that carried at least one value; every value must sit inside one.
    int editsRecorded() const
    {
        int edits = 0, depth = 0;
        bool wrote = false;

        for (const auto& e : events)
        {
            if (e == "begin")
            {
                ++depth;
                // Reset on every begin, so an empty gesture after a productive one is not counted
                // twice.
                wrote = false;
            }
            else if (e == "end")
            {
                // Counted only at the closing end, so a gesture left open never adds to the total.
                edits += wrote ? 1 : 0;
                --depth;
            }
            else
            {
                // Depth must be exactly 1: a value at depth 0 lies outside any gesture, and one at
                // depth 2 sits inside nested gestures; both fail here.
                EXPECT_EQ (depth, 1) << "a value written outside a gesture";
                wrote = true;
            }
        }

        // Checked after the whole log, so a begin with no matching end fails even if every value
        // was bracketed.
        EXPECT_EQ (depth, 0) << "a gesture left open";
        return edits;
    }

    juce::RangedAudioParameter& parameter;
    // Strings rather than an enum so a failing EXPECT_EQ on the log prints readable entries.
    std::vector<std::string> events;
    // Real-unit values, one per "value" entry in the same order.
    std::vector<float> values;
};

//==============================================================================
// The dial as the size classes define it, worked out here from the published
// numbers rather than taken from the widget.
struct Dial
{
    // x is half the knob's width and y half the dial side, so the dial is the top square of the
    // knob, centred horizontally.
    juce::Point<float> centre;
    // Radii in knob pixels, already scaled for a knob narrower than its nominal dial.
    float track, body, ring; // radii
    // Edge of the dial square in whole pixels.
    int side;

    // JUCE measures the angle clockwise from straight up, so 0 is 12 o'clock and pi is 6 o'clock.
    juce::Point<float> at (float radius, float angle) const { return centre.getPointOnCircumference (radius, angle); }
};

// d0 is the nominal dial diameter and d1..d3 the track, body and ring diameters. The dial square
// is the smallest of width, height and d0, and every diameter is scaled by side / d0 and halved.
// Example: standard at 40 × 89 gives side 40 and k = 40/56, so the track radius is 15.71 and the
// centre is (20, 20).
Dial dialFor (float d0, float d1, float d2, float d3, int width, int height)
{
    // d0 is truncated to int here, so a fractional nominal diameter would shrink the square.
    const auto side = juce::jmin (width, height, static_cast<int> (d0));
    const auto k = static_cast<float> (side) / d0;
    // With the defaults 56 × 89, k is 1 and the radii come out 22, 17 and 27 around (28, 28).
    return { { static_cast<float> (width) * 0.5f, static_cast<float> (side) * 0.5f }, k * d1 * 0.5f, k * d2 * 0.5f, k * d3 * 0.5f, side };
}

// Size class 1 (the default) at a given size.
Dial standardDial (int width = 56, int height = 89) { return dialFor (56.0f, 44.0f, 34.0f, 54.0f, width, height); }

// Angle of a proportion of the range: 0 at about seven o'clock, 1 at about five.
float angleOf (double proportion) { return 1.25f * pi + 1.5f * pi * static_cast<float> (proportion); }

//==============================================================================
// The knob on a panel, drawn at a magnification where every stroke has pixels it
// covers fully, so their colours can be read exactly.
constexpr float zoom = 4.0f;

// Parents the knob at the origin and sizes itself to it, and fills the panel colour, so every
// expected colour below is composited over the panel.
struct Stage : public juce::Component
{
    // The knob is added as a child, not owned; every use declares the knob before the stage, so
    // the stage goes first.
    explicit Stage (juce::Component& knob)
    {
        // Stage bounds equal the knob's, so snapshots cover exactly the knob's own pixels.
        setSize (knob.getWidth(), knob.getHeight());
        addAndMakeVisible (knob);
        knob.setTopLeftPosition (0, 0);
    }

    // The background every composite() expectation starts from.
    void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }

    // Children included so the knob is in the image; at the default zoom a 56 × 89 knob renders as
    // 224 × 356 pixels.
    juce::Image render (float scale = zoom) { return createComponentSnapshot (getLocalBounds(), true, scale); }
};

::testing::AssertionResult colourAt (const juce::Image& image, juce::Point<float> at, juce::Colour expected,
                                     float scale = zoom)
{
    // Floors the scaled point to the pixel that covers it, e.g. (28, 28) at zoom 4 is pixel (112,
    // 112); returning the AssertionResult lets EXPECT_TRUE report the actual colour.
    return pixelIs (image, static_cast<int> (std::floor (at.x * scale)), static_cast<int> (std::floor (at.y * scale)), expected);
}

// An area of the knob (in its own pixels) as an area of a zoomed image.
juce::Rectangle<int> zoomed (juce::Rectangle<int> area) { return (area.toFloat() * zoom).toNearestInt(); }

// Bounds of the pixels of one colour inside an area of the image.
juce::Rectangle<int> extentOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Stays empty when no pixel matches, so callers see a zero-sized rectangle.
    juce::Rectangle<int> extent;
    // The first match seeds the extent; without the flag it would be unioned with the empty
    // rectangle at the origin.
    bool any = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= blendTolerance)
            {
                const juce::Rectangle<int> pixel { x, y, 1, 1 };
                // Growing by one-pixel rectangles gives the bounding box of all matches, not just
                // the first run.
                extent = any ? extent.getUnion (pixel) : pixel;
                any = true;
            }

    // In zoomed pixels; callers divide by zoom to get knob pixels.
    return extent;
}

// Rows (in knob pixels) that hold anything but the plain panel.
juce::Range<int> inkedRows (const juce::Image& image, juce::Rectangle<int> knobArea)
{
    // Works in the zoomed image but reports knob rows, so callers can compare against layout bands
    // such as 60..72.
    const auto area = zoomed (knobArea);
    int first = -1, last = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), theme::panel) > 24)
            {
                first = first < 0 ? y : first;
                last = y;
            }

    // Zoomed rows floor back to knob rows and the end is exclusive; e.g. first 241 and last 339
    // give rows 60..85. An empty range means nothing was drawn.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (static_cast<int> (std::floor (first / zoom)),
                                                              static_cast<int> (std::floor (last / zoom)) + 1);
}

//==============================================================================
// A mouse event straight to the knob's handlers, each with its own time stamp.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                             juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             int clicks = 1)
{
    // The static counter makes each event's time at least 1 ms later than the previous one, even
    // within the same real millisecond.
    static juce::int64 tick = 0;
    // The same time serves as both the event time and the mouse-down time.
    const auto time = juce::Time (juce::Time::currentTimeMillis() + ++tick);
    // The event and originating component are both the knob. The drag flag is set whenever the
    // point differs from the press point, and the click count passes through, so 2 can reach
    // mouseDoubleClick.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, downAt, time,
                             clicks, at != downAt);
}

// The modifiers of a press with the left button held.
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

// A press, the drags through the given points, and the release, as the knob's own handlers get them.
void dragThrough (KnobWidget& knob, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                  juce::ModifierKeys mods = leftButton)
{
    // Each drag carries the press point as its down position, so travel is measured from the
    // press, not from the previous drag.
    knob.mouseDown (mouseEvent (knob, from, from, mods));
    auto last = from;

    for (auto p : path)
    {
        // Every point is a separate drag event, so a handler that writes on every drag produces
        // one value per point.
        knob.mouseDrag (mouseEvent (knob, p, from, mods));
        last = p;
    }

    // A real release reports no buttons held, hence withoutMouseButtons; it is sent at the last
    // dragged point.
    knob.mouseUp (mouseEvent (knob, last, from, mods.withoutMouseButtons()));
}

// Carries only the description, with no source component and a fixed local position; the drop
// checks below vary only the description.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
{
    return { description, nullptr, { 10, 10 } };
}

//==============================================================================
// A top-level window on the (virtual) display, so that real mouse and key events
// reach the knob through its peer, as they do in a host.
struct Window : public juce::Component
{
    // The window owns the look-and-feel its children draw with; the menu check below compares the
    // popup's look-and-feel with this member.
    Window()
    {
        // Set before any child is added, so knobs pick it up as soon as they join.
        setLookAndFeel (&lookAndFeel);
        // A 400 × 200 area at (100, 100), large enough for three knobs side by side or a chip and
        // a knob 240 px apart.
        setBounds (100, 100, 400, 200);
    }

    // Closes menus and pumps messages until no modal component remains, then detaches the
    // look-and-feel before the member is destroyed, so nothing is left referring to it.
    ~Window() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Menu dismissal finishes asynchronously, so the count must be polled rather than read
        // once.
        dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        setLookAndFeel (nullptr);
    }

    // addToDesktop gives the window a peer; Pointer sends through that peer, so show must come
    // before any Pointer event.
    void show()
    {
        addToDesktop (0);
        setVisible (true);
    }

    // Same panel fill as Stage, so rendered colours match the Stage-based expectations.
    void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }

    vestrel::ui::LookAndFeel lookAndFeel;
};

// The editor's stand-in for drags of source chips.
struct DragHost : public Window, public juce::DragAndDropContainer
{
};

// The system's mouse, driven through the window's peer with times we choose.
struct Pointer
{
    // Holds the window by reference; events are sent in its coordinates via its peer.
    explicit Pointer (juce::Component& w) : window (w) {}

    // Press and move send identical events; the peer tells a press from a drag by whether the left
    // button was already down on the previous event.
    void press (juce::Component& c, juce::Point<float> at, int mods = 0) { send (c, at, juce::ModifierKeys::leftButtonModifier | mods); }
    // With the button held this arrives as a drag once a press has been sent, or as a press if it
    // has not.
    void moveTo (juce::Component& c, juce::Point<float> at, int mods = 0) { send (c, at, juce::ModifierKeys::leftButtonModifier | mods); }
    // Only the extra modifiers go, without the left button, so the peer sees a release.
    void release (juce::Component& c, juce::Point<float> at, int mods = 0) { send (c, at, mods); }

    // Long enough that the next press can't make a double-click with the last.
    void pause() { time += 1000; }

    // Each event is 10 ms after the previous one, so two press–release pairs fall within the
    // double-click interval unless pause is called in between.
    void send (juce::Component& c, juce::Point<float> at, int mods)
    {
        time += 10;
        // The point is given in c's coordinates and converted to the window's. getPeer is
        // dereferenced, so the window must already be on the desktop.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint (&c, at),
                                            juce::ModifierKeys (mods), juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    // Starts at the real clock so event times are plausible to the peer.
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Takes the topmost modal component as the open menu only when its name is "menu", and returns
// null otherwise, so a different modal window never passes.
juce::Component* openMenu()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
}

//==============================================================================
// A knob bound to one of the processor's parameters, as its owner binds it.
struct BoundKnob
{
    // Members are built in declaration order: the knob first, then the attachment that binds it to
    // the parameter id, then the parameter reference. The id must exist, because getParameter's
    // result is dereferenced.
    BoundKnob (VestrelAudioProcessor& processor, const char* id, int size = KnobWidget::standard, bool bipolar = false)
        : knob (size, bipolar, false), attachment (makeSliderAttachment (processor.apvts, id, knob)),
          parameter (*processor.apvts.getParameter (id))
    {
    }

    // Writes without a gesture, as host automation would; the attachment moves the knob later, on
    // the message thread.
    void setParameter (float value) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); }

    // Sets the parameter as a host would and waits for the knob to follow.
    bool settle (float value)
    {
        // Must be followed by a message dispatch, which dispatchUntil supplies, before the knob
        // reflects the new value.
        setParameter (value);
        // Compares in real units with a 1e-6 margin; the result tells the caller whether the knob
        // caught up before dispatchUntil gave up.
        return dispatchUntil ([&] { return std::abs (knob.getValue() - parameterValue()) < 1.0e-6; });
    }

    // Reads the parameter itself in real units, not the knob, so it shows what the host would see.
    float parameterValue() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    KnobWidget knob;
    std::unique_ptr<SliderAttachment> attachment;
    // A reference, so every knob bound to the same id edits one shared parameter.
    juce::RangedAudioParameter& parameter;
};

// The hooks a modulation-destination owner gives a knob, over the processor's
// matrix, so the knob's features act on the real slot parameters.
void routeToMatrix (KnobWidget& knob, VestrelAudioProcessor& processor, int dest)
{
    // The slot is looked up again on every call rather than once, because the destination may gain
    // or lose a slot after wiring; it may yield null when no slot serves the destination.
    auto amountParameter = [&processor, dest] { return matrix::amountParameterFor (processor, matrix::slotForDestination (processor, dest)); };

    // Without this the knob refuses every drag source, as the drop checks show.
    knob.setModulatable();
    // The drop and the menu both assign through assignSource, whose bool result tells the knob
    // whether to show the ring.
    knob.setDropHandler ([&processor, dest] (int source) { return matrix::assignSource (processor, source, dest); });
    // The names come from the matrix's own list, so the menu offers ids 101 up to the number of
    // sources.
    knob.setModulationSources (modSourceDisplayNames(),
                               [&processor, dest] (int source) { return matrix::assignSource (processor, source, dest); });
    // The routing text feeds the menu header and the clear hook the remove item; both act on this
    // destination only.
    knob.setModulationInfo ([&processor, dest] { return matrix::modulationText (processor, dest); },
                            [&processor, dest] { matrix::clearDestination (processor, dest); });
    // The hooks capture the processor by reference, so it must outlive the knob's handlers.
    knob.setModulationAmountHandlers (
        [amountParameter] {
            auto* p = amountParameter();
            // With no slot for the destination the knob reads an amount of 0.
            return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
        },
        [amountParameter] {
            // Each hook checks for a slot on its own, so a gesture with no slot writes nothing and
            // opens nothing.
            if (auto* p = amountParameter())
                p->beginChangeGesture();
        },
        [amountParameter] (float amount) {
            // The amount is clamped to −1..1, then snapped to the parameter's legal step, then
            // normalised; e.g. 1.7 becomes 1.0 before snapping.
            if (auto* p = amountParameter())
                p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (juce::jlimit (-1.0f, 1.0f, amount))));
        },
        [amountParameter] {
            if (auto* p = amountParameter())
                p->endChangeGesture();
        });
}

// One matrix slot as three plain values, so slot contents compare and print directly in
// assertions.
struct Routing
{
    int source, dest;
    float amount;

    // The amount is compared with a small margin, so a value that passed through normalisation
    // still equals 0.35.
    bool operator== (const Routing& o) const { return source == o.source && dest == o.dest && std::abs (amount - o.amount) < 1.0e-6f; }
};

// Reads slot n through its three parameter ids, with source and destination as choice indices and
// the amount in real units.
Routing slot (VestrelAudioProcessor& processor, int n)
{
    const auto number = juce::String (n);
    return { getChoiceIndex (processor.apvts, "mod" + number + "Source"), getChoiceIndex (processor.apvts, "mod" + number + "Dest"),
             getRealValue (processor.apvts, "mod" + number + "Amount") };
}

// GoogleTest finds this through argument-dependent lookup and uses it when a Routing comparison
// fails.
void PrintTo (const Routing& r, std::ostream* out) { *out << "{" << r.source << ", " << r.dest << ", " << r.amount << "}"; }

// The destination index passed to the matrix helpers alongside the osc1Level knob.
constexpr int osc1LevelDest = 8;

// A fresh processor for each test, so matrix slots and parameters start from their defaults.
struct Knobs : public ::testing::Test
{
    VestrelAudioProcessor processor;
};
} // namespace

//==============================================================================
TEST (KnobSizes, EachClassHasItsSizeAndDialAndOtherValuesReadAsTheStandardOne)
{
    // Expected preferred size and nominal diameters for one size class.
    struct Case
    {
        int size, width, height;
        float dial, track, body, ring;
    };

    // The −1 and 4 cases lie outside the four classes and must read exactly like class 1.
    const Case cases[] = {
        { 0, 52, 85, 52, 40, 30, 50 }, { 1, 56, 89, 56, 44, 34, 54 },  { 2, 64, 97, 64, 52, 42, 62 },
        { 3, 96, 138, 88, 76, 62, 88 }, { -1, 56, 89, 56, 44, 34, 54 }, { 4, 56, 89, 56, 44, 34, 54 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        // Read once per case; the knob built below must agree with it.
        const auto geometry = knobGeometry (c.size);
        EXPECT_EQ (knobPreferredSize (c.size).width, c.width);
        EXPECT_EQ (knobPreferredSize (c.size).height, c.height);
        EXPECT_EQ (geometry.dial, c.dial);
        EXPECT_EQ (geometry.track, c.track);
        EXPECT_EQ (geometry.body, c.body);
        EXPECT_EQ (geometry.ring, c.ring);

        // Construction alone must size the knob to its class at the origin, with no setSize call.
        const KnobWidget knob (c.size, false, false);
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
    }
}

TEST (KnobSetup, ARotaryDragControlThatTakesFocusAndNamesItself)
{
    // Compact and bipolar, so the setup is shown to hold beyond the default class.
    KnobWidget knob (KnobWidget::compact, true, false);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 1.25f * pi);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 2.75f * pi);
    EXPECT_TRUE (knob.getRotaryParameters().stopAtEnd);
    // 250 px for the whole range means 25 px of travel moves a 0..1 parameter by 0.1, the figure
    // the drag tests rely on.
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250); // the whole range in 250 px of travel
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_TRUE (knob.getWantsKeyboardFocus());
    // Compared by value because a cursor built from the standard type is a separate object.
    EXPECT_TRUE (knob.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // The label becomes the component title.
    knob.setLabel ("Glide");
    // One call sets both the tooltip and the help text.
    knob.setTooltipText ("Time the pitch takes to slide to a new note.");
    EXPECT_EQ (knob.getTitle(), "Glide");
    EXPECT_EQ (knob.getTooltip(), "Time the pitch takes to slide to a new note.");
    EXPECT_EQ (knob.getHelpText(), "Time the pitch takes to slide to a new note.");
}

//==============================================================================
TEST (KnobPaint, TrackValueArcBodyAndPointerSitOnTheDial)
{
    // A knob 56 × 89 at 30 % of its range: the dial is the top 56 px square.
    KnobWidget knob (KnobWidget::standard, false, false);
    // A 0..1 range, so the value equals the proportion used by angleOf.
    knob.setRange (0.0, 1.0);
    // dontSendNotification keeps the knob from notifying listeners, though it still repaints.
    knob.setValue (0.3, juce::dontSendNotification);
    Stage stage (knob);
    const auto image = stage.render();
    // Worked out from the published diameters, not read back from the widget, so a geometry change
    // in the widget shows up here.
    const auto dial = standardDial();
    // At full width the scale is 1, so the radii are half the diameters 44, 34 and 54.
    EXPECT_EQ (dial.track, 22.0f);
    EXPECT_EQ (dial.body, 17.0f);
    EXPECT_EQ (dial.ring, 27.0f);

    // 0.02 and 0.28 lie inside the value arc, which runs from 0 to 0.3; 0.32 and 0.98 lie past it
    // on the bare track.
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.02)), theme::accent));
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.28)), theme::accent));
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.32)), theme::hairline));
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.98)), theme::hairline));
    // Nothing below the dial's opening, nor between track and body, nor out at the ring.
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, pi), theme::panel));
    // A radius of 19.5 is midway between the body at 17 and the track at 22, where nothing is
    // drawn.
    EXPECT_TRUE (colourAt (image, dial.at (19.5f, angleOf (0.6)), theme::panel));
    EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (0.6)), theme::panel));

    // The body fills the centre.
    EXPECT_TRUE (colourAt (image, dial.centre, theme::surface));

    // The 5 × 5 pointer stands upright at the rim, its centre 2.5 px inside it.
    const auto pointer = extentOf (image, zoomed ({ 0, 0, 56, 56 }), theme::textBright).toFloat() / zoom;
    // The pointer's centre lies 2.5 px inside the body's 17 px radius, at the value's angle: 14.5
    // px from (28, 28) towards 0.3 of the range.
    const auto expectedCentre = dial.at (dial.body - 2.5f, angleOf (0.3));
    // The bounding box of the bright pixels comes from the zoomed image and is divided back to
    // knob pixels, hence the 0.3 px tolerance.
    EXPECT_NEAR (pointer.getCentreX(), expectedCentre.x, 0.3f);
    EXPECT_NEAR (pointer.getCentreY(), expectedCentre.y, 0.3f);
    EXPECT_NEAR (pointer.getWidth(), 5.0f, 0.5f);
    EXPECT_NEAR (pointer.getHeight(), 5.0f, 0.5f);
}

TEST (KnobPaint, TheDialScalesWithANarrowerKnob)
{
    // 40 px wide, size class 1: a 40 px dial, every diameter times 40/56.
    KnobWidget knob (KnobWidget::standard, false, true);
    // Narrower than the 56 px nominal dial, so dialFor scales every diameter by 40/56.
    knob.setSize (40, 89);
    knob.setRange (0.0, 1.0);
    // At 0.5 the arc ends at the top, so 0.25 is filled and 0.75 bare.
    knob.setValue (0.5, juce::dontSendNotification);
    Stage stage (knob);
    const auto image = stage.render();
    const auto dial = standardDial (40, 89);
    // 22 × 40/56 ≈ 15.71, the track radius at this width.
    EXPECT_NEAR (dial.track, 22.0f * 40.0f / 56.0f, 1.0e-5f);

    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.25)), theme::accent));
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.75)), theme::hairline));
    // The body radius is about 12.14 here; 1 px inside it is surface and 1 px outside is panel.
    EXPECT_TRUE (colourAt (image, dial.at (dial.body - 1.0f, angleOf (0.75)), theme::surface));
    EXPECT_TRUE (colourAt (image, dial.at (dial.body + 1.0f, angleOf (0.75)), theme::panel));
    // Constructed with true as its third argument, this knob draws the ring without a setModulated
    // call; the ring's colour is the modulation colour at alpha 0x73 over the panel.
    EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (0.6)), composite (theme::panel, { theme::modulation.withAlpha ((juce::uint8) 0x73) })));

    // The caption follows the smaller dial down: its band starts at 40 + 4, not 56 + 4.
    knob.setLabel ("Drift");
    // A full-width knob with the same caption, whose caption row serves as the reference.
    KnobWidget full (KnobWidget::standard, false, false);
    full.setLabel ("Drift");
    // The narrow knob's area below its 40 px dial, rows 40..89.
    const auto narrowCaption = inkedRows (stage.render(), { 0, 40, 40, 49 }).getStart();
    // A temporary Stage renders the full knob's area below its 56 px dial.
    const auto fullCaption = inkedRows (Stage (full).render(), { 0, 56, 56, 33 }).getStart();
    EXPECT_GE (narrowCaption, 44);
    // Both captions start the same distance below the 4 px gap under their dials, so the layout
    // follows the dial and not a fixed row.
    EXPECT_EQ (narrowCaption - 44, fullCaption - 60);
}

TEST (KnobPaint, ArcColourFollowsHoverPressDisabledAndLearning)
{
    struct Case
    {
        const char* name;
        bool hover, press, enabled, learning;
        juce::Colour arc, body;
    };

    // A translucent arc lets the track under it show through.
    const auto overTrack = [] (juce::Colour c) { return composite (theme::panel, { theme::hairline, c }); };
    // While learning, the track itself glows in the accent at alpha 96 under the arc.
    const auto overGlowingTrack = [] (juce::Colour c)
    { return composite (theme::panel, { theme::hairline, theme::accent.withAlpha ((juce::uint8) 96), c }); };
    // The disabled wash lies over everything, including the body.
    const auto washed = [] (juce::Colour c) { return c.overlaidWith (theme::shadowStrong); };
    // Hover and press both lighten the body by this amount.
    const auto brighterSurface = theme::surface.brighter (0.08f);
    const Case cases[] = {
        { "idle", false, false, true, false, theme::accent, theme::surface },
        { "hovered", true, false, true, false, juce::Colour (0xFFCDF517), brighterSurface },
        { "pressed", true, true, true, false, theme::hot, brighterSurface },
        // Disabled: a half-strength arc under the wash that covers the whole knob.
        { "disabled", false, false, false, false, washed (overTrack (theme::accent.withAlpha ((juce::uint8) 0x80))), washed (theme::surface) },
        // Learning, at the pulse's start: three quarters of the arc's alpha, over the
        // track glowing in the accent at three quarters of half its alpha.
        { "learning", false, false, true, true, overGlowingTrack (theme::accent.withAlpha ((juce::uint8) 191)), theme::surface },
        { "pressed while learning", true, true, true, true, overGlowingTrack (theme::hot.withAlpha ((juce::uint8) 191)), brighterSurface },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh knob per case, so hover, press and learning never carry over between cases.
        KnobWidget knob (KnobWidget::standard, false, false);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5, juce::dontSendNotification);
        Stage stage (knob);
        // Disabling the parent is enough: a JUCE component is disabled when any parent is.
        stage.setEnabled (c.enabled); // a disabled parent disables the knob

        // Hover and press are entered through the knob's own handlers, with no window or peer
        // involved.
        if (c.hover)
            knob.mouseEnter (mouseEvent (knob, { 28, 28 }, { 28, 28 }));
        if (c.press)
            knob.mouseDown (mouseEvent (knob, { 28, 28 }, { 28, 28 }));
        if (c.learning)
            knob.setLearning (true);

        // Rendered right after setLearning, before any pulse tick, which is why the learning cases
        // use the pulse's starting alpha.
        const auto image = stage.render();
        const auto dial = standardDial();
        // 0.2 lies inside the arc for a value of 0.5.
        EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.2)), c.arc));
        EXPECT_TRUE (colourAt (image, dial.centre, c.body));
        // Learning is turned off before the knob goes, so no pulse is left running.
        knob.setLearning (false);

        // Releasing clears the pressed state, so the press never outlasts its case.
        if (c.press)
            knob.mouseUp (mouseEvent (knob, { 28, 28 }, { 28, 28 }, {}));
    }
}

TEST (KnobPaint, HoverHaloAndDropGlow)
{
    // Modulatable, so it accepts drags; its third argument is false, so no ring is drawn until a
    // drag hovers.
    KnobWidget knob (KnobWidget::standard, false, false);
    knob.setModulatable();
    Stage stage (knob);
    const auto dial = standardDial();
    // Between the track at 22 and the halo's outer edge.
    const auto insideHalo = dial.at (24.5f, angleOf (0.5)); // between the track and the halo's edge
    // On the halo's edge line, which hover draws in the hairline at alpha 0xA6.
    const auto haloEdge = dial.at (25.7f, angleOf (0.5));
    const auto ring = dial.at (dial.ring, angleOf (0.2));

    // The reference image that the knob must match again once the drag leaves.
    const auto idle = stage.render();
    EXPECT_TRUE (colourAt (idle, insideHalo, theme::panel));

    knob.mouseEnter (mouseEvent (knob, { 28, 28 }, { 28, 28 }));
    auto image = stage.render();
    EXPECT_TRUE (colourAt (image, insideHalo, composite (theme::panel, { theme::hoverWash })));
    EXPECT_TRUE (colourAt (image, haloEdge, composite (theme::panel, { theme::hoverWash, theme::hairline.withAlpha ((juce::uint8) 0xA6) })));
    EXPECT_TRUE (colourAt (image, ring, theme::panel)); // no ring: not modulated

    // (80, 28) lies outside the 56 px wide knob, so the hover ends.
    knob.mouseExit (mouseEvent (knob, { 80, 28 }, { 80, 28 }));
    // A drag of a source the knob accepts switches it from the hover look to the drop glow.
    knob.itemDragEnter (dragOf ("lfo1"));
    image = stage.render();
    EXPECT_TRUE (knob.isDragHover());
    EXPECT_TRUE (colourAt (image, insideHalo, composite (theme::panel, { theme::accentGlow })));
    // The halo edge turns to solid modulation colour during a drag.
    EXPECT_TRUE (colourAt (image, haloEdge, theme::modulation));
    EXPECT_TRUE (colourAt (image, ring, theme::modulation)); // the ring shows where the source would land

    knob.itemDragExit (dragOf ("lfo1"));
    EXPECT_FALSE (knob.isDragHover());
    // Pixel-for-pixel equality shows that every trace of both hover and drop glow is gone.
    EXPECT_TRUE (sameImage (stage.render(), idle));
}

TEST (KnobPaint, ModulationRingShowsTheAmountFromTheTop)
{
    struct Case
    {
        // The amount handed to the knob; values beyond ±1 test the clamp.
        float amount;
        // For 0.5 the arc runs from the top (0.5) to 0.5 + 0.5 / 2 = 0.75 of the range.
        float arcFrom, arcTo; // proportions of the range the amount arc covers
    };

    // Amount 0 sits at the top (half the range), −1 at its start, +1 at its end.
    const Case cases[] = { { 0.5f, 0.5f, 0.75f }, { -0.5f, 0.25f, 0.5f }, { 1.0f, 0.5f, 1.0f }, { 1.7f, 0.5f, 1.0f } };
    // The bare ring at alpha 0x73 over the panel.
    const auto ringOnly = composite (theme::panel, { theme::modulation.withAlpha ((juce::uint8) 0x73) });
    // The amount arc adds alpha 0xB8 of the same colour over the bare ring.
    const auto ringAndAmount = composite (theme::panel, { theme::modulation.withAlpha ((juce::uint8) 0x73),
                                                          theme::modulation.withAlpha ((juce::uint8) 0xB8) });
    const auto dial = standardDial();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        // The third argument being true is what makes the ring show from the start.
        KnobWidget knob (KnobWidget::standard, false, true);
        // Assigned directly, so only the amount display is involved, with no change or gesture
        // hooks.
        knob.getModulationAmount = [&] { return c.amount; };
        Stage stage (knob);
        const auto image = stage.render();

        // The samples avoid 0, 0.5 and 1, so no check falls on an arc's end.
        for (const auto p : { 0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9 })
        {
            // Strict bounds match the sampled points: none lies exactly on an end.
            const auto covered = p > c.arcFrom && p < c.arcTo;
            EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (p)), covered ? ringAndAmount : ringOnly)) << p;
        }

        // The marker dot sits at the start of the range.
        EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (0.0)), theme::modulation));
    }

    // Without an amount to show, the ring and its marker only; not modulated, nothing.
    KnobWidget bare (KnobWidget::standard, false, true);
    // No amount getter is set on this knob, so only the ring and its marker are drawn.
    Stage bareStage (bare);
    const auto image = bareStage.render();
    EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (0.6)), ringOnly));
    EXPECT_TRUE (colourAt (image, dial.at (dial.ring, angleOf (0.0)), theme::modulation));

    // Turning modulation off removes the ring and the marker together.
    bare.setModulated (false);
    EXPECT_TRUE (colourAt (bareStage.render(), dial.at (dial.ring, angleOf (0.6)), theme::panel));
    EXPECT_TRUE (colourAt (bareStage.render(), dial.at (dial.ring, angleOf (0.0)), theme::panel));
}

TEST (KnobPaint, BipolarKnobMarksItsCentreAndDrawsFromTheTop)
{
    KnobWidget knob (KnobWidget::standard, true, false);
    // With −1..1, a value of 0 sits at proportion 0.5, the top of the dial.
    knob.setRange (-1.0, 1.0);
    knob.setValue (0.0, juce::dontSendNotification);
    Stage stage (knob);
    const auto dial = standardDial();

    // At 0: no arc either side of the top, the centre tick in dim text, a dash for a value.
    auto image = stage.render();
    // All four samples, two on each side of the top, show bare track: a centred bipolar knob has
    // no arc.
    for (const auto p : { 0.3, 0.45, 0.55, 0.7 })
        EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (p)), theme::hairline)) << p;
    // The tick is 2.5 px inside the track below the top: y = 28 − 22 + 2.5 = 8.5.
    EXPECT_TRUE (colourAt (image, dial.centre.translated (0.0f, -dial.track + 2.5f), theme::textDim));

    // The dash: one dim horizontal stroke, far wider than it is tall.
    const auto valueBand = zoomed ({ 0, 72, 56, 13 });
    const auto dash = extentOf (image, valueBand, theme::textDim);
    // The ratio tells a dash from a digit, which is at least as tall as it is wide.
    EXPECT_GT (dash.getWidth(), 3 * dash.getHeight()) << dash.toString();
    // At the centre the value is drawn dim, like a unipolar knob at its default.
    EXPECT_EQ (hex (strongestInk (image, valueBand, theme::panel)), hex (theme::textDim));

    // The slim 3 × 6 needle stands at the top, just under the tick.
    const auto needle = extentOf (image, zoomed ({ 0, 0, 56, 56 }), theme::textBright).toFloat() / zoom;
    EXPECT_NEAR (needle.getWidth(), 3.0f, 0.5f);
    EXPECT_NEAR (needle.getHeight(), 6.0f, 0.5f);
    // The needle's centre is 3 px inside the body's top: y = 28 − 17 + 3 = 14.
    EXPECT_NEAR (needle.getCentreY(), dial.centre.y - dial.body + 3.0f, 0.3f);

    // Off centre the arc runs from the top towards the pointer, in bright text.
    for (const auto& [value, filled, empty] : { std::tuple { 0.4, 0.6, 0.4 }, std::tuple { -0.4, 0.4, 0.6 } })
    {
        SCOPED_TRACE (value);
        knob.setValue (value, juce::dontSendNotification);
        image = stage.render();
        EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (filled)), theme::accent));
        EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (empty)), theme::hairline));
        EXPECT_EQ (hex (strongestInk (image, valueBand, theme::panel)), hex (theme::textBright));
    }
}

TEST_F (Knobs, ValueTextDimsAtTheDefaultAndFollowsTheFormatter)
{
    // The attachment gives the knob the parameter's range and default, which drive the
    // dim-at-default rule.
    BoundKnob bound (processor, "osc1Level"); // −60..6 dB, default 0
    auto& knob = bound.knob;
    knob.setLabel ("Level");
    Stage stage (knob);
    // The caption band is rows 60..72 and the value band rows 72..85, below the 56 px dial and its
    // 4 px gap.
    const auto captionBand = zoomed ({ 0, 60, 56, 12 });
    const auto valueBand = zoomed ({ 0, 72, 56, 13 });

    std::vector<double> formatted;
    // The formatter logs each value it is asked for and always returns the same text, so only the
    // ink colour can change between renders.
    knob.setValueFormatter ([&] (double v) {
        formatted.push_back (v);
        return juce::String ("-12.0 dB");
    });

    auto image = stage.render();
    // One paint asks once, with the value in real units: the default 0, not a proportion.
    EXPECT_EQ (formatted, std::vector<double> { 0.0 });
    EXPECT_EQ (hex (strongestInk (image, valueBand, theme::panel)), hex (theme::textDim));
    // The caption is drawn in the plain text colour whatever the value.
    EXPECT_EQ (hex (strongestInk (image, captionBand, theme::panel)), hex (theme::text));

    // Caption and value keep to their bands (60..72, 72..85); nothing in the gap or below.
    const auto rows = inkedRows (image, { 0, 56, 56, 33 });
    EXPECT_GE (rows.getStart(), 60);
    EXPECT_LE (rows.getEnd(), 85);

    // 0.01 is off the default, so the value text must turn bright; settle waits for the knob to
    // follow.
    ASSERT_TRUE (bound.settle (0.01f)); // a hair off the default
    image = stage.render();
    // The formatter gets the real value, to within float precision.
    EXPECT_NEAR (formatted.back(), 0.01, 1.0e-4);
    EXPECT_EQ (hex (strongestInk (image, valueBand, theme::panel)), hex (theme::textBright));

    // An empty formatter brings back the two decimals, and a hidden label draws nothing under the dial.
    knob.setValueFormatter (nullptr);
    const auto plain = stage.render();
    knob.setValueFormatter ([] (double v) { return juce::String (v, 2); });
    // Equal to a formatter printing two decimals, which pins the built-in format.
    EXPECT_TRUE (sameImage (plain, stage.render()));

    knob.hideLabel();
    // No inked rows at all below the dial, not even the value.
    EXPECT_TRUE (inkedRows (stage.render(), { 0, 56, 56, 33 }).isEmpty());
}

TEST (KnobPaint, DisabledWashCoversTheWholeKnobOnlyWhenItsTextIsDrawn)
{
    for (const auto hidesLabel : { false, true })
    {
        SCOPED_TRACE (hidesLabel ? "label hidden" : "label drawn");
        // Compact, so the knob is 52 × 85 and the corner sample below falls inside it.
        KnobWidget knob (KnobWidget::compact, false, false);
        // Disabled directly, with no parent involved.
        knob.setEnabled (false);
        if (hidesLabel)
            knob.hideLabel();

        Stage stage (knob);
        const auto image = stage.render();
        const auto corner = juce::Point<float> (2.0f, 80.0f); // empty space under the value band
        // With text drawn the wash reaches the empty corner; with the label hidden it does not.
        EXPECT_TRUE (colourAt (image, corner, hidesLabel ? theme::panel : composite (theme::panel, { theme::shadowStrong })));
    }
}

//==============================================================================
TEST_F (Knobs, ADragChangesTheValueInOneGestureAndModifiersDontChangeIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Up and to the right add up: 25 right + 50 up is 75 px, 30 % of the range.
    // Ctrl would swap a plain framework slider into velocity dragging.
    for (const auto modifier : { 0, (int) juce::ModifierKeys::ctrlModifier, (int) juce::ModifierKeys::shiftModifier })
    {
        SCOPED_TRACE (modifier);
        // A fresh processor per case, so each drag starts from the parameter's default of 0.
        VestrelAudioProcessor fresh;
        BoundKnob bound (fresh, "osc1DcwDepth"); // 0..1 from 0
        Window window;
        window.addAndMakeVisible (bound.knob);
        // The knob sits at (20, 20) in the window; Pointer converts the knob's points into window
        // points.
        bound.knob.setTopLeftPosition (20, 20);
        window.show();

        // Created before the press, so the whole drag is recorded.
        HostView host (bound.parameter);
        Pointer mouse (window);
        // Taken as a proportion so the expected move is independent of the parameter's units.
        const auto start = bound.knob.valueToProportionOfLength (bound.knob.getValue());
        mouse.press (bound.knob, { 28, 40 }, modifier);
        EXPECT_TRUE (bound.knob.isPressed());
        // 10 px right and 20 up make 30 px of combined travel, 0.12 of the range.
        mouse.moveTo (bound.knob, { 38, 20 }, modifier);
        // Now 25 right and 50 up from the press, 75 px in all; at 250 px per range that is 0.3.
        mouse.moveTo (bound.knob, { 53, -10 }, modifier);
        mouse.release (bound.knob, { 53, -10 }, modifier);

        EXPECT_FALSE (bound.knob.isPressed());
        // The result must be the same under Ctrl and Shift as with no modifier.
        EXPECT_NEAR (bound.knob.valueToProportionOfLength (bound.parameterValue()), start + 0.3, 1.0e-6);
        EXPECT_EQ (host.editsRecorded(), 1);
        EXPECT_EQ (host.values.size(), 2u); // every move of the drag reached the host

        // Far beyond the end of the range, the value stops at the end.
        mouse.pause();
        mouse.press (bound.knob, { 28, 40 }, modifier);
        // 440 px up from the press is 1.76 of the range, far past the end, so the value clamps at
        // 1.
        mouse.moveTo (bound.knob, { 28, -400 }, modifier);
        mouse.release (bound.knob, { 28, -400 }, modifier);
        EXPECT_EQ (bound.parameterValue(), 1.0f);
        EXPECT_EQ (host.editsRecorded(), 2);
    }
}

TEST_F (Knobs, DoubleClickReturnsToTheDefaultAsOneEdit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The default of −6 dB must differ from the settled −30 for the reset to show.
    BoundKnob bound (processor, "outputGain"); // default −6 dB
    Window window;
    window.addAndMakeVisible (bound.knob);
    bound.knob.setTopLeftPosition (20, 20);
    window.show();

    // Settled before HostView exists, so this write is not counted as an edit.
    ASSERT_TRUE (bound.settle (-30.0f));
    HostView host (bound.parameter);

    Pointer mouse (window);
    // Two press–release pairs 10 ms apart, so the peer reports the second press as a double-click.
    for (int click = 0; click < 2; ++click)
    {
        mouse.press (bound.knob, { 28, 28 });
        mouse.release (bound.knob, { 28, 28 });
    }

    EXPECT_NEAR (bound.parameterValue(), -6.0f, 1.0e-4f);
    // The single value shows that the clicks themselves wrote nothing; only the double-click's
    // reset reached the host.
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_NEAR (host.values[0], -6.0f, 1.0e-4f);
    EXPECT_EQ (host.editsRecorded(), 1);

    // A disabled knob stays where it is.
    ASSERT_TRUE (bound.settle (-30.0f));
    const auto before = bound.parameterValue();
    bound.knob.setEnabled (false);
    // Called directly with a click count of 2, bypassing the peer, so only the knob's enabled
    // check can stop it.
    bound.knob.mouseDoubleClick (mouseEvent (bound.knob, { 28, 28 }, { 28, 28 }, leftButton, 2));
    EXPECT_EQ (bound.parameterValue(), before);
}

TEST_F (Knobs, WheelAndArrowKeysStepTheValueOneEditAtATime)
{
    BoundKnob bound (processor, "oscDrift"); // 0..1, default 0
    auto& knob = bound.knob;
    HostView host (bound.parameter);

    // Fields are the x delta, the y delta and the reversed, smooth and inertial flags; a y delta
    // of 0.5 turns the value up.
    const juce::MouseWheelDetails wheelUp { 0.0f, 0.5f, false, false, false };
    knob.mouseWheelMove (mouseEvent (knob, { 28, 28 }, { 28, 28 }, {}), wheelUp);
    // 0.5 wheel units × 15 % of the range = 0.075.
    EXPECT_NEAR (bound.parameterValue(), 0.075f, 1.0e-6f); // 15 % of the range per wheel unit
    knob.mouseWheelMove (mouseEvent (knob, { 28, 28 }, { 28, 28 }, {}), wheelUp);
    EXPECT_NEAR (bound.parameterValue(), 0.15f, 1.0e-6f);
    // Each wheel move is a separate gesture.
    EXPECT_EQ (host.editsRecorded(), 2);

    // Arrows step by a hundredth of the range, each press its own edit.
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_NEAR (bound.parameterValue(), 0.16f, 1.0e-6f);
    // Two wheel edits and three arrow edits.
    EXPECT_EQ (host.editsRecorded(), 5);

    // Other keys, and arrows with a modifier, are left for others to handle.
    const auto before = host.events;
    // Returning false lets the key pass on to the knob's parents.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (host.events, before);
}

//==============================================================================
TEST (KnobAmountDrag, APressOnTheRingDragsTheAmountNotTheValue)
{
    // Ring radius 27, body 17, centre (28, 28), with modulation on from the constructor.
    KnobWidget knob (KnobWidget::standard, false, true);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);

    // The getter keeps returning this value, so every sent amount is measured from what was read
    // at the press.
    float amount = 0.9f;
    std::vector<std::string> calls;
    std::vector<float> sent;
    // The four hooks are get, start, change and end; logging each call checks their order as well
    // as their values.
    knob.setModulationAmountHandlers ([&] { return amount; }, [&] { calls.push_back ("start"); },
                                      [&] (float a) { calls.push_back ("change"); sent.push_back (a); },
                                      [&] { calls.push_back ("end"); });

    // Ring radius 27 round (28, 28): a press 4 px inside the ring grabs it.
    const juce::Point<float> onRing { 28.0f, 28.0f - 27.0f + 4.0f };
    // A press at radius 23 around the centre counts as on the ring.
    knob.mouseDown (mouseEvent (knob, onRing, onRing));
    EXPECT_TRUE (knob.isAmountDragActive());
    EXPECT_TRUE (knob.isPressed());
    // 5 px up gives +0.05, so the amount moves at 100 px per unit: 0.9 → 0.95.
    knob.mouseDrag (mouseEvent (knob, onRing.translated (0, -5), onRing));   // +0.05
    // 30 px up would pass 1.0; the amount stops at 1.
    knob.mouseDrag (mouseEvent (knob, onRing.translated (3, -30), onRing));  // past 1.0: held at 1.0
    // About 40 px down from the press takes 0.4 off the 0.9 read at the press, sending 0.5.
    knob.mouseDrag (mouseEvent (knob, onRing.translated (0, 40.4f), onRing)); // 40 px down: 0.5
    knob.mouseUp (mouseEvent (knob, onRing.translated (0, 40.4f), onRing, {}));

    // One start, one change per drag event and one end, with no change sent at the release.
    EXPECT_EQ (calls, (std::vector<std::string> { "start", "change", "change", "change", "end" }));
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_FLOAT_EQ (sent[0], 0.95f);
    EXPECT_EQ (sent[1], 1.0f);
    EXPECT_NEAR (sent[2], 0.5f, 1.0e-6f);
    EXPECT_FALSE (knob.isAmountDragActive());
    EXPECT_FALSE (knob.isPressed());
    // An exact comparison: the knob's value is untouched by any part of the amount drag.
    EXPECT_EQ (knob.getValue(), 0.5); // the value itself never moved

    // With shift or ctrl four times finer: 40 px up is +0.1.
    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier })
    {
        sent.clear();
        // −1.4 is clamped to −1 when read, so 40 px up gives −1 + 0.1 = −0.9.
        amount = -1.4f; // read back clamped to −1
        // The press carries the modifier too, with the left button held.
        dragThrough (knob, onRing, { onRing.translated (0, -40) }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | modifier));
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_NEAR (sent[0], -0.9f, 1.0e-6f);
    }
}

TEST (KnobAmountDrag, ThePaintShowsTheAmountDragBrighterAndThicker)
{
    KnobWidget knob (KnobWidget::standard, false, true);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    float amount = 0.5f;
    // The change hook writes the amount back, so the getter follows the drag.
    knob.setModulationAmountHandlers ([&] { return amount; }, {}, [&] (float a) { amount = a; }, {});
    Stage stage (knob);
    const auto dial = standardDial();
    // 2 px below the top edge, at radius 26: within the band a press grabs.
    const juce::Point<float> onRing { 28.0f, 2.0f };
    // Fine pixels here: the arc's two widths differ by half a pixel.
    constexpr float fine = 16.0f;
    const auto onLine = dial.at (dial.ring, angleOf (0.6));
    // 1 px beyond the ring lies outside the idle stroke's half width of 0.875 but inside the
    // dragged stroke's 1.125.
    const auto pastIdleEdge = dial.at (dial.ring + 1.0f, angleOf (0.6)); // 1.75 px reach 0.875 out, 2.25 px 1.125

    knob.mouseDown (mouseEvent (knob, onRing, onRing));
    auto image = stage.render (fine);
    // During the drag the amount arc is solid modulation colour rather than translucent.
    EXPECT_TRUE (colourAt (image, onLine, theme::modulation, fine));
    EXPECT_TRUE (colourAt (image, pastIdleEdge, theme::modulation, fine));
    // The value arc takes the pressed colour as well, since the knob counts as pressed.
    EXPECT_TRUE (colourAt (image, dial.at (dial.track, angleOf (0.2)), theme::hot, fine));
    knob.mouseUp (mouseEvent (knob, onRing, onRing, {}));

    // After the release the arc returns to its idle translucent look and thinner width.
    image = stage.render (fine);
    EXPECT_TRUE (colourAt (image, onLine, composite (theme::panel, { theme::modulation.withAlpha ((juce::uint8) 0x73),
                                                                     theme::modulation.withAlpha ((juce::uint8) 0xB8) }), fine));
    EXPECT_TRUE (colourAt (image, pastIdleEdge, theme::panel, fine));
}

TEST_F (Knobs, PressesOffTheRingOrWithoutAnAmountHandlerDragTheValue)
{
    struct Case
    {
        const char* name;
        // How far inside the ring's radius the press lands.
        float offRing; // distance inside the ring
        bool modulated, amountChangeHandler;
    };

    // The three ways a press near the ring can still move the value instead of the amount.
    const Case cases[] = {
        { "6 px inside the ring", 6.0f, true, true },
        { "on the ring, no amount handler", 0.0f, true, false },
        { "on the ring, not modulated", 0.0f, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh binding per case, all on the one fixture processor's parameter.
        BoundKnob bound (processor, "oscDrift");
        auto& knob = bound.knob;
        knob.setModulated (c.modulated);
        bool amountTouched = false;
        // An amount getter is always present, so only the modulated flag, the change handler or
        // the distance can route the press.
        knob.getModulationAmount = [] { return 0.0f; };
        // Any call to the start or change hook marks the amount as touched.
        knob.onModulationDragStart = [&] { amountTouched = true; };
        if (c.amountChangeHandler)
            knob.onModulationAmountChange = [&] (float) { amountTouched = true; };

        // Settled to 0 before HostView, so the drag alone is recorded.
        ASSERT_TRUE (bound.settle (0.0f));
        HostView host (bound.parameter);
        // 28 − 27 + c.offRing: the top of the ring, moved inward by the case's distance.
        const juce::Point<float> press { 28.0f, 28.0f - 27.0f + c.offRing };
        dragThrough (knob, press, { press.translated (0, -25) });

        EXPECT_FALSE (amountTouched);
        // 25 px up at 250 px per range is 0.1.
        EXPECT_NEAR (bound.parameterValue(), 0.1f, 1.0e-5f); // 25 px of 250
        EXPECT_EQ (host.editsRecorded(), 1);
    }
}

TEST_F (Knobs, ARingDragEditsTheSlotAmountInOneGestureAndLeavesTheValue)
{
    BoundKnob bound (processor, "osc1Level");
    // The matrix hooks are installed before the source is assigned, so the amount lookups find the
    // slot once it exists.
    routeToMatrix (bound.knob, processor, osc1LevelDest);
    ASSERT_TRUE (matrix::assignSource (processor, 5, osc1LevelDest)); // LFO 1 in slot 2 at 0.35
    // Set by hand, since assignSource was called on the matrix directly rather than through the
    // knob.
    bound.knob.setModulated (true);

    // The slot's amount parameter, recorded separately from the knob's own parameter.
    HostView amountHost (*processor.apvts.getParameter ("mod2Amount"));
    HostView valueHost (bound.parameter);
    // 1 px from the top: exactly on the 27 px ring.
    const juce::Point<float> onRing { 28.0f, 1.0f };
    // Three drags, 10, 20 and 100 px up from the press.
    dragThrough (bound.knob, onRing, { onRing.translated (0, -10), onRing.translated (0, -20), onRing.translated (0, -100) });

    // The whole ring drag is one gesture on the slot's amount parameter.
    EXPECT_EQ (amountHost.events, (std::vector<std::string> { "begin", "value", "value", "value", "end" }));
    ASSERT_EQ (amountHost.values.size(), 3u);
    // 0.35 + 0.10 = 0.45, then + 0.20 = 0.55; 100 px would reach 1.35, which the hook clamps to 1.
    EXPECT_NEAR (amountHost.values[0], 0.45f, 1.0e-5f);
    EXPECT_NEAR (amountHost.values[1], 0.55f, 1.0e-5f);
    EXPECT_EQ (amountHost.values[2], 1.0f);
    // The knob's own parameter hears nothing at all, not even an empty gesture.
    EXPECT_TRUE (valueHost.events.empty());
}

//==============================================================================
namespace
{
// The menu as a list of lines: "header: text", "sub: text [names]", "id: text", "---".
std::vector<std::string> describeMenu (const juce::PopupMenu& menu)
{
    // Each top-level item becomes one line; a submenu becomes a single line listing its items' ids
    // and names, so whole menus compare as one vector.
    std::vector<std::string> lines;

    // The iterator walks only this level, so submenus are described here by hand.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();

        if (item.isSeparator)
            lines.push_back ("---");
        else if (item.isSectionHeader)
            lines.push_back ("header: " + item.text.toStdString());
        else if (item.subMenu != nullptr)
        {
            std::string names;
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            {
                const auto& s = sub.getItem();
                // Every source entry must be enabled and unticked.
                EXPECT_TRUE (s.isEnabled && ! s.isTicked);
                // Entries are joined as "id name", e.g. "101 Velocity, 102 Key".
                names += (names.empty() ? "" : ", ") + std::to_string (s.itemID) + " " + s.text.toStdString();
            }
            lines.push_back ("sub: " + item.text.toStdString() + " [" + names + "]");
        }
        else
        {
            // Plain items must also be enabled and unticked; the item's text names the failing
            // entry.
            EXPECT_TRUE (item.isEnabled && ! item.isTicked) << item.text;
            lines.push_back (std::to_string (item.itemID) + ": " + item.text.toStdString());
        }
    }

    return lines;
}
} // namespace

TEST (KnobMenu, ItemsFollowTheHandlersTheOwnerGave)
{
    using Lines = std::vector<std::string>;
    // Reset, copy and paste, ids 3 to 5, close every menu's main block.
    const Lines tail { "3: Reset to default", "4: Copy value", "5: Paste value" };
    // Takes a by value so each call builds a new list.
    const auto join = [] (Lines a, const Lines& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // A knob nobody wired: reset, copy, paste.
    KnobWidget knob (KnobWidget::standard, false, false);
    // With no hooks, the three value items only.
    EXPECT_EQ (describeMenu (knob.buildContextMenu()), tail);

    // Two sources and no routing text: the submenu, then straight on, no separator.
    knob.setModulationSources ({ "Velocity", "Key" }, [] (int) { return true; });
    // Any learn hook adds the learn item, id 2.
    knob.onMidiLearn = [] {};
    EXPECT_EQ (describeMenu (knob.buildContextMenu()),
              join ({ "sub: Modulate from [101 Velocity, 102 Key]", "2: MIDI learn" }, tail));

    // A routing text makes a header; without a clear handler no "Remove modulation".
    knob.getModulationText = [] { return juce::String ("Modulating: Key"); };
    EXPECT_EQ (describeMenu (knob.buildContextMenu()),
              join ({ "header: Modulating: Key", "sub: Modulate from [101 Velocity, 102 Key]", "---", "2: MIDI learn" }, tail));

    // Everything wired, while learning.
    knob.onClearModulation = [] {};
    // A reveal hook adds id 6 after its own separator.
    knob.onRevealInMatrix = [] {};
    // The owner's items come last, behind one more separator.
    knob.addExtraMenuItems = [] (juce::PopupMenu& m) { m.addItem (900, "Owner's own"); };
    // While learning, the learn item changes its text but keeps id 2.
    knob.setLearning (true);
    EXPECT_EQ (describeMenu (knob.buildContextMenu()),
              join (join ({ "header: Modulating: Key", "sub: Modulate from [101 Velocity, 102 Key]", "7: Remove modulation",
                            "---", "2: Cancel MIDI learn" },
                          tail),
                    { "---", "6: Reveal in matrix", "---", "900: Owner's own" }));
    // Turned off so the remaining checks see the normal learn item.
    knob.setLearning (false);

    // An empty routing text drops the header and the remove item together.
    knob.getModulationText = [] { return juce::String(); };
    // Index 1 being the learn item means the header, the remove item and the separator went with
    // the text, leaving the submenu at 0.
    EXPECT_EQ (describeMenu (knob.buildContextMenu())[1], "2: MIDI learn");

    // Without a handler for it the submenu goes, names or not; so does the header.
    knob.getModulationText = [] { return juce::String ("Modulating: Key"); };
    // Index 0 being the learn item means the header, submenu, remove item and separator all go
    // without this hook.
    knob.onModulateFrom = nullptr;
    EXPECT_EQ (describeMenu (knob.buildContextMenu())[0], "2: MIDI learn");

    // The seven source names of the matrix, ids 101..107.
    KnobWidget wired (KnobWidget::standard, false, false);
    // The matrix's full list, numbered from 101 in order.
    wired.setModulationSources (modSourceDisplayNames(), [] (int) { return true; });
    EXPECT_EQ (describeMenu (wired.buildContextMenu())[0],
              "sub: Modulate from [101 Velocity, 102 Key, 103 Mod wheel, 104 Aftertouch, 105 LFO 1, 106 DCW env osc 1, "
              "107 DCW env osc 2]");
}

TEST_F (Knobs, MenuChoicesActOnTheMatrixAndTheRing)
{
    BoundKnob bound (processor, "osc1Level");
    auto& knob = bound.knob;
    routeToMatrix (knob, processor, osc1LevelDest);
    // Wiring alone does not turn the ring on.
    ASSERT_FALSE (knob.isModulated());

    // 105 maps to source 5; slot 1 already holds a routing, so slot 2 takes it at 0.35.
    knob.handleMenuResult (105); // "LFO 1"
    EXPECT_EQ (slot (processor, 2), (Routing { 5, osc1LevelDest, 0.35f }));
    // The ring comes on because assignSource reported success.
    EXPECT_TRUE (knob.isModulated());
    // The header reads the routing text, whose separator character is built from UTF-8 bytes, with
    // the amount as a percentage.
    EXPECT_EQ (describeMenu (knob.buildContextMenu())[0],
              "header: Modulating: LFO 1 " + juce::String::fromUTF8 ("\xc2\xb7").toStdString() + " 35%");

    // Clearing resets the slot's source and amount, while the slot keeps its destination.
    knob.handleMenuResult (KnobWidget::removeModulation);
    EXPECT_EQ (slot (processor, 2), (Routing { 0, osc1LevelDest, 0.0f }));
    EXPECT_FALSE (knob.isModulated());

    // All four slots busy elsewhere: nothing is written and the ring stays off.
    for (const auto dest : { 1, 2, 6 })
        ASSERT_TRUE (matrix::assignSource (processor, 2, dest)); // slots 2..4; slot 1 holds velocity on amp
    // Snapshot of all four slots, so any write caused by the refused choice shows up.
    const Routing before[] = { slot (processor, 1), slot (processor, 2), slot (processor, 3), slot (processor, 4) };
    knob.handleMenuResult (101);
    // The assignment fails, so the ring stays off.
    EXPECT_FALSE (knob.isModulated());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (slot (processor, n), before[n - 1]) << n;

    // Ids the menu didn't offer do nothing.
    for (const auto id : { 0, 1, 8, 100, 108, 999 })
        knob.handleMenuResult (id);
    EXPECT_FALSE (knob.isModulated());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (slot (processor, n), before[n - 1]) << n;
}

TEST_F (Knobs, MenuChoicesCallTheOwnersLearnAndRevealAndResetAsOneEdit)
{
    BoundKnob bound (processor, "osc1Level");
    auto& knob = bound.knob;
    int learns = 0, reveals = 0;

    // Before the hooks are set, these choices must do nothing.
    knob.handleMenuResult (KnobWidget::midiLearn); // not wired yet: nothing
    knob.handleMenuResult (KnobWidget::revealInMatrix);
    knob.onMidiLearn = [&] { ++learns; };
    knob.onRevealInMatrix = [&] { ++reveals; };
    // After wiring, each choice calls its hook once.
    knob.handleMenuResult (KnobWidget::midiLearn);
    knob.handleMenuResult (KnobWidget::revealInMatrix);
    EXPECT_EQ (learns, 1);
    EXPECT_EQ (reveals, 1);

    // Settled to −20 first, so the reset to the 0 dB default is a visible change.
    ASSERT_TRUE (bound.settle (-20.0f));
    HostView host (bound.parameter);
    // The reset is one bracketed edit, as a double-click is.
    knob.handleMenuResult (KnobWidget::resetToDefault);
    EXPECT_NEAR (bound.parameterValue(), 0.0f, 1.0e-4f);
    EXPECT_EQ (host.editsRecorded(), 1);

    // Without the matrix hooks, a source choice does nothing and the ring stays off.
    knob.handleMenuResult (103);
    EXPECT_FALSE (knob.isModulated());
}

TEST_F (Knobs, CopyAndPasteGoThroughTheSystemClipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the clipboard needs a display";

    // The attachment gives a 20..20000 range, which bounds the clamp cases below.
    BoundKnob bound (processor, "filterCutoff"); // 20 Hz .. 20 kHz
    auto& knob = bound.knob;

    // An awkward value shows the copied text's rounding.
    ASSERT_TRUE (bound.settle (1234.5678f));
    knob.handleMenuResult (KnobWidget::copyValue);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1234.57"); // six significant digits

    struct Case
    {
        const char* clipboard;
        float expected;
    };

    // A number lands clamped to the range, "inf" at its top; text with no number
    // ("abc", "nan") leaves the value as it was and tells the host nothing.
    const Case cases[] = { { "440", 440.0f },   { " 2500.5 Hz", 2500.5f }, { "abc", 1000.0f }, { "1e9", 20000.0f },
                           { "-3", 20.0f },     { "nan", 1000.0f },        { "inf", 20000.0f }, { "-inf", 20.0f },
                           { "Hz", 1000.0f },   { "  ", 1000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clipboard);
        // Reset to 1000 before each case; no accepted case lands on 1000, so 1000 marks
        // "unchanged" below.
        ASSERT_TRUE (bound.settle (1000.0f));
        juce::SystemClipboard::copyTextToClipboard (c.clipboard);
        // Created after the reset, so only the paste is recorded.
        HostView host (bound.parameter);

        knob.handleMenuResult (KnobWidget::pasteValue);
        EXPECT_NEAR (bound.parameterValue(), c.expected, 0.01f);
        // Even "nan" and "inf" must leave a finite normalised value.
        EXPECT_TRUE (std::isfinite (bound.parameter.getValue()));
        // An unchanged value must also mean no gesture at all; a changed one must be exactly one
        // edit.
        if (c.expected == 1000.0f)
            EXPECT_TRUE (host.events.empty());
        else
            EXPECT_EQ (host.editsRecorded(), 1);
    }

    // An empty clipboard changes nothing.
    ASSERT_TRUE (bound.settle (1000.0f));
    // An empty String clears the clipboard text.
    juce::SystemClipboard::copyTextToClipboard ({});
    HostView host (bound.parameter);
    knob.handleMenuResult (KnobWidget::pasteValue);
    EXPECT_TRUE (host.events.empty());
    EXPECT_NEAR (bound.parameterValue(), 1000.0f, 0.01f);

    // A copy and a paste carry a value from one knob to another.
    BoundKnob other (processor, "filterCutoff");
    ASSERT_TRUE (bound.settle (777.0f));
    knob.handleMenuResult (KnobWidget::copyValue);
    // Moved away from 777 first, so the paste into the other knob visibly restores it.
    bound.setParameter (50.0f);
    other.knob.handleMenuResult (KnobWidget::pasteValue);
    // Read through other, which is the same parameter the first knob copied from.
    EXPECT_NEAR (other.parameterValue(), 777.0f, 0.01f);
}

TEST_F (Knobs, ARightClickOpensTheMenuInTheEditorsLookAndALateChoiceIsHarmless)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    // Heap-held so the knob can be destroyed while its menu is still open.
    auto bound = std::make_unique<BoundKnob> (processor, "osc1Level");
    auto& knob = bound->knob;
    routeToMatrix (knob, processor, osc1LevelDest);
    knob.onMidiLearn = [] {};
    knob.onRevealInMatrix = [] {};
    window.addAndMakeVisible (knob);
    knob.setTopLeftPosition (20, 20);
    window.show();
    // A routing exists before the menu opens, so the menu has its modulation header and remove
    // item.
    ASSERT_TRUE (matrix::assignSource (processor, 5, osc1LevelDest));
    knob.setModulated (true);

    Pointer mouse (window);
    // A right-button press through the peer; the menu is already modal when this returns.
    mouse.send (knob, { 28, 28 }, juce::ModifierKeys::rightButtonModifier);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The press opened the menu instead of starting a value drag.
    EXPECT_FALSE (knob.isPressed()); // a menu press is no value press
    // The matching release, with no buttons, so the peer's button state is clean.
    mouse.send (knob, { 28, 28 }, 0);

    // The menu is a window of its own; it draws with the knob's look-and-feel.
    EXPECT_EQ (&menu->getLookAndFeel(), &window.lookAndFeel);
    const auto knobOnScreen = knob.getScreenBounds();
    const auto menuOnScreen = menu->getScreenBounds();
    // The menu must sit flush against one side of the knob, whichever side the screen allows.
    EXPECT_TRUE (menuOnScreen.getY() == knobOnScreen.getBottom() || menuOnScreen.getBottom() == knobOnScreen.getY()
                 || menuOnScreen.getX() == knobOnScreen.getRight() || menuOnScreen.getRight() == knobOnScreen.getX())
        << "menu " << menuOnScreen.toString() << " beside knob " << knobOnScreen.toString();
    // Saved at 2× for visual inspection; nothing is asserted on the image.
    saveSnapshot (menu->createComponentSnapshot (menu->getLocalBounds(), true, 2.0f), "knob-menu-2x");

    // The user picks "Reset to default" after the knob has gone.
    bound->setParameter (-20.0f);
    // Destroys the knob and its attachment while the menu is still up.
    bound.reset();
    // Ends the menu with the reset id, as a late pick by the user would.
    menu->exitModalState (KnobWidget::resetToDefault);
    // Menu closing finishes asynchronously, so openMenu is polled until it returns null.
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));
    // Pumps 50 ms more so any pending result callback has had its chance to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Read through the processor, since the knob no longer exists; −20 means the late choice
    // touched nothing.
    EXPECT_EQ (processor.apvts.getParameter ("osc1Level")->convertFrom0to1 (processor.apvts.getParameter ("osc1Level")->getValue()), -20.0f);
}

//==============================================================================
TEST (KnobDrop, OnlyModulatableKnobsTakeRealSources)
{
    struct Case
    {
        juce::var description;
        // The source number the drop should deliver, 1..7.
        int source; // 0: not taken
    };

    // Known names and integers 1..7 map to sources. Other names, letters in the wrong case,
    // numeric strings, out-of-range integers, doubles, void vars and over-wide int64 values are
    // all refused.
    const Case cases[] = {
        { "velocity", 1 }, { "lfo1", 5 },       { "dcw2Env", 7 },  { 3, 3 },       { 7, 7 },
        { juce::var (juce::int64 { 6 }), 6 },   { "noise", 0 },    { "LFO1", 0 },  { "5", 0 },
        { 0, 0 },          { 8, 0 },            { -1, 0 },         { 5.0, 0 },     { juce::var(), 0 },
        { juce::var (juce::int64 { 4294967301 }), 0 }, // 5 in its low bits: no wrap-around
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description.toString());
        KnobWidget knob (KnobWidget::standard, false, false);
        std::vector<int> dropped;
        knob.setDropHandler ([&] (int s) { dropped.push_back (s); return true; });
        // A fresh knob refuses every description until it is made modulatable.
        EXPECT_FALSE (knob.isInterestedInDragSource (dragOf (c.description))); // not modulatable yet

        knob.setModulatable();
        EXPECT_EQ (knob.isInterestedInDragSource (dragOf (c.description)), c.source != 0);

        // itemDropped is called even for refused descriptions, and the handler must still never
        // see them.
        knob.itemDropped (dragOf (c.description));
        EXPECT_EQ (dropped, c.source != 0 ? std::vector<int> { c.source } : std::vector<int>());
        // The ring comes on only when a source reached the handler and it returned true.
        EXPECT_EQ (knob.isModulated(), c.source != 0);
    }

    // Disabled, or made a plain knob again, it takes nothing.
    KnobWidget knob (KnobWidget::standard, false, false);
    knob.setModulatable();
    knob.setEnabled (false);
    // Disabled refuses, and enabling again accepts; the setting is checked on every query.
    EXPECT_FALSE (knob.isInterestedInDragSource (dragOf ("lfo1")));
    knob.setEnabled (true);
    EXPECT_TRUE (knob.isInterestedInDragSource (dragOf ("lfo1")));
    // Passing false makes the knob a plain one again.
    knob.setModulatable (false);
    EXPECT_FALSE (knob.isInterestedInDragSource (dragOf ("lfo1")));
}

TEST_F (Knobs, ADroppedSourceIsRoutedAndTheRingShowsOnlyWhenItWas)
{
    BoundKnob bound (processor, "osc1Level");
    auto& knob = bound.knob;
    routeToMatrix (knob, processor, osc1LevelDest);

    // The enter sets the drag hover, which the drop must clear.
    knob.itemDragEnter (dragOf ("lfo1"));
    knob.itemDropped (dragOf ("lfo1"));
    EXPECT_FALSE (knob.isDragHover());
    EXPECT_TRUE (knob.isModulated());
    // "lfo1" is source 5, routed into slot 2 at the matrix's starting amount of 0.35.
    EXPECT_EQ (slot (processor, 2), (Routing { 5, osc1LevelDest, 0.35f }));

    // A refused drop (the handler says no) leaves the ring as it was.
    KnobWidget refusing (KnobWidget::standard, false, false);
    refusing.setModulatable();
    // A handler returning false stands for a matrix with no room.
    refusing.setDropHandler ([] (int) { return false; });
    refusing.itemDragEnter (dragOf ("key"));
    refusing.itemDropped (dragOf ("key"));
    EXPECT_FALSE (refusing.isModulated());
    // Hover clears on a refused drop too.
    EXPECT_FALSE (refusing.isDragHover());

    // No handler: accepted as a target but nothing happens.
    KnobWidget unwired (KnobWidget::standard, false, false);
    unwired.setModulatable();
    // Accepted as a target by isInterestedInDragSource, but with no handler the drop changes
    // nothing.
    unwired.itemDropped (dragOf ("key"));
    EXPECT_FALSE (unwired.isModulated());
}

TEST_F (Knobs, DraggingASourceChipOntoTheKnobRoutesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The host is the drag-and-drop container that chip drags start in, and it shows a window peer
    // for real events.
    DragHost host;
    SourceChip chip ("modwheel", "MOD W");
    BoundKnob bound (processor, "osc1Level");
    routeToMatrix (bound.knob, processor, osc1LevelDest);
    host.addAndMakeVisible (chip);
    host.addAndMakeVisible (bound.knob);
    chip.setTopLeftPosition (10, 10);
    // 240 px right of the chip, so the drag has to travel between components.
    bound.knob.setTopLeftPosition (250, 10);
    host.show();

    Pointer mouse (host);
    // Press on the chip, then a 10 px move within it to start the drag.
    mouse.press (chip, { 40, 22 });
    mouse.moveTo (chip, { 50, 22 });
    // Two moves over the knob, so it gets an enter and then a move while the drag is active.
    mouse.moveTo (bound.knob, { 20, 30 });
    mouse.moveTo (bound.knob, { 28, 28 });
    EXPECT_TRUE (bound.knob.isDragHover());
    saveSnapshot (host.createComponentSnapshot (bound.knob.getBounds(), true, 3.0f), "knob-under-drag-3x");
    // Released over the knob, which drops the chip's description there.
    mouse.release (bound.knob, { 28, 28 });

    // The container's drag ends asynchronously after the release, hence the polling.
    EXPECT_TRUE (dispatchUntil ([&] { return ! host.isDragAndDropActive(); }));
    EXPECT_FALSE (bound.knob.isDragHover());
    EXPECT_TRUE (bound.knob.isModulated());
    // "modwheel" is source 3, placed in slot 2 at 0.35.
    EXPECT_EQ (slot (processor, 2), (Routing { 3, osc1LevelDest, 0.35f }));
}

//==============================================================================
TEST (KnobLearn, TheArcPulsesWhileLearningAndStopsWhenDone)
{
    KnobWidget knob (KnobWidget::standard, false, false);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    Stage stage (knob);
    const auto dial = standardDial();
    // 0.2 lies inside the arc of a 0.5 value.
    const auto arcPoint = dial.at (dial.track, angleOf (0.2));
    ASSERT_TRUE (putOnScreen (stage)); // the pulse runs where it can be seen

    knob.setLearning (true);
    EXPECT_TRUE (knob.isLearning());
    const auto started = juce::Time::getMillisecondCounter();
    // Waits for at least six ticks: the phase rises 1/30 per tick, so anything above 5.5/30 is
    // 6/30 or more.
    ASSERT_TRUE (dispatchUntil ([&] { return knob.getPulsePhase() > 5.5f / 30.0f; }));
    const auto elapsed = juce::Time::getMillisecondCounter() - started;
    // Six ticks at about 33 ms take around 200 ms; 150 ms leaves room for timer jitter.
    EXPECT_GE (elapsed, 5u * 30u); // ticks about every 33 ms, not faster

    // One tick advances by a thirtieth; the alpha follows the phase.
    const auto phase = knob.getPulsePhase();
    // The phase is always a whole number of 1/30 steps.
    EXPECT_NEAR (phase * 30.0f, std::round (phase * 30.0f), 1.0e-3f);
    // breath runs 0..1 with the phase, so the arc's alpha runs from half to full, 128..255; at
    // phase 6/30, sin(0.4 pi) ≈ 0.951 gives breath 0.976 and alpha 252.
    const auto breath = 0.5f + 0.5f * std::sin (2.0f * pi * phase);
    const auto alpha = (juce::uint8) juce::roundToInt (255.0f * (0.5f + 0.5f * breath));
    // Rendered at the same phase just read, over the accent-glowing track's hairline base.
    EXPECT_TRUE (colourAt (stage.render(), arcPoint, composite (theme::panel, { theme::hairline, theme::accent.withAlpha (alpha) })));

    knob.setLearning (false);
    // Stopping resets the phase at once.
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // Still 0 after 100 ms of messages, so no tick runs after learning ends.
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);
    // The arc is back to the solid accent.
    EXPECT_TRUE (colourAt (stage.render(), arcPoint, theme::accent));
}

TEST (KnobLearn, TheArmedStateShowsWhateverTheValue)
{
    // At its minimum a knob has no value arc to pulse; the track itself breathes in
    // the accent while a learn waits, so the armed state shows at every value.
    for (const double value : { 0.0, 0.5, 1.0 })
    {
        // At 0 there is no value arc, at 0.5 half the track has one, and at 1 all of it does.
        SCOPED_TRACE (value);
        KnobWidget knob (KnobWidget::standard, false, false);
        knob.setRange (0.0, 1.0);
        knob.setValue (value, juce::dontSendNotification);
        Stage stage (knob);
        ASSERT_TRUE (putOnScreen (stage));
        const auto dial = standardDial();
        const auto idle = stage.render();

        knob.setLearning (true);
        // Taken right after arming, before any tick.
        const auto armed = stage.render();
        // Taken after at least eight ticks, far enough along the pulse for the colour to have
        // moved.
        ASSERT_TRUE (dispatchUntil ([&] { return knob.getPulsePhase() > 7.5f / 30.0f; }));
        const auto breathing = stage.render();
        knob.setLearning (false);

        // Everywhere along the track: different from the idle knob, and moving.
        for (const double along : { 0.05, 0.3, 0.7, 0.95 })
        {
            // Zoomed by hand here, since raw pixels are compared across three images rather than
            // against one colour.
            const auto at = dial.at (dial.track, angleOf (along)) * zoom;
            const auto x = static_cast<int> (std::floor (at.x)), y = static_cast<int> (std::floor (at.y));
            const auto before = idle.getPixelAt (x, y);
            const auto now = armed.getPixelAt (x, y);
            const auto later = breathing.getPixelAt (x, y);
            // The armed state differs clearly from idle at every point of the track, including
            // points past the value.
            EXPECT_GT (channelDistance (now, before), 24) << "armed at " << along;
            // A smaller threshold: the pulse only needs to have moved since arming.
            EXPECT_GT (channelDistance (later, now), 8) << "breathing at " << along;
        }

        // Once done, the track is back to its hairline beyond the value.
        EXPECT_TRUE (colourAt (stage.render(), dial.at (dial.track, angleOf (0.7)), value > 0.7 ? theme::accent : theme::hairline));
    }
}

TEST (KnobFocus, AFocusedKnobDrawsTheOutlineAlongTheInsideOfItsDialSquare)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Window window;
    KnobWidget narrow (KnobWidget::standard, false, false); // as wide as its dial
    KnobWidget wide (KnobWidget::standard, false, false);   // 12 px each side of it
    KnobWidget square (KnobWidget::standard, false, false); // the dial alone, as the cards size a knob
    // 80 px wide leaves 12 px on each side of the 56 px dial.
    wide.setSize (80, 89);
    square.hideLabel();
    // Just the dial square, with no text rows below it.
    square.setSize (56, 56);
    window.addAndMakeVisible (narrow);
    window.addAndMakeVisible (wide);
    window.addAndMakeVisible (square);
    narrow.setTopLeftPosition (20, 20);
    wide.setTopLeftPosition (120, 20);
    // Spaced 100 px apart, so the three knobs never overlap in the window.
    square.setTopLeftPosition (220, 20);
    window.show();

    // Snapshots the window over one knob's bounds, so each image starts at that knob's top-left.
    const auto snapshot = [&] (KnobWidget& k) { return window.createComponentSnapshot (k.getBounds(), true, zoom); };
    const auto unfocused = snapshot (wide);
    // (10, 28) lies left of the wide knob's dial, which starts at x = 12; unfocused it is plain
    // panel.
    EXPECT_TRUE (colourAt (unfocused, { 10.0f, 28.0f }, theme::panel));

    for (auto* knob : { &narrow, &wide, &square })
    {
        // Focus arrives through the message loop, so it is polled before rendering.
        knob->grabKeyboardFocus();
        ASSERT_TRUE (dispatchUntil ([&] { return knob->hasKeyboardFocus (false); }));
        const auto image = snapshot (*knob);
        // The dial's left edge: 0 for the 56 px knobs and 12 for the wide one.
        const auto left = (knob->getWidth() - 56) / 2.0f;

        // The outline's 2 px run just inside the dial's square (the knob's bounds cut
        // away anything outside it), across the bottom and down both sides.
        EXPECT_TRUE (colourAt (image, { knob->getWidth() * 0.5f, 55.0f }, theme::accentBright));
        EXPECT_TRUE (colourAt (image, { left + 1.0f, 28.0f }, theme::accentBright));
        // left + 55 is the square's last column, inside its right edge.
        EXPECT_TRUE (colourAt (image, { left + 55.0f, 28.0f }, theme::accentBright));
        saveSnapshot (image, knob == &wide ? "knob-focused-wide-4x" : knob == &square ? "knob-focused-square-4x" : "knob-focused-4x");
    }
}

//==============================================================================
TEST_F (Knobs, KnobStatesForReview)
{
    // Row 1: the four size classes. Row 2: unipolar and bipolar values. Row 3:
    // hover, press, modulation, amount drag, drop glow, learning, disabled, no label.
    struct Board : public juce::Component
    {
        explicit Board (VestrelAudioProcessor& processor)
        {
            // Paired by index with the labels and with size classes 0..3.
            const char* const ids[] = { "glideTime", "outputGain", "osc1Level", "filterCutoff" };
            const char* const labels[] = { "Glide", "Master", "Level", "Cutoff" };
            int x = 10;
            for (int size = 0; size < 4; ++size)
            {
                // Owned by bound; the third argument sets the size class.
                auto& b = *bound.add (new BoundKnob (processor, ids[size], size));
                b.knob.setLabel (labels[size]);
                place (b.knob, x, 10);
                // A 12 px gap after each knob, whatever its width.
                x += b.knob.getWidth() + 12;
            }
            // These writes reach the knobs asynchronously; the wait at the end covers the cutoff
            // knob.
            bound[0]->setParameter (0.35f);
            bound[3]->setParameter (1200.0f);
            // 1200 Hz reads as "1.20 kHz".
            bound[3]->knob.setValueFormatter ([] (double v) { return juce::String (v / 1000.0, 2) + " kHz"; });

            x = 10;
            for (const auto& [bipolar, value, label] : { std::tuple { false, 0.0, "Min" }, std::tuple { false, 0.5, "Half" },
                                                          std::tuple { false, 1.0, "Max" }, std::tuple { true, 0.0, "Centre" },
                                                          std::tuple { true, 0.6, "Plus" }, std::tuple { true, -1.0, "Minus" } })
            {
                auto& k = add (bipolar, label);
                // Bipolar knobs get −1..1, so 0 is their centre and −1 their minimum.
                k.setRange (bipolar ? -1.0 : 0.0, 1.0);
                k.setValue (value, juce::dontSendNotification);
                place (k, x, 160);
                // A fixed 64 px stride for standard knobs 56 px wide.
                x += 64;
            }

            x = 10;
            // Captures x by reference, so each call places its knob 64 px after the last.
            const auto next = [&] (const char* label) -> KnobWidget& {
                auto& k = add (false, label);
                k.setRange (0.0, 1.0);
                k.setValue (0.6, juce::dontSendNotification);
                place (k, x, 260);
                x += 64;
                return k;
            };

            // Under C++17 the object expression runs before the arguments, so next has already
            // added the Hover knob when knobs.getLast() is read.
            next ("Hover").mouseEnter (mouseEvent (*knobs.getLast(), { 28, 28 }, { 28, 28 }));
            auto& pressed = next ("Press");
            pressed.mouseEnter (mouseEvent (pressed, { 28, 28 }, { 28, 28 }));
            pressed.mouseDown (mouseEvent (pressed, { 28, 28 }, { 28, 28 }));
            auto& plus = next ("Mod +");
            plus.setModulated (true);
            plus.getModulationAmount = [] { return 0.5f; };
            auto& minus = next ("Mod -");
            minus.setModulated (true);
            minus.getModulationAmount = [] { return -0.8f; };
            auto& amount = next ("Amount");
            amount.setModulated (true);
            amount.setModulationAmountHandlers ([] { return 0.3f; }, {}, [] (float) {}, {});
            // A press on the ring at (28, 1) starts an amount drag that stays active for the
            // snapshot.
            amount.mouseDown (mouseEvent (amount, { 28, 1 }, { 28, 1 }));
            auto& drop = next ("Drop");
            drop.setModulatable();
            // Left in drag hover so the glow shows.
            drop.itemDragEnter (dragOf ("lfo1"));
            next ("Learn").setLearning (true);
            // At its minimum, showing the track breathing with no value arc.
            auto& learnAtMinimum = next ("Learn 0");
            learnAtMinimum.setValue (0.0, juce::dontSendNotification);
            learnAtMinimum.setLearning (true);
            next ("Off").setEnabled (false);
            auto& bare = next ("Bare");
            bare.hideLabel();
            // Modulated with no label, to show the ring without text.
            bare.setModulated (true);

            // At least 420 px of content plus a 10 px margin, 360 px tall for three rows.
            setSize (juce::jmax (x, 420) + 10, 360);
        }

        KnobWidget& add (bool bipolar, const char* label)
        {
            // Owned by knobs; standard size, with false as the third argument.
            auto& k = *knobs.add (new KnobWidget (KnobWidget::standard, bipolar, false));
            k.setLabel (label);
            return k;
        }

        void place (juce::Component& c, int x, int y)
        {
            addAndMakeVisible (c);
            c.setTopLeftPosition (x, y);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (theme::background);
            // The panel is inset 4 px inside the background.
            drawPanel (g, getLocalBounds().reduced (4));
        }

        // Bound knobs for row 1; the plain knobs for the rest are in knobs.
        juce::OwnedArray<BoundKnob> bound;
        juce::OwnedArray<KnobWidget> knobs;
    };

    Board board (processor);
    // Waits for the cutoff knob to take its 1200 Hz value from the attachment before the snapshot.
    ASSERT_TRUE (dispatchUntil ([&] { return board.bound[3]->knob.getValue() > 1000.0; }));
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 3.0f);
    // Only guards against a blank image; the saved snapshot is for visual review.
    EXPECT_GT (inkedPixels (image), 0);
    saveSnapshot (image, "knobs-3x");
}
