#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui
{
// The framework keeps one place on the screen for the parent of every embedded
// window in the process: the place of whichever window it last asked about. With
// two editors open, each takes the pointer's position in its own window to be the
// same point of the screen, both claim it, and the one brought to the front last (by
// a click) wins: the pointer's moves and the wheel over one editor work the other,
// at the same spot, even while that one's window is hidden. A press brings its
// window to the front first and is not affected, nor is a drag it starts.
//
// Called when the pointer has come into the editor's window (`pointer` in the
// window's pixels), this puts the editor's window in front of the others in the
// framework's order, as a click on it would, without raising or focusing anything
// on the screen, and hands the framework the pointer where it is now, so that
// whatever it had given the other editor leaves it at once. Nothing happens while a
// button is held (a drag belongs where it began) or while a modal component (a menu,
// a dialog) is up. Message thread only.
void claimPointerOnEntry (juce::Component& editor, juce::Point<int> pointer, bool buttonHeld);
} // namespace vestrel::ui
