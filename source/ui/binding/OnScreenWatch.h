#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vestrel::ui
{
// Follows whether a component is where the user can see it: showing, as the
// framework has it (visible, it and all its parents, in a window on the desktop),
// in a window that the host has not hidden.
//
// Hosts often "close" a plug-in's window by hiding the window they embedded it in.
// The framework never hears of that (the plug-in's own window stays mapped, inside
// an unmapped one), so the editor finds out itself and marks its window with
// setWindowHidden; every watch inside it hears of the change.
//
// The owner is told of every change as it happens, never from the watch's own
// constructor: a display stops its timer when it goes off screen, and brings itself
// up to date and repaints when it comes back.
//
// Message thread only.
class OnScreenWatch final : private juce::ComponentMovementWatcher
{
public:
    OnScreenWatch (juce::Component& component, std::function<void (bool onScreen)> onChange);
    ~OnScreenWatch() override;

    bool isOnScreen() const noexcept { return onScreen; }

    // Marks everything inside `window` (the editor, which fills the plug-in's
    // window) as in a window its host has hidden, or shown again.
    static void setWindowHidden (juce::Component& window, bool hidden);

    // Takes the mark off `window` without telling anyone: for a window going away.
    static void forgetWindow (juce::Component& window);

    // Whether `component` sits in a window marked hidden.
    static bool isInHiddenWindow (const juce::Component& component);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    bool isOnScreenNow() const;
    void update();

    juce::Component& component;
    const std::function<void (bool)> onChange;
    bool onScreen;

    JUCE_DECLARE_NON_COPYABLE (OnScreenWatch)
};

// What a display does with a change its watch reports: `timer` runs every
// `intervalMs` while on screen and stops off screen. True when it has just started,
// for the owner to bring itself up to date before anyone sees it.
bool runTimerWhileOnScreen (juce::Timer& timer, int intervalMs, bool onScreen);
} // namespace vestrel::ui
