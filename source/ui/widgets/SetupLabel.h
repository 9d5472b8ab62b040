#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// Turns a label into a static caption: text, font and colour, left-aligned and
// vertically centred, and transparent to the mouse so clicks reach what lies behind.
void setupLabel (juce::Label& label, juce::StringRef text, const juce::Font& font, juce::Colour colour);
} // namespace vestrel::ui::widgets
