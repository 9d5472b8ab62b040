#pragma once

#include <functional>

namespace vestrel::ui
{
// How a control asks the editor to open the modulation matrix, given the matrix
// destination it stands for. There is one hook for the whole process: the editor
// built last installs its handler, and only that editor's destruction empties it,
// so with no editor open a request goes nowhere. Callers test it before calling it.
// Message thread only.
std::function<void (int)>& revealInMatrixHook();

// Puts `handler` in the hook on behalf of `owner`, replacing whatever was there.
void installRevealInMatrixHook (const void* owner, std::function<void (int)> handler);

// Empties the hook, but only while it still holds the handler `owner` installed: an
// editor that closes never takes the hook away from an editor opened after it.
void removeRevealInMatrixHook (const void* owner);
} // namespace vestrel::ui
