// The framework's X11 classes (its connection to the X server) are declared only
// when asked for, before its header is first included; Xlib's macros would then
// rename the test framework's names, so this file stays apart from it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::testing
{
// Declared in UiTestSupport.h.
void sendPendingRequestsToTheXServer()
{
    if (auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating())
        juce::X11Symbols::getInstance()->xFlush (windowing->getDisplay());
}
} // namespace vestrel::ui::testing
