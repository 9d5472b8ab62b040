#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// The one-line status bar along the bottom of the editor: the product name and
// version on the left; the host sample rate, the voice count and the processor's CPU
// load on the right, ending at the right margin. The owner pushes the values from its
// timer; the footer repaints only when what it shows changed (the load is shown to a
// tenth of a percent), so an idle editor leaves it alone. It has no background of its own and lets clicks through to what lies
// beneath it.
class StatusFooter : public juce::Component
{
public:
    StatusFooter();

    void paint (juce::Graphics&) override;
    void resized() override;

    void setSampleRate (double hz);
    void setVoiceCount (int n);
    void setCpuLoad (float percent);

    double getSampleRate() const noexcept { return sampleRate; }
    int getVoiceCount() const noexcept { return voiceCount; }
    float getCpuLoad() const noexcept { return cpuLoad; }

private:
    double sampleRate = 48000.0; // host sample rate in Hz
    int voiceCount = 1;          // sounding voices shown
    float cpuLoad = 0.0f;        // processor load in percent of the block duration

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusFooter)
};

// A sample rate as the footer shows it: whole kilohertz without decimals (48 kHz),
// anything else with one decimal (44.1 kHz).
juce::String formatSampleRate (double hz);
} // namespace vestrel::ui::widgets
