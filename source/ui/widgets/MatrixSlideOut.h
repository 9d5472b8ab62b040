#pragma once

#include "ui/widgets/RoutingRow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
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

    // Listens to one slot parameter. Hosts call it on their own threads (the audio
    // thread under automation), so it only posts `onChange` to the message thread,
    // and no more than once while a refresh of the slot is still on its way: a
    // burst of automation costs one refresh, not one message per value.
    class ParamListener final : public juce::AudioProcessorParameter::Listener
    {
    public:
        ParamListener (juce::RangedAudioParameter& parameterToWatch, std::atomic<bool>& slotRefreshPending,
                       std::function<void()> callback);
        ~ParamListener() override;

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        juce::RangedAudioParameter& parameter;
        std::atomic<bool>& refreshPending;
        std::function<void()> onChange;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamListener)
    };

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
    PerSlot<std::unique_ptr<juce::ComboBoxParameterAttachment>> destinationAttachments;
    // Set while a refresh of the slot is posted and not yet run; shared by the
    // slot's four listeners, which go before it.
    PerSlot<std::atomic<bool>> refreshPending {};
    PerSlot<std::unique_ptr<ParamListener>> sourceListeners;
    PerSlot<std::unique_ptr<ParamListener>> destinationListeners;
    PerSlot<std::unique_ptr<ParamListener>> amountListeners;
    PerSlot<std::unique_ptr<ParamListener>> curveListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixSlideOut)
};
} // namespace vestrel::ui::widgets
