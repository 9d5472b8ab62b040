/*
 * Puts an entered editor first in the framework's window order and replays a buttonless pointer
 * move there, taking the pointer from any other editor.
 */
#include "ui/platform/PointerEntry.h"

namespace vestrel::ui
{
void claimPointerOnEntry (juce::Component& editor, juce::Point<int> pointer, bool buttonHeld)
{
    auto* peer = editor.getPeer();

    if (peer == nullptr || buttonHeld || juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    peer->handleBroughtToFront();

    // The pointer arrives in window pixels; dividing by the platform scale gives the peer's
    // coordinates, so 200,100 at a scale of 2 becomes 100,50.
    const auto scale = static_cast<float> (peer->getPlatformScaleFactor());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pointer.toFloat() / scale,
                            juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}
} // namespace vestrel::ui
