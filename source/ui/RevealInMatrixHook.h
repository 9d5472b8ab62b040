#pragma once

#include <functional>

namespace vestrel::ui
{
// How a control asks the editor to open the modulation matrix, given the matrix
// destination it stands for. There is one hook for the whole process: the editor
// built last installs its handler and any editor's destruction empties it, so with
// no editor open a request goes nowhere. Callers test it before calling it.
// Message thread only.
std::function<void (int)>& revealInMatrixHook();
} // namespace vestrel::ui
