#pragma once

#include "ui/widgets/BipolarBar.h"
#include "ui/widgets/SegCell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vestrel::ui::widgets
{
// One modulation-matrix slot on one line: slot number, a dot when the slot carries
// a source, the source button, the destination box, the amount as a bipolar bar
// with its percent, the LIN / EXP curve cells and a clear button.
//
// The row knows nothing of parameters. Its owner fills and binds the destination
// box, sets the values shown here, and gives the source button and the curve cells
// their click actions; the clear button calls `onClear`. Message thread only.
class RoutingRow : public juce::Component
{
public:
    RoutingRow();
    ~RoutingRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The slot number, shown as two digits.
    void setIndex (int slotNumber);
    // An empty slot hides its source button and amount bar and shows "off" in the
    // destination box: the list's own "off" selected, without a notification, so
    // picking "off" there again changes nothing (a list without one shows the text
    // with nothing selected). A slot in use shows both again and leaves the box as
    // it is, for the owner to select the destination.
    void setEmpty (bool slotIsEmpty);
    // Clamped to -1..1.
    void setAmount (float amount);
    void setSourceText (const juce::String& text);

    std::function<void()> onClear;
    int index = 1;
    bool empty = true;

    juce::TextButton sourceButton;
    juce::ComboBox destinationBox;
    BipolarBar amountBar;
    std::unique_ptr<SegCell> linCell;
    std::unique_ptr<SegCell> expCell;
    juce::TextButton clearButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingRow)
};
} // namespace vestrel::ui::widgets
