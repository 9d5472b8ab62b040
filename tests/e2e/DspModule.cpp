// The end-to-end tests link only the host side of JUCE. They compile the DSP
// module here, on its own as JUCE requires, so a test can build the oversampler
// the plug-in is configured with and compare latencies.
#include <juce_dsp/juce_dsp.cpp>
