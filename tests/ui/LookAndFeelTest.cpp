#include <gtest/gtest.h>

#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{

// The role's font at that height, drawn with the role's embedded face (a font that
// only named the family would draw nothing where the family isn't installed).
::testing::AssertionResult isRoleFont (const juce::Font& font, FontRole role, float height)
{
    const auto expected = makeFont (fontSpecFor (role)).withHeight (height);

    if (describeFont (font) != describeFont (expected))
        return ::testing::AssertionFailure() << describeFont (font) << ", expected " << describeFont (expected);

    if (font.getTypefacePtr() != expected.getTypefacePtr())
        return ::testing::AssertionFailure() << describeFont (font) << " is not drawn with the embedded face";

    return ::testing::AssertionSuccess();
}

// A solid square: its middle pixels are fully inked, so they show the text colour itself.
const auto solidGlyph = juce::String::fromUTF8 ("\xe2\x96\xa0");

// Components drawn through the look-and-feel, as the editor will install it.
struct VestrelLookAndFeel : public ::testing::Test
{
    LookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
TEST_F (VestrelLookAndFeel, TextButtonFontFollowsHeightAndText)
{
    struct Case
    {
        int height;
        const char* text;
        FontRole role;
        float fontHeight;
    };

    const Case cases[] = {
        { 24, "Reveal user folder", FontRole::label, 10.0f }, // short buttons are captions whatever the text
        { 25, "Reveal user folder", FontRole::body, 14.0f },
        { 40, "Reveal user folder", FontRole::body, 14.0f },
        { 25, "\xe2\x9c\x95", FontRole::label, 10.0f },  // ✕: one character
        { 25, "75", FontRole::label, 10.0f },            // digits count as capitals
        { 25, "SAVE", FontRole::label, 10.0f },
        { 25, "A/B", FontRole::label, 10.0f },
        { 25, "FILTER", FontRole::body, 14.0f },         // six capitals read as a word
        { 25, "Save", FontRole::body, 14.0f },
        { 25, "ok", FontRole::label, 10.0f },            // two characters at most
        { 25, "\xe2\x86\x92\xe2\x86\x92", FontRole::label, 10.0f }, // →→ is two characters, six bytes
        { 20, "Reveal user folder", FontRole::label, 10.0f },
        { 19, "Reveal user folder", FontRole::label, 11.0f }, // lower than 20: height − 8
        { 16, "Reveal user folder", FontRole::label, 8.0f },
        { 12, "OK", FontRole::label, 8.0f },             // never below 8
    };

    for (const auto& c : cases)
    {
        juce::TextButton button (juce::String::fromUTF8 (c.text));
        EXPECT_TRUE (isRoleFont (lookAndFeel.getTextButtonFont (button, c.height), c.role, c.fontHeight))
            << c.height << " px, \"" << c.text << "\"";
    }
}

TEST_F (VestrelLookAndFeel, FontsOfAlertsMenusComboBoxesAndSliderPopups)
{
    juce::ComboBox box;
    juce::Slider slider;
    juce::Label label;
    label.setFont (juce::Font (17.0f));

    EXPECT_TRUE (isRoleFont (lookAndFeel.getAlertWindowTitleFont(), FontRole::dialogTitle, 20.0f));
    EXPECT_TRUE (isRoleFont (lookAndFeel.getAlertWindowMessageFont(), FontRole::body, 14.0f));
    EXPECT_TRUE (isRoleFont (lookAndFeel.getAlertWindowFont(), FontRole::body, 14.0f));
    EXPECT_TRUE (isRoleFont (lookAndFeel.getPopupMenuFont(), FontRole::body, 14.0f));
    EXPECT_TRUE (isRoleFont (lookAndFeel.getComboBoxFont (box), FontRole::value, 11.0f));
    EXPECT_TRUE (isRoleFont (lookAndFeel.getSliderPopupFont (slider), FontRole::value, 11.0f));
    EXPECT_EQ (describeFont (lookAndFeel.getLabelFont (label)), describeFont (juce::Font (17.0f)));
}

TEST_F (VestrelLookAndFeel, EveryButtonOfADialogReadsInTheBodyType)
{
    // The notices' "OK" beside the Save dialog's "Save" and "Cancel" and the Replace
    // dialog's "Replace": one type and size, whatever the text.
    juce::AlertWindow dialog ("Preset not loaded", "Nothing was changed.", juce::MessageBoxIconType::NoIcon);
    dialog.setLookAndFeel (&lookAndFeel);

    for (const auto* text : { "OK", "Save", "Cancel", "Replace" })
        dialog.addButton (text, 1);

    int buttons = 0;

    for (auto* child : dialog.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            EXPECT_TRUE (isRoleFont (lookAndFeel.getTextButtonFont (*button, button->getHeight()), FontRole::body, 14.0f))
                << button->getButtonText();
        }
    }

    EXPECT_EQ (buttons, 4);

    // A notice as the editor shows it, for a person to look at.
    juce::AlertWindow notice ("Preset not loaded", "\"Pad.xml\" is not a preset file. Nothing was changed.",
                              juce::MessageBoxIconType::NoIcon);
    notice.setLookAndFeel (&lookAndFeel);
    notice.addButton ("OK", 1);
    notice.setSize (notice.getWidth(), notice.getHeight()); // laid out once

    for (const auto scale : { 0.75f, 1.0f, 1.25f, 1.5f })
        saveSnapshot (notice.createComponentSnapshot (notice.getLocalBounds(), true, scale),
                      "notice-dialog-" + juce::String (juce::roundToInt (scale * 100.0f)));

    notice.setLookAndFeel (nullptr);
    dialog.setLookAndFeel (nullptr);
}

TEST_F (VestrelLookAndFeel, EveryMenuHasRowsOfOneHeightAndALongListOpensInColumns)
{
    // Whatever height the opener asks for (none, a small drop-down's, the matrix
    // box's), a row is as high, and a separator stays thin.
    for (const auto asked : { 0, 15, 24, 34 })
    {
        SCOPED_TRACE (asked);
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("resonance", false, asked, width, height);
        EXPECT_EQ (height, 24);
        lookAndFeel.getIdealPopupMenuItemSize ({}, true, asked, width, height);
        EXPECT_LE (height, 10);
    }

    struct Case
    {
        int items, columns;
    };

    // The filter models, the sources, the matrix destinations (23).
    for (const auto& c : { Case { 4, 1 }, Case { 8, 1 }, Case { 12, 1 }, Case { 13, 2 }, Case { 23, 2 } })
    {
        SCOPED_TRACE (c.items);
        juce::ComboBox box;
        juce::Label label;
        box.setSize (160, 34);

        for (int i = 1; i <= c.items; ++i)
            box.addItem ("item " + juce::String (i), i);

        const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getStandardItemHeight(), 24);
        EXPECT_EQ (options.getMinimumNumColumns(), c.columns);
        EXPECT_EQ (options.getMaximumNumColumns(), c.columns);
        EXPECT_EQ (options.getTargetComponent(), &box);
    }
}

TEST_F (VestrelLookAndFeel, ButtonTextColourFollowsToggleHoverAndEnablement)
{
    struct Case
    {
        bool toggled, hovered, enabled;
        juce::Colour text;
    };

    const Case cases[] = {
        { false, false, true, theme::text },
        { true, false, true, theme::textBright }, // on, even with the mouse away
        { false, true, true, theme::textBright },
        { false, false, false, theme::textMuted },
        { true, true, false, theme::textMuted },  // disabled wins
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.toggled ? "on " : "off ") + (c.hovered ? "hovered " : "") + (c.enabled ? "" : "disabled"));
        juce::TextButton button (solidGlyph);
        button.setBounds (0, 0, 60, 30);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        auto image = blankImage (60, 30);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.hovered, false);
            lookAndFeel.drawButtonText (g, button, c.hovered, false);
        }

        // The card behind: the selected card when on, washed when hovered or disabled.
        auto card = c.toggled ? juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow) : theme::surface;
        if (c.hovered)
            card = card.overlaidWith (theme::hoverWash);
        if (! c.enabled)
            card = card.overlaidWith (theme::shadowStrong);

        EXPECT_TRUE (pixelIs (image, 4, 15, card));
        EXPECT_EQ (hex (strongestInk (image, { 8, 2, 44, 26 }, card)), hex (c.text));
    }
}

TEST_F (VestrelLookAndFeel, ButtonColourIdsChangeNothing)
{
    for (bool on : { false, true })
    {
        juce::TextButton plain ("Save"), coloured ("Save");

        for (auto* button : { &plain, &coloured })
        {
            button->setLookAndFeel (&lookAndFeel);
            button->setBounds (0, 0, 80, 30);
            button->setToggleState (on, juce::dontSendNotification);
        }

        coloured.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        coloured.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
        coloured.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);
        coloured.setColour (juce::TextButton::textColourOnId, juce::Colours::yellow);

        const auto plainImage = plain.createComponentSnapshot (plain.getLocalBounds());
        EXPECT_TRUE (sameImage (plainImage, coloured.createComponentSnapshot (coloured.getLocalBounds()))) << (on ? "on" : "off");
        EXPECT_GT (channelDistance (strongestInk (plainImage, { 8, 2, 64, 26 }, theme::surface), theme::surface), 60);

        for (auto* button : { &plain, &coloured })
            button->setLookAndFeel (nullptr);
    }
}

TEST_F (VestrelLookAndFeel, ComboBoxArrowAndCardShowWhetherItIsEnabled)
{
    // A 120 × 28 box: the arrow's left arm runs through the centre of pixel (104, 14).
    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.addItem ("WHITE", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, 120, 28);
        box.setEnabled (enabled);

        const auto image = box.createComponentSnapshot (box.getLocalBounds());
        EXPECT_TRUE (pixelIs (image, 104, 14, enabled ? theme::text : theme::textMuted));
        EXPECT_TRUE (pixelIs (image, 114, 22, enabled ? theme::surface : theme::surface.overlaidWith (theme::shadowStrong)));
        EXPECT_TRUE (pixelIs (image, 0, 14, enabled ? theme::hairline : theme::surface.overlaidWith (theme::shadowStrong).overlaidWith (juce::Colour (0x474D5A63))));

        // The text sits left, clear of the arrow, in the value face.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 1, 90, 26));
        EXPECT_TRUE (isRoleFont (label->getFont(), FontRole::value, 11.0f));
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);

        box.setLookAndFeel (nullptr);
    }
}
