#include "ui/widgets/OscCard.h"

#include "processor/ParameterVocabularies.h"
#include "processor/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/matrix/WireKnob.h"
#include "ui/widgets/Attachments.h"

#include <atomic>
#include <utility>

namespace vestrel::ui::widgets
{
namespace
{
// Drift is one parameter for both oscillators.
const juce::String driftID { "oscDrift" };

// Everything on the card keeps this far from its edges.
constexpr int contentInset = 8;

// Rows from the top, each at its height or what is left of the card; a taller card
// leaves the rest empty.
constexpr int titleHeight = 16;
constexpr int waveRowHeight = 28;
// At this height the envelope row is its shape alone.
constexpr int envelopeRowHeight = 28;
constexpr int chipRowHeight = 20;
constexpr int columnAreaHeight = 76;
constexpr int rowGap = 4;

// Cells and envelope chips sit 4 px apart, the columns 8.
constexpr int cellGap = 4;
constexpr int chipGap = 4;
constexpr int columnGap = 8;
// Under each knob its chip, 4 px clear of the dial.
constexpr int columnChipHeight = 20;
constexpr int knobToChipGap = 4;

const char* const envelopeSuffixes[] = { "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease" };
const char* const envelopeCaptions[] = { "A", "D", "S", "R" };

// Cards take their radio groups in turn, so no two cards' cells ever answer each
// other. Cards are made on the message thread; the counter is atomic all the same.
int nextRadioGroupId()
{
    static std::atomic<int> lastId { 0 };
    return ++lastId;
}

// The DCW depth reads as a plain 0..1 amount.
juce::String twoDecimals (double value) { return juce::String (value, 2); }

// Lays `count` boxes out left to right across `row`, `gap` apart, each `width` wide
// (never less than nothing); the last takes whatever the row has left.
template <typename Box>
void spreadAcross (juce::Rectangle<int> row, int width, int gap, Box&& box, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            row.removeFromLeft (gap);

        box (i, i + 1 < count ? row.removeFromLeft (juce::jmax (width, 0)) : row);
    }
}
} // namespace

//==============================================================================
OscCard::OscCard (VestrelAudioProcessor& processor, int index)
    : tree (processor.apvts), oscIndex (index), prefix ("osc" + juce::String (index))
{
    radioGroupId = nextRadioGroupId();

    for (int wave = 0; wave < numWaveCells; ++wave)
    {
        auto& cell = waveCells[static_cast<size_t> (wave)];
        cell = std::make_unique<WaveCell> (wave);
        cell->setRadioGroupId (radioGroupId);
        cell->setClickingTogglesState (true);

        // The radio group also "clicks" the cell it switches off; only the cell that
        // came on speaks for the user.
        cell->onClick = [this, wave, lit = cell.get()]
        {
            if (lit->getToggleState())
                selectWave (wave);
        };

        addAndMakeVisible (*cell);
    }

    envelopeRow = std::make_unique<AdsrRow> (tree, prefix + envelopeSuffixes[0], prefix + envelopeSuffixes[1],
                                             prefix + envelopeSuffixes[2], prefix + envelopeSuffixes[3]);
    addAndMakeVisible (*envelopeRow);

    for (int stage = 0; stage < numEnvelopeStages; ++stage)
    {
        auto& chip = envelopeChips[static_cast<size_t> (stage)];
        chip = std::make_unique<ValueChip> (tree, prefix + envelopeSuffixes[stage], envelopeCaptions[stage]);
        addAndMakeVisible (*chip);
    }

    // Each oscillator has its own DCW and level destinations in the matrix, in the
    // order osc 1, osc 2.
    const auto secondOscillator = index != 1 ? 1 : 0;

    auto& dcw = knobs[dcwColumn];
    dcw = std::make_unique<KnobWidget> (KnobWidget::compact, false, false);
    dcw->hideLabel();
    dcw->setLabel ("DCW");
    dcw->setValueFormatter (twoDecimals);
    addAndMakeVisible (*dcw);
    dcwAttachment = makeSliderAttachment (tree, prefix + "DcwDepth", *dcw);
    matrix::wireKnob (*dcw, processor, prefix + "DcwDepth", static_cast<int> (ModDest::osc1Dcw) + secondOscillator);

    auto& level = knobs[levelColumn];
    level = std::make_unique<KnobWidget> (KnobWidget::large, false, false);
    level->hideLabel();
    level->setLabel ("LEVEL");
    addAndMakeVisible (*level);
    levelAttachment = makeSliderAttachment (tree, prefix + "Level", *level);
    matrix::wireKnob (*level, processor, prefix + "Level", static_cast<int> (ModDest::osc1Level) + secondOscillator);

    // Drift runs from none to full (0..1), so its arc grows from the start of the
    // dial like the others: drawn from the top, no drift would show as a full
    // negative swing and half drift as none.
    auto& drift = knobs[driftColumn];
    drift = std::make_unique<KnobWidget> (KnobWidget::compact, false, false);
    drift->hideLabel();
    drift->setLabel ("DRIFT");
    addAndMakeVisible (*drift);
    driftAttachment = makeSliderAttachment (tree, driftID, *drift);
    matrix::wireKnob (*drift, processor, driftID, static_cast<int> (ModDest::drift));

    const std::pair<juce::String, const char*> columnBindings[] = {
        { prefix + "DcwDepth", "DCW" },
        { prefix + "Level", "LVL" },
        { driftID, "DRIFT" },
    };

    for (int column = 0; column < numColumns; ++column)
    {
        auto& chip = columnChips[static_cast<size_t> (column)];
        chip = std::make_unique<ValueChip> (tree, columnBindings[column].first, columnBindings[column].second);
        addAndMakeVisible (*chip);
    }

    waveWatch.watch (tree, prefix + "Wave");

    syncWaveCells();
}

OscCard::~OscCard()
{
    // Nothing may hear the waveform while the children go. The rest goes in reverse
    // order of the members: attachments before their knobs, the cells last.
    waveWatch.unwatchAll();
}

//==============================================================================
juce::AudioParameterChoice* OscCard::waveParameter() const
{
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "Wave"));
}

void OscCard::syncWaveCells()
{
    const auto* parameter = waveParameter();
    const auto current = parameter != nullptr ? parameter->getIndex() : 0;

    for (int wave = 0; wave < numWaveCells; ++wave)
        waveCells[static_cast<size_t> (wave)]->setToggleState (wave == current, juce::dontSendNotification);
}

void OscCard::selectWave (int wave)
{
    auto* parameter = waveParameter();

    if (parameter == nullptr || wave == parameter->getIndex())
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (wave))));
    parameter->endChangeGesture();
}

//==============================================================================
void OscCard::resized()
{
    auto content = getLocalBounds().reduced (contentInset);
    const auto width = content.getWidth();

    content.removeFromTop (titleHeight);
    content.removeFromTop (rowGap);

    spreadAcross (content.removeFromTop (waveRowHeight), (width - (numWaveCells - 1) * cellGap) / numWaveCells, cellGap,
                  [this] (int wave, juce::Rectangle<int> box) { waveCells[static_cast<size_t> (wave)]->setBounds (box); },
                  numWaveCells);
    content.removeFromTop (rowGap);

    envelopeRow->setBounds (content.removeFromTop (envelopeRowHeight));
    content.removeFromTop (rowGap);

    spreadAcross (content.removeFromTop (chipRowHeight), (width - (numEnvelopeStages - 1) * chipGap) / numEnvelopeStages,
                  chipGap,
                  [this] (int stage, juce::Rectangle<int> box) { envelopeChips[static_cast<size_t> (stage)]->setBounds (box); },
                  numEnvelopeStages);
    content.removeFromTop (rowGap);

    layoutColumns (content.removeFromTop (columnAreaHeight));
}

void OscCard::layoutColumns (juce::Rectangle<int> area)
{
    spreadAcross (area, (area.getWidth() - (numColumns - 1) * columnGap) / numColumns, columnGap,
                  [this] (int column, juce::Rectangle<int> box)
                  {
                      columnChips[static_cast<size_t> (column)]->setBounds (
                          box.removeFromBottom (juce::jmin (box.getHeight(), columnChipHeight)));
                      box.removeFromBottom (knobToChipGap);

                      // The dial is a square as large as the rest of the column allows.
                      const auto side = juce::jmin (box.getHeight(), box.getWidth());
                      knobs[static_cast<size_t> (column)]->setBounds (box.withSizeKeepingCentre (side, side));
                  },
                  numColumns);
}

void OscCard::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds());

    const auto content = getLocalBounds().reduced (contentInset);
    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, "OSC " + juce::String (oscIndex)),
                content.withHeight (juce::jmin (content.getHeight(), titleHeight)), juce::Justification::centredLeft, true);
}
} // namespace vestrel::ui::widgets
