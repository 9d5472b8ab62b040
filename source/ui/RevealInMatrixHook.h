#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui
{
// What opens the modulation matrix for the controls inside it: the editor. Each
// editor answers for its own controls only, so with two instances open a knob
// reveals the matrix of the editor it sits in.
class MatrixRevealer
{
public:
    virtual ~MatrixRevealer() = default;

    // Shows the matrix; `destination` is the matrix destination the control stands for.
    virtual void revealInMatrix (int destination) = 0;
};

// Asks the revealer `control` sits in (its nearest enclosing one) to show the matrix.
// False, and nothing happens, when the control sits in none (no editor). Message
// thread only.
bool revealInMatrix (juce::Component& control, int destination);
} // namespace vestrel::ui
