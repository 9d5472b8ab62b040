#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vestrel
{
// Number of parameters the host sees from the processor itself (the wrapper adds
// its own bypass beside them).
constexpr int numParameters = 82;

// A continuous range whose skew puts the geometric mean of its ends at mid-travel,
// so a knob over 20 Hz .. 20 kHz or 1 ms .. 4 s spends equal travel per octave
// around its centre. Ranges starting at or below zero can't have a geometric mean
// and get a fixed 0.4 instead.
juce::NormalisableRange<float> makeTimeRange (float start, float end);

// Attack, decay and release times: 1 ms .. 4 s.
juce::NormalisableRange<float> makeEnvelopeTimeRange();

// Appends prefix + "Attack", "Decay", "Sustain", "Release" in that order.
void addEnvelopeParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const juce::String& idPrefix, const juce::String& namePrefix,
                            float attack, float decay, float sustain, float release);

// The complete parameter set in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace vestrel
