#include "ui/widgets/InlineEditor.h"

#include "ui/DisplayScale.h"
#include "ui/binding/FocusKeeper.h"

namespace vestrel::ui::widgets
{
namespace
{
// The one open editor of the plug-in. Message thread only.
InlineEditor* openInlineEditor = nullptr;
} // namespace

InlineEditor::InlineEditor (juce::Component& ownerComponent) : owner (ownerComponent) {}

InlineEditor::~InlineEditor()
{
    onCommit = nullptr;
    onCancel = nullptr;
    // The owner is going too: no focus is handed to it.
    owning = false;
    close();
    closedEditors.clear();
}

juce::TextEditor* InlineEditor::openAnywhere() noexcept
{
    return openInlineEditor != nullptr ? openInlineEditor->get() : nullptr;
}

void InlineEditor::open (std::unique_ptr<juce::TextEditor> newEditor, std::function<void()> commit,
                         std::function<void()> cancel)
{
    if (openInlineEditor != nullptr && openInlineEditor != this)
        openInlineEditor->commitNow();

    close();

    editor = std::move (newEditor);
    onCommit = std::move (commit);
    onCancel = std::move (cancel);
    openInlineEditor = this;

    // The callbacks run from the editor's own message handling; a closed editor's
    // late ones (its focus loss as it leaves the screen) must not reach a newer one.
    auto* opened = editor.get();
    editor->onReturnKey = [this, opened] { if (editor.get() == opened) commitNow(); };
    editor->onEscapeKey = [this, opened]
    {
        if (editor.get() == opened && onCancel != nullptr)
            onCancel();
    };
    editor->onFocusLost = [this, opened] { focusLeft (opened); };
    editor->addKeyListener (this);

    // A control that opens its editor on a press (the preset name does) must not see
    // that very press close it again, as a press outside the editor.
    const auto& pressing = juce::Desktop::getInstance().getMainMouseSource();
    openingPress = pressing.isDragging() ? pressing.getLastMouseDownTime() : juce::Time();

    // Presses anywhere in the plug-in's windows, so one outside the editor closes it
    // even where the keyboard focus doesn't follow the mouse.
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    owner.addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
}

void InlineEditor::close()
{
    if (editor == nullptr)
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (openInlineEditor == this)
        openInlineEditor = nullptr;

    // Out of `editor` first: removing a focused editor makes it lose focus, and that
    // must find no open edit to commit a second time.
    auto closing = std::move (editor);

    // Left to the framework, the focus would go to the owner's first child that takes
    // it (the preset strip's previous arrow, which the next Return would press).
    if (owning && closing->hasKeyboardFocus (true))
        if (auto* taker = vestrel::ui::keyboardFocusTakerFor (owner))
            taker->grabKeyboardFocus();

    owner.removeChildComponent (closing.get());

    // The editor may be running the very callback that closed it, so it is deleted
    // only once control is back in the message loop.
    closedEditors.push_back (std::move (closing));
    juce::MessageManager::callAsync ([self = juce::WeakReference<InlineEditor> (this)]
                                     {
                                         if (self != nullptr)
                                             self->closedEditors.clear();
                                     });
}

void InlineEditor::commitNow()
{
    if (editor == nullptr)
        return;

    if (onCommit != nullptr)
        onCommit();

    // An owner that wrote nothing still gets its editor closed.
    close();
}

void InlineEditor::focusLeft (juce::TextEditor* which)
{
    // A window manager that focuses the host's window on every click takes the
    // keyboard focus from the plug-in and hands it back a moment later, with a
    // focus loss in between. Only a focus that is still gone once that has settled
    // ends the edit.
    juce::MessageManager::callAsync ([self = juce::WeakReference<InlineEditor> (this), which]
                                     {
                                         if (self != nullptr && self->editor.get() == which && which != nullptr
                                             && ! which->hasKeyboardFocus (true))
                                             self->commitNow();
                                     });
}

bool InlineEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The page's zoom keys would type '=', '-' or '0' here: they go to the page
    // instead, past the owner, whose own keys mean something else. Every other key
    // is the editor's, as in any text field.
    if (! isZoomShortcut (key))
        return false;

    for (auto* around = owner.getParentComponent(); around != nullptr; around = around->getParentComponent())
        if (around->keyPressed (key))
            return true;

    return true;
}

void InlineEditor::mouseDown (const juce::MouseEvent& e)
{
    if (editor == nullptr)
        return;

    if (openingPress != juce::Time() && e.mouseDownTime == openingPress)
        return;

    const auto* pressed = e.originalComponent;

    if (pressed == editor.get() || editor->isParentOf (pressed))
        return;

    commitNow();
}
} // namespace vestrel::ui::widgets
