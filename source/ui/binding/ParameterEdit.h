#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vestrel::ui
{
// One edit of a parameter by the user, as the host hears of it: a change gesture
// around the values written, opened by the first write that changes the value. A
// press that moves nothing (a click, each press of a double-click, a drag against
// the end of the range) thus tells the host nothing, and leaves no empty step in
// a host's undo list or automation. Message thread only.
class ParameterEdit
{
public:
    // `beforeGesture` runs just before the host hears a gesture begin (an undo
    // transaction, say).
    explicit ParameterEdit (std::function<void()> beforeGesture = {});
    // An edit still under way when its owner goes is ended.
    ~ParameterEdit();

    // Starts a continuous edit of `parameter` (a drag); an edit still under way is
    // ended first. Nothing reaches the host yet.
    void begin (juce::RangedAudioParameter& parameter);
    // Writes a normalised value (clamped to 0..1) to the parameter of the edit under
    // way, when it changes the value; the first such write opens the gesture.
    void write (double normalised);
    // Ends the edit; the host hears the gesture end only if it heard it begin.
    void end();

    bool isUnderWay() const noexcept { return parameter != nullptr; }

    // A whole edit at once (a click, a key, a typed value): begin, write, end, or
    // nothing at all when the value wouldn't change. True when it wrote.
    bool writeOnce (juce::RangedAudioParameter& parameter, double normalised);

    // Whether writing the normalised value would change what the parameter holds,
    // judged in its own units after snapping to its steps.
    static bool wouldChange (const juce::RangedAudioParameter& parameter, double normalised);

private:
    std::function<void()> beforeGesture;
    juce::RangedAudioParameter* parameter = nullptr;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterEdit)
};
} // namespace vestrel::ui
