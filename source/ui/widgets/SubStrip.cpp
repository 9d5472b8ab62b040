#include "ui/widgets/SubStrip.h"

#include "ui/Theme.h"
#include "ui/ValueFormatting.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/StripLayout.h"
#include "ui/widgets/ValueChip.h"

namespace vestrel::ui::widgets
{
namespace
{
const juce::String levelID { "subLevel" };

// The title column: "SUB" over the octave it sounds at.
constexpr int titleWidth = 70;

// The level chip is as wide as its widest level needs beside its caption, so a
// level dragged down to three digits never pushes "LVL" out. The value face is
// monospaced: every level from -100 dB down to where the sub falls silent reads
// as wide as this one, and every other as wide or narrower.
constexpr double widestLevel = -108.8;
} // namespace

SubStrip::SubStrip (juce::AudioProcessorValueTreeState& parameterTree) : tree (parameterTree)
{
    levelKnob = std::make_unique<KnobWidget> (KnobWidget::compact, false, false);
    // The chip beside it already names and shows the level.
    levelKnob->hideLabel();
    levelKnob->setLabel ("LEVEL");
    addAndMakeVisible (*levelKnob);
    levelAttachment = makeSliderAttachment (tree, levelID, *levelKnob);

    levelChip = std::make_unique<ValueChip> (tree, levelID, "LVL");
    addAndMakeVisible (*levelChip);
}

SubStrip::~SubStrip()
{
    levelAttachment.reset();
    levelChip.reset();
    levelKnob.reset();
}

void SubStrip::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds());

    const auto column = juce::jmin (stripContentArea (getLocalBounds()).getWidth(), titleWidth);
    const auto upper = getHeight() / 2;

    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, "SUB"), juce::Rectangle<int> (stripInset, 0, column, upper),
                juce::Justification::centredLeft, true);

    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (textForRole (FontRole::label, juce::String::fromUTF8 ("\xe2\x88\x92" "1 OCT")),
                juce::Rectangle<int> (stripInset, upper, column, getHeight() - upper),
                juce::Justification::centredLeft, true);
}

void SubStrip::resized()
{
    auto content = stripContentArea (getLocalBounds());

    content.removeFromLeft (titleWidth);
    content.removeFromLeft (stripGap);

    const auto chipWidth = juce::jmax (stripChipWidth, levelChip->getIdealWidth(),
                                       levelChip->getIdealWidthFor (formatParameterValue (levelID, widestLevel)));
    const auto chipSlice = content.removeFromRight (chipWidth);
    levelChip->setBounds (centredInStrip (chipSlice, stripChipHeight));
    content.removeFromRight (stripGap);

    // The knob hangs off the right end of what is left; the space between it and
    // the title stays empty.
    levelKnob->setBounds (knobInStrip (content, stripKnobSize));
}
} // namespace vestrel::ui::widgets
