#include "ui/binding/FocusKeeper.h"

namespace vestrel::ui
{
namespace
{
// Watches one popup until it goes, then deletes itself.
class FocusReturn final : private juce::ComponentListener
{
public:
    FocusReturn (juce::Component& popupToWatch, juce::Component& openerToFocus)
        : opener (&openerToFocus)
    {
        popupToWatch.addComponentListener (this);
    }

private:
    // A menu is hidden before it is deleted; either way the popup's window is still on
    // screen when these come.
    void componentVisibilityChanged (juce::Component& component) override
    {
        if (! component.isVisible())
            popupGoes (component);
    }

    void componentBeingDeleted (juce::Component& component) override { popupGoes (component); }

    void popupGoes (juce::Component& component)
    {
        component.removeComponentListener (this);

        // The focus moves back while the popup's window is still there: once the
        // focused window has gone, a window manager hands the focus on by itself (to
        // a window of its own, say), and one moved back after that can be taken again.
        if (auto* peer = component.getPeer(); peer != nullptr && peer->isFocused())
            giveFocusBack (opener.getComponent());

        delete this;
    }

    static void giveFocusBack (juce::Component* target)
    {
        if (target == nullptr || ! target->isShowing())
            return;

        // A popup still open (a parent menu, a dialog this one's choice opened) has
        // the focus now, or will hand it back itself.
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            return;

        auto* taker = keyboardFocusTakerFor (*target);

        if (taker == nullptr)
            return;

        // The framework may still count the control as focused while its window has
        // lost the window system's focus: the window is asked first.
        if (auto* peer = taker->getPeer())
            peer->grabFocus();

        taker->grabKeyboardFocus();
    }

    juce::Component::SafePointer<juce::Component> opener;
};
} // namespace

juce::Component* keyboardFocusTakerFor (juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus())
            return c;

    return nullptr;
}

void returnKeyboardFocusWhenClosed (juce::Component& popup, juce::Component& opener)
{
    new FocusReturn (popup, opener);
}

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
