/*
 * Walks up from a control to its nearest enclosing MatrixRevealer and asks it to show the matrix.
 */
#include "ui/RevealInMatrixHook.h"

namespace vestrel::ui
{
bool revealInMatrix (juce::Component& control, int destination)
{
    // Searching parents means each control reaches only the editor it sits in.
    auto* revealer = control.findParentComponentOfClass<MatrixRevealer>();

    if (revealer == nullptr)
        return false;

    revealer->revealInMatrix (destination);
    return true;
}
} // namespace vestrel::ui
