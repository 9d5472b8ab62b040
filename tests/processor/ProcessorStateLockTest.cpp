#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vestrel::testing;

// A host may load or save its project on a thread of its own while the editor loads
// a preset or the user edits. Racing them shows a missing turn only now and then;
// holding the turn shows it every time: each call that reads or replaces the whole
// state waits, whole, while another holds the state.
TEST (ProcessorStateConcurrency, EveryWholeStateCallWaitsForTheTurnAnotherHolds)
{
    InspectableProcessor source;
    makeEverythingNonDefault (source);
    const auto chunk = saveState (source);
    const auto xml = source.copyStateXml();
    ASSERT_NE (xml, nullptr);

    struct Call
    {
        const char* name;
        std::function<void (InspectableProcessor&)> run;
    };

    const Call calls[] = {
        { "setStateInformation", [&] (InspectableProcessor& p) { loadState (p, chunk); } },
        { "getStateInformation", [] (InspectableProcessor& p) { saveState (p); } },
        { "loadStateXml", [&] (InspectableProcessor& p) { p.loadStateXml (*xml); } },
        { "copyStateXml", [] (InspectableProcessor& p) { p.copyStateXml(); } },
        { "beginUndoStep", [] (InspectableProcessor& p) { p.beginUndoStep(); } },
    };

    // Far longer than any of them takes unhindered, even on a busy machine.
    constexpr auto heldFor = std::chrono::milliseconds (400);

    for (const auto& call : calls)
    {
        SCOPED_TRACE (call.name);
        InspectableProcessor processor;
        std::atomic<bool> done { false };

        processor.stateLock.enter();
        std::thread other ([&] { call.run (processor); done = true; });
        std::this_thread::sleep_for (heldFor);
        EXPECT_FALSE (done.load()) << "ran while another held the state";
        processor.stateLock.exit();
        other.join();

        EXPECT_TRUE (done.load()) << "never ran once the turn was given";
    }
}
