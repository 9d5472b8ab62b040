#include "ui/widgets/MatrixSlideOut.h"

#include "processor/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/SetupLabel.h"

namespace vestrel::ui::widgets
{
namespace
{
// Everything sits this far inside the panel's outline.
constexpr int panelPadding = 16;
// The title line; the close button is a square as high as it, at its right end.
constexpr int headerHeight = 28;
constexpr int headerGap = 8;
// Rows are this high when there is room, the last one taking what is left.
constexpr int rowHeight = 60;
constexpr int rowGap = 8;

// Curve choices of a slot.
constexpr int linearCurve = 0;
constexpr int exponentialCurve = 1;

const juce::String titleText { "MODULATION MATRIX" };
// ✕: the look-and-feel draws so short a button text in the monospaced caption face,
// which has the glyph (the text face lacks it).
const juce::String closeText = juce::String::fromUTF8 ("\xe2\x9c\x95");

juce::String sourceID (int slot) { return "mod" + juce::String (slot) + "Source"; }
juce::String destID (int slot) { return "mod" + juce::String (slot) + "Dest"; }
juce::String amountID (int slot) { return "mod" + juce::String (slot) + "Amount"; }
juce::String curveID (int slot) { return "matrix" + juce::String (slot) + "Curve"; }

juce::AudioParameterChoice* choiceParameter (const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
}

// Writes the curve as one edit, and nothing when the slot already has it.
void selectCurve (VestrelAudioProcessor& processor, int slot, int curve)
{
    const auto current = getChoiceIndex (processor.apvts, curveID (slot));

    if (current >= 0 && current != curve)
        matrix::setChoiceIndex (processor, curveID (slot), curve);
}
} // namespace

//==============================================================================
MatrixSlideOut::MatrixSlideOut (VestrelAudioProcessor& p) : processor (p)
{
    static_assert (numRows == matrix::numSlots, "one row per matrix slot");

    setupLabel (title, titleText, makeFont (fontSpecFor (FontRole::heading)), theme::text);
    addAndMakeVisible (title);

    closeButton.setButtonText (closeText);
    closeButton.setWantsKeyboardFocus (true);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.setTitle ("Close modulation matrix");
    closeButton.setTooltip ("Close modulation matrix");
    closeButton.setHelpText ("Close the modulation matrix.");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    for (int index = 0; index < numRows; ++index)
    {
        buildSlot (index);
        wireSlot (index);
        refreshSlot (index);
    }
}

// The watches are declared last, so they leave their parameters first and no
// refresh comes while the rest goes; the attachments then let go of the
// destination boxes, and the rows go last.
MatrixSlideOut::~MatrixSlideOut() = default;

void MatrixSlideOut::paint (juce::Graphics& g) { drawPanel (g, getLocalBounds()); }

void MatrixSlideOut::resized()
{
    auto area = getLocalBounds().reduced (panelPadding);

    auto header = area.removeFromTop (headerHeight);
    closeButton.setBounds (header.removeFromRight (headerHeight));
    title.setBounds (header);
    area.removeFromTop (headerGap);

    for (auto& row : rows)
    {
        row->setBounds (area.removeFromTop (juce::jmin (rowHeight, area.getHeight())));
        area.removeFromTop (rowGap);
    }
}

RoutingRow& MatrixSlideOut::getRow (int index) const
{
    jassert (index >= 0 && index < numRows);
    return *rows[(size_t) juce::jlimit (0, numRows - 1, index)];
}

//==============================================================================
void MatrixSlideOut::buildSlot (int index)
{
    const auto slot = index + 1;
    auto row = std::make_unique<RoutingRow>();
    row->setIndex (slot);

    row->sourceButton.onClick = [this, index] { showSourceMenu (index + 1, rows[(size_t) index]->sourceButton); };

    auto& box = row->destinationBox;
    box.clear (juce::dontSendNotification);

    if (auto* dest = choiceParameter (processor.apvts, destID (slot)))
        for (int k = 0; k < dest->choices.size(); ++k)
            if (dest->choices[k].isNotEmpty())
                box.addItem (dest->choices[k], k + 1);

    // A choice in the box of a free slot is written, but the row keeps its "off":
    // its refresh does that when the value moves, this when it doesn't.
    box.onChange = [this, index] {
        if (auto& r = *rows[(size_t) index]; r.empty)
            r.setEmpty (true);
    };

    // JUCE's radio group also "clicks" the cell it switches off; only the cell the
    // user turned on asks for a write.
    row->linCell->onClick = [this, index] {
        if (rows[(size_t) index]->linCell->getToggleState())
            selectCurveLin (index + 1);
    };
    row->expCell->onClick = [this, index] {
        if (rows[(size_t) index]->expCell->getToggleState())
            selectCurveExp (index + 1);
    };
    row->onClear = [this, slot] { clearSlot (slot); };

    addAndMakeVisible (*row);
    rows[(size_t) index] = std::move (row);
}

void MatrixSlideOut::wireSlot (int index)
{
    auto& tree = processor.apvts;
    const auto slot = index + 1;

    destinationAttachments[(size_t) index] = makeComboBoxAttachment (tree, destID (slot), rows[(size_t) index]->destinationBox);

    auto& slotWatch = slotWatches[(size_t) index];
    slotWatch = std::make_unique<ParameterWatch> ([this, index] { refreshSlot (index); });

    for (const auto& id : { destID (slot), amountID (slot), sourceID (slot), curveID (slot) })
        if (auto* parameter = tree.getParameter (id))
            slotWatch->watch (*parameter);
}

void MatrixSlideOut::refreshSlot (int index)
{
    const auto& tree = processor.apvts;
    const auto slot = index + 1;
    auto& row = *rows[(size_t) index];

    const auto source = juce::jlimit (0, modSourceShortLabels.size() - 1, getChoiceIndex (tree, sourceID (slot)));
    row.setSourceText (modSourceShortLabels[source]);
    row.setEmpty (source == 0);

    // A slot in use shows its destination again, even when the box last showed "off".
    if (source != 0)
        row.destinationBox.setSelectedId (getChoiceIndex (tree, destID (slot)) + 1, juce::dontSendNotification);

    const auto* amount = tree.getRawParameterValue (amountID (slot));
    row.setAmount (amount != nullptr ? juce::jlimit (-1.0f, 1.0f, amount->load()) : 0.0f);

    const auto curve = juce::jmax (linearCurve, getChoiceIndex (tree, curveID (slot)));
    row.linCell->setToggleState (curve == linearCurve, juce::dontSendNotification);
    row.expCell->setToggleState (curve == exponentialCurve, juce::dontSendNotification);

    repaint();
}

//==============================================================================
void MatrixSlideOut::showSourceMenu (int slot, juce::Component& target)
{
    const auto id = sourceID (slot);

    if (choiceParameter (processor.apvts, id) == nullptr)
        return;

    const auto current = getChoiceIndex (processor.apvts, id);
    juce::PopupMenu menu;

    // Each item writes its source as one edit, even the one already ticked. A
    // choice that arrives after the panel has gone does nothing.
    for (int source = 0; source < modSourceShortLabels.size(); ++source)
        menu.addItem (modSourceShortLabels[source], true, source == current,
                      [self = juce::Component::SafePointer<MatrixSlideOut> (this), id, source] {
                          if (self != nullptr)
                              matrix::setChoiceIndex (self->processor, id, source);
                      });

    // A menu is a window of its own and doesn't inherit the panel's look-and-feel.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
}

void MatrixSlideOut::selectCurveLin (int slot) { selectCurve (processor, slot, linearCurve); }

void MatrixSlideOut::selectCurveExp (int slot) { selectCurve (processor, slot, exponentialCurve); }

void MatrixSlideOut::clearSlot (int slot)
{
    // Source off and amount nil, each as its own edit. Destination and curve stay,
    // so a later routing to the same destination finds this slot again.
    if (choiceParameter (processor.apvts, sourceID (slot)) != nullptr)
        matrix::setChoiceIndex (processor, sourceID (slot), 0);

    setRealValue (processor.apvts, amountID (slot), 0.0f);
}
} // namespace vestrel::ui::widgets
