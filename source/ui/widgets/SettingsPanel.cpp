#include "ui/widgets/SettingsPanel.h"

#include "ui/DisplayScale.h"
#include "ui/Theme.h"
#include "ui/widgets/SetupLabel.h"

namespace vestrel::ui::widgets
{
namespace
{
// The panel as the editor places it over the synth page.
constexpr int panelWidth = 360;
constexpr int panelHeight = 568;

// Layout: a margin all round, the title row, then each section as caption, gap,
// content row, gap.
constexpr int margin = 16;
constexpr int titleRowHeight = 24;
constexpr int closeButtonSide = 20;
constexpr int titleHeight = 16;
constexpr int gapAfterTitle = 16;
constexpr int captionHeight = 16;
constexpr int gapAfterCaption = 8;
constexpr int gapAfterSection = 16;
constexpr int buttonRowHeight = 28;
constexpr int scaleButtonGap = 4;
constexpr int aboutLineHeight = 16;
constexpr int gapBeforeTagline = 4;

// The scale buttons form one radio group, so at most one of them shows as selected.
constexpr int scaleRadioGroup = 7331;

// The accent bar along the left edge and the hairline along the right.
constexpr int accentBarWidth = 2;
constexpr int edgeLineWidth = 1;

// Of the embedded faces only the monospaced ones have the close cross, and JUCE 7
// doesn't fall back to another face for a missing glyph. A one-character button text
// gets the caption font, which is monospaced, so the cross shows.
const juce::String closeCross = juce::String::fromUTF8 ("\xe2\x9c\x95"); // ✕

// One line on what the instrument is, as UTF-8 (the separators are middle dots).
const char* const taglineUtf8 = "Phase distortion \xc2\xb7 resonant filter \xc2\xb7 sub oscillator";

int scalePercent (size_t index) { return juce::roundToInt (displayScaleSteps[index] * 100.0f); }
juce::String scaleButtonText (size_t index) { return juce::String (scalePercent (index)); }

juce::Font fontFor (FontRole role) { return makeFont (fontSpecFor (role)); }

void setUpActionButton (juce::Button& button, const juce::String& title, const juce::String& help)
{
    button.setWantsKeyboardFocus (true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTitle (title);
    button.setTooltip (title);
    button.setHelpText (help);
}
} // namespace

void setupPanelLabel (juce::Label& label, juce::StringRef text, const juce::Font& font, juce::Colour colour)
{
    label.setText (juce::String (text), juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::topLeft);
    label.setInterceptsMouseClicks (false, false);
}

//==============================================================================
SettingsPanel::SettingsPanel()
    : closeButton (closeCross),
      scaleButtons { TabButton (scaleButtonText (0)), TabButton (scaleButtonText (1)), TabButton (scaleButtonText (2)),
                     TabButton (scaleButtonText (3)) },
      revealButton ("Reveal user folder")
{
    const auto captionFont = fontFor (FontRole::label);
    setupLabel (titleLabel, "SETTINGS", captionFont, theme::text);
    setupLabel (displayCaption, "DISPLAY", captionFont, theme::text);
    setupLabel (presetsCaption, "PRESETS", captionFont, theme::text);
    setupLabel (aboutCaption, "ABOUT", captionFont, theme::text);

    setUpActionButton (closeButton, "Close settings", "Close the settings panel.");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    for (size_t i = 0; i < scaleButtons.size(); ++i)
    {
        auto& button = scaleButtons[i];
        // Only the owner's setScale selects a button; a click just reports the step.
        button.setClickingTogglesState (false);
        button.setRadioGroupId (scaleRadioGroup, juce::dontSendNotification);

        const auto description = juce::String (scalePercent (i)) + "% editor scale";
        button.setTitle (description);
        button.setTooltip (description);
        button.onClick = [this, step = displayScaleSteps[i]]
        {
            if (onScaleChosen)
                onScaleChosen (step);
        };
    }

    setUpActionButton (revealButton, "Reveal user preset folder", "Open the folder used for user presets.");
    revealButton.onClick = [this]
    {
        if (onRevealUserFolder)
            onRevealUserFolder();
    };

    const auto smallFont = fontFor (FontRole::bodySmall);
    setupPanelLabel (productLabel, "Vestrel " JucePlugin_VersionString, smallFont, theme::textDim);
    // The version text names the framework itself ("JUCE v7.0.5").
    setupPanelLabel (frameworkLabel, juce::SystemStats::getJUCEVersion(), smallFont, theme::textDim);
    setupPanelLabel (taglineLabel, juce::String::fromUTF8 (taglineUtf8), smallFont, theme::textDim);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (displayCaption);
    for (auto& button : scaleButtons)
        addAndMakeVisible (button);
    addAndMakeVisible (presetsCaption);
    addAndMakeVisible (revealButton);
    addAndMakeVisible (aboutCaption);
    addAndMakeVisible (productLabel);
    addAndMakeVisible (frameworkLabel);
    addAndMakeVisible (taglineLabel);

    setOpaque (true);
    setSize (panelWidth, panelHeight);
}

void SettingsPanel::setScale (float scale)
{
    for (size_t i = 0; i < scaleButtons.size(); ++i)
        scaleButtons[i].setToggleState (juce::approximatelyEqual (scale, displayScaleSteps[i]), juce::dontSendNotification);
}

//==============================================================================
void SettingsPanel::resized()
{
    // Every piece is taken from what is left, so a short or narrow panel squeezes
    // the last pieces to nothing rather than overlapping them.
    auto area = getLocalBounds().reduced (margin);

    auto titleRow = area.removeFromTop (titleRowHeight);
    closeButton.setBounds (titleRow.removeFromRight (titleRowHeight).withSizeKeepingCentre (closeButtonSide, closeButtonSide));
    titleLabel.setBounds (titleRow.withSizeKeepingCentre (titleRow.getWidth(), titleHeight));
    area.removeFromTop (gapAfterTitle);

    // A section's caption and gap; the content row follows.
    const auto takeCaption = [&area] (juce::Label& caption)
    {
        caption.setBounds (area.removeFromTop (captionHeight));
        area.removeFromTop (gapAfterCaption);
    };

    takeCaption (displayCaption);
    auto scaleRow = area.removeFromTop (buttonRowHeight);
    const auto buttonWidth = juce::jmax (0, (scaleRow.getWidth() - 3 * scaleButtonGap) / 4);

    for (size_t i = 0; i < scaleButtons.size(); ++i)
    {
        const bool last = i + 1 == scaleButtons.size();
        scaleButtons[i].setBounds (last ? scaleRow : scaleRow.removeFromLeft (buttonWidth));
        scaleRow.removeFromLeft (scaleButtonGap);
    }

    area.removeFromTop (gapAfterSection);

    takeCaption (presetsCaption);
    revealButton.setBounds (area.removeFromTop (buttonRowHeight));
    area.removeFromTop (gapAfterSection);

    takeCaption (aboutCaption);
    productLabel.setBounds (area.removeFromTop (aboutLineHeight));
    frameworkLabel.setBounds (area.removeFromTop (aboutLineHeight));
    area.removeFromTop (gapBeforeTagline);
    taglineLabel.setBounds (area.removeFromTop (aboutLineHeight));
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (theme::well);
    g.setColour (theme::modulation);
    g.fillRect (0, 0, accentBarWidth, h);
    g.setColour (theme::hairline);
    g.fillRect (w - edgeLineWidth, 0, edgeLineWidth, h);
}
} // namespace vestrel::ui::widgets
