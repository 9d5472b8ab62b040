#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/binding/ParameterWatch.h"
#include "ui/UiTestSupport.h"

#include <memory>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
// What a widget's refresh would read: the parameter's value when it runs.
struct Follower
{
    explicit Follower (juce::RangedAudioParameter& p) : parameter (p) { watch.watch (parameter); }

    juce::RangedAudioParameter& parameter;
    std::vector<float> seen;
    ParameterWatch watch { [this] { seen.push_back (parameter.getValue()); } };
};

// A burst of automation from the host's thread is shown once, with its last value,
// on the next tick; an edit on the message thread on the next turn of the loop.
TEST (ParameterWatch, ABurstFromAnotherThreadIsOneRefreshWithTheLastValue)
{
    VestrelAudioProcessor processor;
    auto& cutoff = *processor.apvts.getParameter ("filterCutoff");
    Follower follower (cutoff);

    std::thread host ([&]
                      {
                          for (int i = 0; i <= 1000; ++i)
                              cutoff.setValueNotifyingHost (static_cast<float> (i) / 1000.0f * 0.5f);
                      });
    host.join();

    EXPECT_TRUE (follower.seen.empty()) << "nothing runs on the host's thread";
    ASSERT_TRUE (dispatchUntil ([&] { return ! follower.seen.empty(); }, 1000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ParameterWatch::refreshIntervalMs);
    ASSERT_EQ (follower.seen.size(), 1u);
    EXPECT_NEAR (follower.seen[0], 0.5f, 1.0e-5f);

    cutoff.setValueNotifyingHost (0.25f);
    ASSERT_TRUE (dispatchUntil ([&] { return follower.seen.size() == 2; }, 1000));
    EXPECT_NEAR (follower.seen[1], 0.25f, 1.0e-5f);
}

// A watch gone, or told to stop, runs no refresh for what it heard before.
TEST (ParameterWatch, NoRefreshAfterTheWatchIsGoneOrStopped)
{
    VestrelAudioProcessor processor;
    auto& drive = *processor.apvts.getParameter ("drive");
    int refreshes = 0;

    auto gone = std::make_unique<ParameterWatch> ([&] { ++refreshes; });
    gone->watch (processor.apvts, "drive");
    ParameterWatch stopped ([&] { ++refreshes; });
    stopped.watch (processor.apvts, "drive");

    drive.setValueNotifyingHost (0.7f); // on the message thread: both ask for the next turn
    std::thread ([&] { drive.setValueNotifyingHost (0.2f); }).join();
    gone.reset();
    stopped.unwatchAll();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ParameterWatch::refreshIntervalMs);
    std::thread ([&] { drive.setValueNotifyingHost (0.9f); }).join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ParameterWatch::refreshIntervalMs);
    EXPECT_EQ (refreshes, 0);
}
} // namespace
