#pragma once

#include "processor/ChoiceIndices.h"

#include <juce_core/juce_core.h>

// The choice lists of the synth's parameters, one entry for each value of its
// enum in ChoiceIndices.h and in the same order, which is part of the file
// format: append, never reorder.
namespace vestrel
{
extern const juce::StringArray waveformChoices;
extern const juce::StringArray oscMixChoices;
extern const juce::StringArray phaseModeChoices;
extern const juce::StringArray subModeChoices;
extern const juce::StringArray detuneModeChoices;
extern const juce::StringArray stereoModeChoices;
extern const juce::StringArray octaveChoices;
extern const juce::StringArray driveModeChoices;
extern const juce::StringArray filterModelChoices;
extern const juce::StringArray noiseColourChoices;
extern const juce::StringArray drivePositionChoices;
extern const juce::StringArray subRoutingChoices;
extern const juce::StringArray lfoShapeChoices;
extern const juce::StringArray lfoSyncChoices;
extern const juce::StringArray lfoRetrigChoices;
extern const juce::StringArray modCurveChoices;
extern const juce::StringArray modSourceChoices;
extern const juce::StringArray modDestChoices;
} // namespace vestrel
