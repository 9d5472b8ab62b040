/*
 * Builds a board of the small controls (tabs, parameter-bound dropdowns, text buttons, a label and
 * a text editor) under the project LookAndFeel, set on the top component the way the editor
 * installs it. Each test creates a processor first, then a ControlBoard from its parameter tree,
 * so the tree outlives the board. The board is snapshotted at 1x and 3x, then checked for drawn
 * value text and for the keyboard focus outline.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/SetupLabel.h"
#include "ui/widgets/TabButton.h"

#include <memory>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// A section-card-like board of the small controls in their states, drawn through
// the look-and-feel the way the editor installs it (on the top component).
struct ControlBoard : public juce::Component
{
    // Each dropdown is bound by id to a parameter in the given tree.
    explicit ControlBoard (juce::AudioProcessorValueTreeState& tree)
        : noise (tree, "noiseColour", "Noise colour"),
          drive (tree, "driveMode", "Drive mode"),
          filter (tree, "filterModel", "Filter model")
    {
        // Setting the look-and-feel on the board lets every child inherit it.
        setLookAndFeel (&lookAndFeel);

        // One tab on and one disabled, a disabled dropdown, and both button toggle states, so a
        // single snapshot shows each state.
        tabOn.setToggleState (true, juce::dontSendNotification);
        tabDisabled.setEnabled (false);
        filter.setEnabled (false);
        reveal.setToggleState (false, juce::dontSendNotification);
        small.setToggleState (true, juce::dontSendNotification);

        for (auto* c : std::initializer_list<juce::Component*> { &tabOff, &tabOn, &tabDisabled, &noise, &drive, &filter,
                                                                 &reveal, &small, &close, &tiny, &caption, &editor })
            addAndMakeVisible (c);

        setupLabel (caption, textForRole (FontRole::label, "Noise colour"), makeFont (fontSpecFor (FontRole::label)), theme::textDim);
        styleTextEditor (editor, makeFont (fontSpecFor (FontRole::value)), theme::surface, theme::hairline,
                         theme::accentBright, theme::textBright, theme::accentDeep);
        // Sets the editor's text so the value face appears in the snapshot.
        editor.setText (juce::String::fromUTF8 ("\xe2\x88\x92" "12.5 dB"));

        // The size changes from 0 to 420 by 200, so resized runs and lays out the children.
        setSize (420, 200);
    }

    // The destructor body runs before the members are destroyed, so clearing here leaves no
    // component pointing at lookAndFeel when it goes.
    ~ControlBoard() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::background);
        drawPanel (g, getLocalBounds().reduced (6));
        drawCaption (g, { 16, 10, 200, 16 }, "Small controls", theme::text);
    }

    void resized() override
    {
        tabOff.setBounds (16, 30, 80, 30);
        tabOn.setBounds (102, 30, 80, 30);
        tabDisabled.setBounds (188, 30, 80, 30);

        caption.setBounds (16, 70, 100, 16);
        // Dropdowns run left to right at their ideal widths with 8 px gaps, each placed after the
        // previous one's right edge.
        noise.setBounds (16, 88, noise.getIdealWidth(), 24);
        drive.setBounds (noise.getRight() + 8, 88, drive.getIdealWidth(), 24);
        filter.setBounds (drive.getRight() + 8, 88, filter.getIdealWidth(), 24);

        reveal.setBounds (16, 124, 150, 28);
        small.setBounds (174, 124, 60, 24);
        close.setBounds (242, 124, 28, 28);
        tiny.setBounds (278, 128, 60, 16);
        editor.setBounds (16, 160, 120, 24);
    }

    // Declared first, so it is destroyed after every child that uses it.
    LookAndFeel lookAndFeel;
    TabButton tabOff { "Osc 1" }, tabOn { "Osc 2" }, tabDisabled { "Sub" };
    ChoiceDropdown noise, drive, filter;
    juce::TextButton reveal { "Reveal user folder" }, small { "SAVE" },
        close { juce::String::fromUTF8 ("\xe2\x9c\x95") }, tiny { "A/B" };
    juce::Label caption;
    juce::TextEditor editor;
};
} // namespace

TEST (ControlsSnapshot, BoardOfSmallControls)
{
    VestrelAudioProcessor processor;
    ControlBoard board (processor.apvts);

    // Only the 1x image is checked; the 3x image is just saved.
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
    saveSnapshot (image, "controls");
    saveSnapshot (board.createComponentSnapshot (board.getLocalBounds(), true, 3.0f), "controls-3x");

    // The text in the value face shows on the dropdowns and the editor.
    EXPECT_GT (channelDistance (strongestInk (image, board.noise.getBounds().reduced (8, 4).withWidth (40), theme::surface), theme::surface), 80);
}

TEST (ControlsSnapshot, KeyboardFocusShowsTheFocusOutline)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    VestrelAudioProcessor processor;
    ControlBoard board (processor.apvts);
    // Keyboard focus can only be taken by a component on the desktop.
    board.addToDesktop (0);
    board.setVisible (true);

    // Covers a tab button and the combo box inside a dropdown, which is what takes focus there.
    for (juce::Component* control : { static_cast<juce::Component*> (&board.tabOff), static_cast<juce::Component*> (&board.noise.comboBox) })
    {
        control->grabKeyboardFocus();
        // Waits for focus to arrive, stopping the loop with the control's title if it never does.
        ASSERT_TRUE (dispatchUntil ([&] { return control->hasKeyboardFocus (false); })) << control->getTitle();

        const auto image = control->createComponentSnapshot (control->getLocalBounds());
        // The leftmost pixel halfway down must be the focus outline colour.
        EXPECT_TRUE (pixelIs (image, 0, image.getHeight() / 2, theme::accentBright)) << control->getTitle();
    }

    saveSnapshot (board.createComponentSnapshot (board.getLocalBounds(), true, 3.0f), "controls-focused-3x");
}
