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

// The control that takes the keyboard focus on behalf of `component`: the component
// itself when it takes the focus, otherwise the nearest one around it that does (the
// editor's page, at the outermost). Null when none does.
juce::Component* keyboardFocusTakerFor (juce::Component& component);

// Hands the keyboard focus back to `opener` (or, when it takes none, to the nearest
// control around it that does) once `popup` goes, if the popup holds the focus as it
// goes (it is hidden or deleted).
//
// A popup of its own (a menu, a dialog) takes the window system's keyboard focus from
// the plug-in's window once the user clicks or types in it, and when it closes the
// focus goes to no window at all: keys would reach nothing until the next click in
// the editor. A popup that had lost the focus to another application before it
// closed hands nothing back; one that closes while another popup is open (a dialog
// its choice opened, a parent menu) leaves the focus to that one. Message thread only.
void returnKeyboardFocusWhenClosed (juce::Component& popup, juce::Component& opener);
} // namespace vestrel::ui
