#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vestrel::ui
{
// Finds out whether the host lets the editor's window be seen.
//
// The plug-in's window is a child of a window of the host's. Many hosts "close" a
// plug-in's window by hiding their own: the plug-in's window stays mapped inside an
// unmapped one, where nothing can be seen, and nothing tells the framework, so an
// editor would go on animating for nobody. This asks the X server on a connection
// of its own whether the window can be seen (viewable), twice a second while it
// can and once a second while it can't, and hears at once, by the server's
// visibility event, when it can be seen again: usually before the framework draws
// the window's first frame, so the editor can bring its displays up to date first.
//
// On the same connection it hears when the pointer comes into the window from
// outside it, and tells where the pointer then is in it (in the window's pixels)
// and whether a button is held. A grab that starts or ends over the window (a menu
// closing) is no entry, nor is the pointer coming back from a window inside it.
//
// Without a window or an X server it reports the window shown, as the framework
// does. Message thread only.
class HostWindowWatch final : private juce::ComponentMovementWatcher, private juce::Timer
{
public:
    // `component` fills the window (the editor); `onChange` hears every change,
    // `onPointerEntered` (when set) every time the pointer comes in.
    HostWindowWatch (juce::Component& component, std::function<void (bool shown)> onChange,
                     std::function<void (juce::Point<int> pointer, bool buttonHeld)> onPointerEntered = {});
    ~HostWindowWatch() override;

    bool isShown() const noexcept { return shown; }

    // Asks the X server now, and tells the owner if the answer changed.
    void check();

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    void timerCallback() override { check(); }

    void setShown (bool);
    void readEvents();

    struct Connection;

    juce::Component& component;
    const std::function<void (bool)> onChange;
    const std::function<void (juce::Point<int>, bool)> onPointerEntered;
    std::unique_ptr<Connection> connection;
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE (HostWindowWatch)
};
} // namespace vestrel::ui
