#include "ui/RevealInMatrixHook.h"

namespace vestrel::ui
{
std::function<void (int)>& revealInMatrixHook()
{
    // Built on first use, so no editor or knob depends on static initialisation order.
    static std::function<void (int)> hook;
    return hook;
}
} // namespace vestrel::ui
