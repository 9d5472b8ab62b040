/*
 * Instantiates ProcessorWithEngine for SynthEngine, matching the header's extern template, and
 * creates the editor and the plug-in instance.
 */
#include "processor/PluginProcessor.h"

#include "processor/ProcessorWithEngineImpl.h"
#include "ui/Editor.h"

namespace vestrel
{
template class ProcessorWithEngine<SynthEngine>;
} // namespace vestrel

juce::AudioProcessorEditor* VestrelAudioProcessor::createEditor()
{
    return new vestrel::ui::Editor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VestrelAudioProcessor();
}
