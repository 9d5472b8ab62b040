/*
 * Tests the small widgets and attachment helpers against a real processor's parameter tree. These
 * are the tab button, the choice dropdown, the slider, combo box and button attachments, and
 * setupLabel. HostView listens to one parameter as a host would and logs gesture begins, ends and
 * values in order. gestureAround builds the sequence a single gesture should produce. setFromHost
 * writes from a separate thread, so a control can only learn of that write later; the tests wait
 * for it with dispatchUntil. mouseAt builds synthetic drag events that are handed straight to a
 * control's handlers.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/SetupLabel.h"
#include "ui/widgets/TabButton.h"

#include <string>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// What a host sees of one parameter: gesture brackets and the values in between.
struct HostView final : public juce::AudioProcessorParameter::Listener
{
    // The listener is added in the constructor and removed in the destructor, so a HostView must
    // not outlive its parameter.
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ("value");
        // newValue is normalised; convertFrom0to1 maps it back to the parameter's range. For a
        // choice, the third item is logged as 2.0, not 1.0.
        values.push_back (parameter.convertFrom0to1 (newValue));
    }

    // Gesture edges and values share one log, so their relative order can be checked.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
    std::vector<float> values;
};

// The bracket of one gesture around `count` writes.
std::vector<std::string> gestureAround (size_t count)
{
    // gestureAround (3) gives begin, value, value, value, end.
    std::vector<std::string> expected { "begin" };
    expected.insert (expected.end(), count, "value");
    expected.push_back ("end");
    return expected;
}

// Writes a parameter the way a host's automation does: from a thread of its own.
void setFromHost (juce::RangedAudioParameter& parameter, float value)
{
    // The lambda captures by reference, and join returns before the function does, so the
    // references stay valid. The write happens off the message thread, so an attached control sees
    // it only asynchronously.
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (value)); });
    host.join();
}

struct SmallControls : public ::testing::Test
{
    // The result is dereferenced, so callers pass only ids the tree holds.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    // The value the tree's state holds for the parameter (written behind the
    // parameter by the tree's timer, and what its undo manager records).
    juce::var storedValue (const char* id)
    {
        // Finds the state child whose "id" property matches, then reads its "value" property.
        return processor.apvts.state.getChildWithProperty ("id", id).getProperty ("value");
    }

    VestrelAudioProcessor processor;
    LookAndFeel lookAndFeel;
};

// A mouse event on a component, as a drag would deliver it.
juce::MouseEvent mouseAt (juce::Component& component, float x, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // The position takes x from the argument but y from the press point, so every event describes
    // a horizontal drag. Both times are now, and the click count is 1.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, downAt.y },
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downAt, now, 1, dragged);
}
} // namespace

//==============================================================================
TEST_F (SmallControls, TabButtonClickFlipsItIntoTheSelectedLook)
{
    // The constructor sets a 96 x 56 size and uses the caption as the accessible title.
    TabButton tab ("Osc 1");
    EXPECT_EQ (tab.getWidth(), 96);
    EXPECT_EQ (tab.getHeight(), 56);
    EXPECT_EQ (tab.getTitle(), "Osc 1");
    EXPECT_TRUE (tab.getWantsKeyboardFocus());
    EXPECT_EQ (tab.getRadioGroupId(), 0);
    EXPECT_TRUE (tab.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    tab.setSize (80, 30);

    std::vector<bool> seenByOwner;
    // Records the toggle state seen inside onClick: true on the first click shows the toggle flips
    // before the owner is told.
    tab.onClick = [&] { seenByOwner.push_back (tab.getToggleState()); };

    const auto before = tab.createComponentSnapshot (tab.getLocalBounds());
    // (4, 15) is near the left edge at mid-height of the 80 x 30 tab, away from the caption.
    EXPECT_TRUE (pixelIs (before, 4, 15, theme::surface));

    tab.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return ! seenByOwner.empty(); }));
    EXPECT_EQ (seenByOwner, std::vector<bool> { true });
    // A click first flashes the pressed look (drawn once), then the button rests "on".
    const auto selectedFill = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);
    const auto flash = tab.createComponentSnapshot (tab.getLocalBounds());
    // Taken while the button is still down, so the hover wash and the shadow both sit over the
    // selected fill.
    EXPECT_TRUE (pixelIs (flash, 4, 15, composite (selectedFill, { theme::hoverWash, theme::shadow })));
    // The pressed state clears later, so the test waits for buttonNormal before checking the
    // resting look.
    ASSERT_TRUE (dispatchUntil ([&] { return tab.getState() == juce::Button::buttonNormal; }));

    const auto after = tab.createComponentSnapshot (tab.getLocalBounds());
    EXPECT_TRUE (pixelIs (after, 4, 15, selectedFill));
    // The top row at the centre shows the selected marker colour.
    EXPECT_TRUE (pixelIs (after, 40, 1, theme::accentDeep));
    EXPECT_TRUE (pixelIs (after, 0, 15, selectedFill.overlaidWith (juce::Colour (0x8CC8F500))));

    // A second click toggles back, and the owner sees false.
    tab.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return seenByOwner.size() == 2; }));
    EXPECT_FALSE (seenByOwner.back());
}

TEST_F (SmallControls, TabButtonTextColourFollowsStateAndEnablement)
{
    struct Case
    {
        bool on, hovered, enabled;
        juce::Colour text;
    };

    // Off shows normal text, and on or hovered shows bright text. Disabled shows muted text even
    // when on.
    const Case cases[] = {
        { false, false, true, theme::text },
        { true, false, true, theme::textBright },
        { false, true, true, theme::textBright },
        { true, false, false, theme::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on " : "off ") + (c.hovered ? "hovered " : "") + (c.enabled ? "" : "disabled"));
        TabButton tab (juce::String::fromUTF8 ("\xe2\x96\xa0")); // ■: solid, so its middle shows the colour itself
        tab.setSize (80, 30);
        tab.setToggleState (c.on, juce::dontSendNotification);
        tab.setEnabled (c.enabled);

        auto image = blankImage (80, 30);
        {
            juce::Graphics g (image);
            tab.paintButton (g, c.hovered, false);
        }

        // The background is sampled at (4, 15) and the strongest differing pixel in the middle
        // area is taken as the glyph colour. Comparing hex strings makes a failure readable.
        EXPECT_EQ (hex (strongestInk (image, { 20, 2, 40, 26 }, image.getPixelAt (4, 15))), hex (c.text));
    }
}

TEST_F (SmallControls, TabButtonBoundWithAnAttachmentWritesInOneGestureAndFollowsTheHost)
{
    TabButton legato ("Legato");
    // The returned attachment is held for the whole test; the binding lasts only while it lives.
    auto attachment = makeButtonAttachment (processor.apvts, "legato", legato);
    HostView host (parameter ("legato"));

    // A click on the message thread must reach the host as exactly one begin, value, end.
    legato.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return ! host.events.empty() && host.events.back() == "end"; }));
    EXPECT_EQ (host.events, gestureAround (1));
    EXPECT_EQ (host.values.back(), 1.0f);

    // Setting 0 from another thread must untick the button once the message loop runs.
    setFromHost (parameter ("legato"), 0.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return ! legato.getToggleState(); }));
}

//==============================================================================
TEST_F (SmallControls, ChoiceDropdownListsTheChoicesInCapitals)
{
    ChoiceDropdown dropdown (processor.apvts, "noiseColour", "Noise colour");
    auto& box = dropdown.comboBox;

    // The three choices are capitalised, and item ids are one-based, so index i has id i + 1.
    ASSERT_EQ (box.getNumItems(), 3);
    const char* const texts[] = { "WHITE", "PINK", "BROWN" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (box.getItemText (i), texts[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    // Id 1 is the first item, the parameter's default.
    EXPECT_EQ (box.getSelectedId(), 1); // the parameter's default, "white"
    EXPECT_NE (dropdown.attachment, nullptr);
    EXPECT_EQ (box.getTitle(), "Noise colour");
    EXPECT_EQ (box.getTooltip(), "Noise colour");
    EXPECT_EQ (box.getHelpText(), "Choose noise colour.");
    // A wheel over the box (scrolling a crowded card) leaves the choice alone.
    juce::MouseWheelDetails wheel { 0.0f, -1.0f, false, false, false };
    // A wheel event handed straight to the box must leave the selection at id 1.
    box.mouseWheelMove (mouseAt (box, 10.0f, { 10.0f, 10.0f }, false), wheel);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_TRUE (box.getWantsKeyboardFocus());
    EXPECT_TRUE (box.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (box.getParentComponent(), &dropdown);

    dropdown.setBounds (0, 0, 100, 24);
    // The box fills the whole dropdown.
    EXPECT_EQ (box.getBounds(), dropdown.getLocalBounds());
}

TEST_F (SmallControls, ChoiceDropdownOnAMissingOrNonChoiceParameter)
{
    // An unknown id yields an empty box and no attachment.
    ChoiceDropdown unknown (processor.apvts, "noSuchParameter", "Nothing");
    EXPECT_EQ (unknown.comboBox.getNumItems(), 0);
    EXPECT_EQ (unknown.attachment, nullptr);

    // A parameter that exists but is not a choice still gets an attachment, though the box lists
    // nothing.
    ChoiceDropdown notAChoice (processor.apvts, "filterCutoff", "Cutoff");
    EXPECT_EQ (notAChoice.comboBox.getNumItems(), 0);
    EXPECT_NE (notAChoice.attachment, nullptr);
}

TEST_F (SmallControls, ChoiceDropdownIdealWidthFitsTheWidestItem)
{
    // WHITE, PINK and BROWN are narrow: the floor of 88 px holds.
    EXPECT_EQ (ChoiceDropdown (processor.apvts, "noiseColour", "Noise colour").getIdealWidth(), 88);

    ChoiceDropdown destinations (processor.apvts, "mod1Dest", "Destination");
    int widest = 0;
    // Recomputes that rule: each item is measured, rounded up with ceil, and the largest is kept.
    for (int i = 0; i < destinations.comboBox.getNumItems(); ++i)
        widest = juce::jmax (widest, juce::roundToInt (std::ceil (makeFont (fontSpecFor (FontRole::value))
                                                                    .getStringWidthFloat (destinations.comboBox.getItemText (i)))));

    // Guards that the destination names really exceed the floor, so the next check tests the
    // measured branch.
    EXPECT_GT (widest + 42, 88);
    EXPECT_EQ (destinations.getIdealWidth(), widest + 42);
}

TEST_F (SmallControls, ChoiceDropdownChoiceIsOneGestureAndTheHostMovesTheBox)
{
    ChoiceDropdown dropdown (processor.apvts, "noiseColour", "Noise colour");
    HostView host (parameter ("noiseColour"));

    // A synchronous selection writes index 2 (id 3 minus one) in one gesture.
    dropdown.comboBox.setSelectedId (3, juce::sendNotificationSync); // the user picks BROWN
    EXPECT_EQ (host.events, gestureAround (1));
    EXPECT_EQ (host.values, std::vector<float> { 2.0f });

    // Writing index 1 from the host must move the box to id 2 and show its text.
    setFromHost (parameter ("noiseColour"), 1.0f); // automation moves it to pink
    EXPECT_TRUE (dispatchUntil ([&] { return dropdown.comboBox.getSelectedId() == 2; }));
    EXPECT_EQ (dropdown.comboBox.getText(), "PINK");
}

TEST_F (SmallControls, EachChoiceIsItsOwnUndoStep)
{
    ChoiceDropdown dropdown (processor.apvts, "noiseColour", "Noise colour");

    // The tree records a value when its timer copies the parameter into its state.
    dropdown.comboBox.setSelectedId (2, juce::sendNotificationSync);
    // Waiting until the stored state holds each choice lets the tree record them as separate
    // steps.
    ASSERT_TRUE (dispatchUntil ([&] { return static_cast<int> (storedValue ("noiseColour")) == 1; }));
    dropdown.comboBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (dispatchUntil ([&] { return static_cast<int> (storedValue ("noiseColour")) == 2; }));

    // One undo goes back from index 2 to index 1. The parameter holds it at once, and the box
    // follows on the message loop.
    ASSERT_TRUE (processor.apvts.undoManager->undo());
    EXPECT_EQ (parameter ("noiseColour").convertFrom0to1 (parameter ("noiseColour").getValue()), 1.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return dropdown.comboBox.getSelectedId() == 2; }));
}

//==============================================================================
TEST_F (SmallControls, SliderDragIsOneGestureAroundAllItsWrites)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 20);
    auto attachment = makeSliderAttachment (processor.apvts, "noiseRouting", slider);
    ASSERT_NE (attachment, nullptr);
    HostView host (parameter ("noiseRouting"));

    // The press at x 40 and the drags to 100 and 160 each write once, always further right, so the
    // three values rise.
    const juce::Point<float> down { 40.0f, 10.0f };
    slider.mouseDown (mouseAt (slider, down.x, down, false));
    slider.mouseDrag (mouseAt (slider, 100.0f, down, true));
    slider.mouseDrag (mouseAt (slider, 160.0f, down, true));
    slider.mouseUp (mouseAt (slider, 160.0f, down, true));

    EXPECT_EQ (host.events, gestureAround (3));
    ASSERT_EQ (host.values.size(), 3u);
    EXPECT_LT (host.values[0], host.values[1]);
    EXPECT_LT (host.values[1], host.values[2]);
    // The last value the host saw matches where the slider ended.
    EXPECT_NEAR (host.values.back(), static_cast<float> (slider.getValue()), 1.0e-6f);
}

TEST_F (SmallControls, SliderAttachmentTakesTheParametersRangeAndFollowsTheHost)
{
    juce::Slider slider;
    auto attachment = makeSliderAttachment (processor.apvts, "filterCutoff", slider);
    ASSERT_NE (attachment, nullptr);

    // The range and the default both come from the parameter; double-click returns the default.
    EXPECT_EQ (slider.getMinimum(), 20.0);
    EXPECT_EQ (slider.getMaximum(), 20000.0);
    EXPECT_EQ (slider.getValue(), 20000.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 20000.0);

    setFromHost (parameter ("filterCutoff"), 700.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (slider.getValue() - 700.0) < 0.01; }));
}

// The controls read and write every parameter as the framework's own attachments
// would: the same range, steps, skew, texts and double-click value on a slider,
// and the same slider position, combo box item and button state for each value
// set on the message thread, shown before the change returns.
TEST_F (SmallControls, AttachedControlsShowEveryParameterAsTheFrameworksAttachmentsDo)
{
    for (auto* raw : processor.getParameters())
    {
        // Every parameter is dereferenced as ranged.
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (raw);
        SCOPED_TRACE (p.paramID.toStdString());

        juce::Slider ours, theirs;
        juce::ComboBox oursBox, theirsBox;
        juce::ToggleButton oursButton, theirsButton;

        // A box offers as many items as the parameter has values, or a few.
        const auto items = juce::jlimit (2, 6, p.getNumSteps());
        for (int i = 1; i <= items; ++i)
            for (auto* box : { &oursBox, &theirsBox })
                box->addItem (juce::String (i), i);

        // Ours and the framework's reference attachments bind to the same parameter side by side,
        // so every later check compares them.
        auto slider = makeSliderAttachment (processor.apvts, p.paramID, ours);
        auto box = makeComboBoxAttachment (processor.apvts, p.paramID, oursBox);
        auto button = makeButtonAttachment (processor.apvts, p.paramID, oursButton);
        juce::SliderParameterAttachment sliderReference (p, theirs, processor.apvts.undoManager);
        juce::ComboBoxParameterAttachment boxReference (p, theirsBox, processor.apvts.undoManager);
        juce::ButtonParameterAttachment buttonReference (p, theirsButton, processor.apvts.undoManager);

        EXPECT_EQ (ours.getMinimum(), theirs.getMinimum());
        EXPECT_EQ (ours.getMaximum(), theirs.getMaximum());
        EXPECT_EQ (ours.getInterval(), theirs.getInterval());
        EXPECT_EQ (ours.getSkewFactor(), theirs.getSkewFactor());
        EXPECT_EQ (ours.getDoubleClickReturnValue(), theirs.getDoubleClickReturnValue());

        // Twenty-one proportions are tested: 0, 0.05 and so on up to 1.
        for (int i = 0; i <= 20; ++i)
        {
            const auto proportion = i / 20.0;
            const auto value = theirs.proportionOfLengthToValue (proportion);
            EXPECT_EQ (ours.proportionOfLengthToValue (proportion), value);
            EXPECT_EQ (ours.valueToProportionOfLength (value), theirs.valueToProportionOfLength (value));
            // A value between the steps lands on the same step (written by neither).
            ours.setValue (value + 0.3, juce::dontSendNotification);
            theirs.setValue (value + 0.3, juce::dontSendNotification);
            EXPECT_EQ (ours.getValue(), theirs.getValue());

            const auto text = theirs.getTextFromValue (value);
            EXPECT_EQ (ours.getTextFromValue (value), text);
            EXPECT_EQ (ours.getValueFromText (text), theirs.getValueFromText (text)) << text;

            // The framework's slider shows the value sent, ours the value the
            // parameter keeps, which can differ in the last bit of a float.
            p.setValueNotifyingHost (static_cast<float> (proportion));
            // The tolerance is one millionth of the range; for a 20 to 20000 range that is about
            // 0.02.
            EXPECT_NEAR (ours.getValue(), theirs.getValue(), 1.0e-6 * (theirs.getMaximum() - theirs.getMinimum())) << proportion;
            EXPECT_EQ (oursBox.getSelectedItemIndex(), theirsBox.getSelectedItemIndex()) << proportion;
            EXPECT_EQ (oursButton.getToggleState(), theirsButton.getToggleState()) << proportion;
        }
    }
}

TEST_F (SmallControls, AttachmentsToAMissingParameterAreNullAndLeaveTheControlAlone)
{
    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    slider.setValue (3.0, juce::dontSendNotification);
    // With no parameter, the helper returns null and leaves the slider's range and value as they
    // were.
    EXPECT_EQ (makeSliderAttachment (processor.apvts, "noSuchParameter", slider), nullptr);
    EXPECT_EQ (slider.getMaximum(), 10.0);
    EXPECT_EQ (slider.getValue(), 3.0);

    juce::ComboBox box;
    EXPECT_EQ (makeComboBoxAttachment (processor.apvts, "noSuchParameter", box), nullptr);
}

//==============================================================================
TEST_F (SmallControls, SetupLabelMakesAStaticCaptionThatClicksPassThrough)
{
    juce::Component card;
    card.setBounds (0, 0, 100, 40);
    card.setVisible (true);
    juce::Label label;
    card.addAndMakeVisible (label);
    label.setBounds (card.getLocalBounds());

    const auto font = makeFont (fontSpecFor (FontRole::label));
    // The two adjacent literals join into one string.
    setupLabel (label, "vel\xe2\x86\x92" "drive", font, theme::textDim);

    EXPECT_EQ (label.getText(), juce::String::fromUTF8 ("vel\xe2\x86\x92" "drive"));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), theme::textDim);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    // The point inside the label returns the card, so the label lets mouse clicks through.
    EXPECT_EQ (card.getComponentAt (50, 20), &card);
}
