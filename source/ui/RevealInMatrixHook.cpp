#include "ui/RevealInMatrixHook.h"

#include <utility>

namespace vestrel::ui
{
namespace
{
// A handler that remembers who installed it, so the hook itself tells whose it is
// even after someone else has assigned it directly.
struct OwnedHandler
{
    const void* owner;
    std::function<void (int)> handler;

    void operator() (int destination) const
    {
        if (handler)
            handler (destination);
    }
};
} // namespace

std::function<void (int)>& revealInMatrixHook()
{
    // Built on first use, so no editor or knob depends on static initialisation order.
    static std::function<void (int)> hook;
    return hook;
}

void installRevealInMatrixHook (const void* owner, std::function<void (int)> handler)
{
    revealInMatrixHook() = OwnedHandler { owner, std::move (handler) };
}

void removeRevealInMatrixHook (const void* owner)
{
    auto& hook = revealInMatrixHook();

    if (const auto* installed = hook.target<OwnedHandler>(); installed != nullptr && installed->owner == owner)
        hook = nullptr;
}
} // namespace vestrel::ui
