#include "processor/PluginProcessor.h"

#include "processor/ProcessorWithEngineImpl.h"

namespace vestrel
{
template class ProcessorWithEngine<SynthEngine>;
} // namespace vestrel

juce::AudioProcessorEditor* VestrelAudioProcessor::createEditor()
{
    // The host's view of the parameters until the plug-in's own editor exists.
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VestrelAudioProcessor();
}
