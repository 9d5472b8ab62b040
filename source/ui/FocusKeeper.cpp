#include "ui/FocusKeeper.h"

namespace vestrel::ui
{
FocusKeeper::FocusKeeper (juce::Component& editorComponent) : editor (editorComponent)
{
    // Heard after the clicked component's own handler, so the focus the click
    // gave is already in place.
    editor.addMouseListener (this, true);
}

FocusKeeper::~FocusKeeper()
{
    editor.removeMouseListener (this);
    cancelPendingUpdate();
}

void FocusKeeper::remember()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || ! (focused == &editor || editor.isParentOf (focused)))
        return;

    focusedByClick = focused;

    // Runs once the window's pending events, the late focus return among them,
    // have been handled.
    triggerAsyncUpdate();
}

void FocusKeeper::handleAsyncUpdate()
{
    auto* wanted = focusedByClick.getComponent();
    auto* now = juce::Component::getCurrentlyFocusedComponent();
    focusedByClick = nullptr;

    // Only a focus the framework moved to another component of this same window is
    // put back; a focus that went to another window (a dialog, another application)
    // or was dropped stays where it went.
    if (wanted == nullptr || now == nullptr || now == wanted || now->getPeer() != editor.getPeer())
        return;

    if (! wanted->isShowing() || ! wanted->getWantsKeyboardFocus() || wanted->isCurrentlyBlockedByAnotherModalComponent())
        return;

    wanted->grabKeyboardFocus();
}
} // namespace vestrel::ui
