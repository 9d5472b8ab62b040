#include "processor/PluginProcessor.h"

#include "processor/ParameterLayout.h"

namespace vestrel
{
namespace
{
// How much of the way to the newest load figure one block moves it: the block's
// own length in seconds, so the figure responds in about the same wall-clock
// time whatever the host's block size.
constexpr double minimumLoadSmoothing = 0.005;
constexpr double maximumLoadSmoothing = 0.5;

constexpr float minimumSyncTempo = 40.0f;
constexpr float maximumSyncTempo = 240.0f;
constexpr float fallbackTempo = 120.0f;

constexpr int notificationTimerMs = 33;
} // namespace

ProcessorBase::ProcessorBase()
    : juce::AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "PARAMS", createParameterLayout())
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        parameterList.push_back (ranged);
        rawParameterValues.push_back (ranged != nullptr ? apvts.getRawParameterValue (ranged->getParameterID())
                                                        : nullptr);
    }

    lfoSyncBpmValue = apvts.getRawParameterValue ("lfoSyncBpm");
    legatoValue = apvts.getRawParameterValue ("legato");

    startTimer (notificationTimerMs);
}

ProcessorBase::~ProcessorBase()
{
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout ProcessorBase::createParameterLayout()
{
    return vestrel::createParameterLayout();
}

bool ProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

float ProcessorBase::readTempo() const noexcept
{
    float tempo = lfoSyncBpmValue != nullptr
                      ? juce::jlimit (minimumSyncTempo, maximumSyncTempo, lfoSyncBpmValue->load (std::memory_order_relaxed))
                      : fallbackTempo;

    // The host's own tempo wins whenever it reports one, unclamped.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = static_cast<float> (*bpm);

    return tempo;
}

void ProcessorBase::updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept
{
    const auto sampleRate = getSampleRate();
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto blockSeconds = static_cast<double> (numSamples) / sampleRate;
    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto load = elapsed / blockSeconds * 100.0;
    const auto current = static_cast<double> (cpuLoadPercent.load (std::memory_order_relaxed));
    const auto smoothing = juce::jlimit (minimumLoadSmoothing, maximumLoadSmoothing, blockSeconds);

    cpuLoadPercent.store (static_cast<float> (current + (load - current) * smoothing), std::memory_order_relaxed);
}

void ProcessorBase::handleLearnableController (int, int) noexcept {}
void ProcessorBase::captureScope (const juce::AudioBuffer<float>&) noexcept {}
void ProcessorBase::resetScope() noexcept {}
} // namespace vestrel
