#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// Shows a signed value in -1..1 as a fill growing from the middle of a thin track,
// left for negative and right for positive, with the value as a percent beside the
// track, written as every amount of the editor is (see formatSignedPercent): a
// positive amount unsigned ("35%"), a negative one with the minus sign ("−35%").
// A display only: it takes no mouse or keyboard input, and its owner hands it every
// value it shows.
class BipolarBar : public juce::Component
{
public:
    BipolarBar();

    void paint (juce::Graphics&) override;

    // Clamps to -1..1 (a value that isn't a number reads as 0), stores it, repaints.
    void setValue (float newValue);

    float value = 0.0f;
    // Length of the track in pixels; a bar narrower than this draws its track as wide
    // as itself and has no room left for the text. Repaint after changing it.
    int trackWidth = 216;
    // Draws the percent text right of the track.
    bool showsText = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BipolarBar)
};
} // namespace vestrel::ui::widgets
