#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Parameter trees, timers and hosted plug-ins need JUCE's message manager, with
// the test thread as the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
