#pragma once

#include "ui/binding/ParameterWatch.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/RoutingRow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
// The overlay that edits the four modulation-matrix slots at once, one RoutingRow
// per slot under a title and a close button.
//
// In a row the user picks the slot's source from a menu (or turns it off), picks
// its destination, switches its curve between LIN and EXP, or clears the slot.
// Amounts are only shown here; they are edited on the knobs, the value chips or by
// the host. The rows follow the sixteen slot parameters whatever changes them,
// visible or not: a change anywhere schedules a refresh of its row on the message
// thread. A slot parameter the tree lacks, or holds as another kind, is left out:
// its row reads as empty and its writes do nothing.
//
// The owner sets the bounds and `onClose`. Message thread only, apart from the
// parameter listeners, which only schedule.
class MatrixSlideOut : public juce::Component
{
public:
    explicit MatrixSlideOut (VestrelAudioProcessor&);
    ~MatrixSlideOut() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Called by the close button, when set.
    std::function<void()> onClose;

    // The row of slot index + 1 (index 0..3), the title and the close button, for
    // the owner's focus order and for tests.
    RoutingRow& getRow (int index) const;
    juce::Label& getTitleLabel() noexcept { return title; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    static constexpr int numRows = 4; // one per matrix slot

    template <typename Element>
    using PerSlot = std::array<Element, numRows>;

    void buildSlot (int index);
    void wireSlot (int index);
    void refreshSlot (int index);
    void showSourceMenu (int slot, juce::Component& target);
    void selectCurveLin (int slot);
    void selectCurveExp (int slot);
    void clearSlot (int slot);

    VestrelAudioProcessor& processor;
    juce::Label title;
    juce::TextButton closeButton;
    PerSlot<std::unique_ptr<RoutingRow>> rows;
    PerSlot<std::unique_ptr<ComboBoxAttachment>> destinationAttachments;
    // Per slot, its four parameters heard on whatever thread changes them (the audio
    // thread under automation): a burst of changes costs one refresh of the row on
    // the message thread, which reads all four when it runs.
    PerSlot<std::unique_ptr<ParameterWatch>> slotWatches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixSlideOut)
};
} // namespace vestrel::ui::widgets
