#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vestrel::ui::widgets
{
// The one-line text editor a control opens over itself to take a typed value or
// name (the value chips, the detune bar, the drive thumbnail, the preset name), and
// the rules all of them share.
//
// One is open in the plug-in at a time: opening one closes any other, committing
// what was typed there. An open editor commits on Return, on a mouse press
// anywhere outside it (other than the press that opened it) and when the keyboard
// focus has left it for good; escape cancels. The owner's commit and cancel do the
// edit and then call close(). The page's zoom keys (Ctrl + = / - / 0) work from the
// editor as from anywhere else, and type nothing; they are handed to the controls
// around the owner, never to the owner itself. A closing editor that has the
// keyboard focus hands it to the owner, or to the nearest control around it that
// takes the focus.
//
// The editor calls back from its own message handling, so close() takes it off
// screen at once and deletes it only once control is back in the message loop (or
// when this goes). Message thread only.
class InlineEditor : private juce::MouseListener, private juce::KeyListener
{
public:
    // The owner is the control the editor opens over and belongs to.
    explicit InlineEditor (juce::Component& owner);
    // Closes an open editor without committing it: the control is going.
    ~InlineEditor() override;

    // Shows `editor` (styled, its text and bounds set) as a child of the owner and
    // gives it the keyboard focus. Another control's open editor is committed
    // first; this control's earlier one is dropped unread.
    void open (std::unique_ptr<juce::TextEditor> editor, std::function<void()> commit, std::function<void()> cancel);

    // Takes the open editor off screen; nothing happens when none is open.
    void close();

    // The open editor, or null.
    juce::TextEditor* get() const noexcept { return editor.get(); }

    // The inline editor open anywhere in the plug-in, or null.
    static juce::TextEditor* openAnywhere() noexcept;

private:
    void commitNow();
    void focusLeft (juce::TextEditor* which);
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    juce::Component& owner;
    std::unique_ptr<juce::TextEditor> editor;
    // Closed editors wait here until their own callbacks have returned.
    std::vector<std::unique_ptr<juce::TextEditor>> closedEditors;
    std::function<void()> onCommit;
    std::function<void()> onCancel;
    // When the editor was opened by a mouse press still in progress, that press's
    // time: the framework hands the same press to the global listeners afterwards.
    juce::Time openingPress;
    // False once the owner is being taken down.
    bool owning = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InlineEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineEditor)
};
} // namespace vestrel::ui::widgets
