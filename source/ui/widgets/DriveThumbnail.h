#pragma once

#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/InlineEditor.h"

#include <memory>

namespace vestrel::ui::widgets
{
// The drive card's small picture of the shaper: the transfer curve of the current
// drive mode at the current drive amount, input left to right, output bottom to top.
// It is also the drive control's shortcut: drag it up or down to change `drive`, or
// double-click it to type a value in dB. An edit that changes nothing sends the
// host no gesture. It follows `drive` and `driveMode` from
// wherever they change (host automation included). Message thread only, except
// that the parameter listener may be called on any thread.
class DriveThumbnail : public juce::Component
{
public:
    explicit DriveThumbnail (juce::AudioProcessorValueTreeState& tree);
    ~DriveThumbnail() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Applies the value typed into the inline editor (clamped to the drive range;
    // anything that isn't a number is 0 dB) in one change gesture, then closes it.
    // The editor opens on the value as the drive's chip shows it ("12.3 dB"); left
    // as it opened, it writes nothing.
    void commitInlineEdit();

    // The inline editor while one is open, else null.
    juce::TextEditor* getInlineEditor() const noexcept { return inlineEditor.get(); }

private:
    void closeInlineEdit();

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::RangedAudioParameter* driveParameter = nullptr;
    juce::RangedAudioParameter* driveModeParameter = nullptr;
    // Hears `drive` and `driveMode` change, on whatever thread changed them, and has
    // the curve repainted on the message thread.
    ParameterWatch watch { [this] { repaint(); } };
    bool dragging = false;
    int dragStartY = 0;
    double dragStartValue = 0.0;
    ParameterEdit edit;
    InlineEditor inlineEditor { *this };
    // The text the open editor started with.
    juce::String openingText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveThumbnail)
};
} // namespace vestrel::ui::widgets
