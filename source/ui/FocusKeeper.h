#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui
{
// Keeps the keyboard focus where a click in the editor put it.
//
// The plug-in's window is a child of the host's window. A window manager that
// focuses the host's window on every click (openbox does) takes the keyboard focus
// from the plug-in's window for a moment, and the click takes it back. The framework
// hears the loss before the click and the return after it: by then the click has
// given the focus to what was clicked, and the framework hands it back to whatever
// held it before the click, without telling the component it takes it from. Typed
// text then reaches the old component, and an inline editor opened by the click
// never hears that it lost the focus.
//
// After each press, release and double-click in the editor, once those late focus
// events are through, this gives the focus back to what the click had focused.
// Message thread only.
class FocusKeeper : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    explicit FocusKeeper (juce::Component& editor);
    ~FocusKeeper() override;

private:
    void mouseDown (const juce::MouseEvent&) override { remember(); }
    void mouseUp (const juce::MouseEvent&) override { remember(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { remember(); }

    void remember();
    void handleAsyncUpdate() override;

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> focusedByClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusKeeper)
};
} // namespace vestrel::ui
