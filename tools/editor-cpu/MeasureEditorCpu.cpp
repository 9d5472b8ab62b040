// What the plug-in's editor costs its host, in shares of one core: the built
// bundle hosted as a host does (audio running in real time on a thread of its own,
// the editor in a real window), with the CPU time of this process and of the X
// server measured over a few seconds in each state:
//
//   closed        no editor
//   open          the editor on screen, nothing playing
//   hidden        the editor alive but its window hidden, as many hosts "close" it
//   ... +note     the same with a note held (the scope shows the live signal)
//
// The editor's cost is a state minus the same round's "closed" (measured before and
// after the editor's states, and taken together), with or without the note; the
// figures are also given without the audio thread, whose work the editor doesn't
// change. CPU time is read from /proc, so it holds on a busy machine; repeated
// rounds give medians. The message loop sleeps until something is due, as a host's
// does. Run through tools/measure-editor-cpu.sh, which starts an X server of its
// own and hands its process id over.
//
//   vestrel-editor-cpu [--seconds 9] [--rounds 3] [--settle-ms 1500]
//                      [--x-server-pid PID] [--bundle PATH] [--states open,hidden]
//
// --states measures only the states named (and "closed" and "closed +note", which
// the others are compared with), for a profiler's run.

#include "host/VestrelHost.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int heldNote = 57;

// CPU seconds a task (a process's thread, or a process's main thread) has used:
// the scheduler's nanoseconds where the kernel keeps them, else the clock ticks of
// its stat.
double cpuSecondsOfTask (const juce::File& task)
{
    const auto schedstat = juce::StringArray::fromTokens (task.getChildFile ("schedstat").loadFileAsString(), false);

    if (schedstat.size() >= 1 && schedstat[0].getLargeIntValue() > 0)
        return static_cast<double> (schedstat[0].getLargeIntValue()) * 1.0e-9;

    const auto stat = task.getChildFile ("stat").loadFileAsString();
    // Fields after the command name, which is in brackets and may hold spaces;
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
    const auto ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));
    return fields.size() > 13 ? (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / ticksPerSecond : 0.0;
}

// CPU seconds a process has used so far, all its threads together.
double cpuSecondsOfProcess (int pid)
{
    double total = 0.0;

    for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        total += cpuSecondsOfTask (task);

    return total;
}

// This process's own time, threads that have ended included.
double cpuSecondsOfThisProcess()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

} // namespace

// The framework's own step of its message loop: dispatches what is due, or sleeps in
// poll until something is.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Runs the message loop as a host's main loop does, asleep until something is due.
// (The framework's runDispatchLoopUntil wakes every millisecond to look, a cost of
// its own, a few percent of a core, that would blur what the editor adds.) A timer
// that does nothing wakes the loop now and then, so it can stop in time.
void runMessageLoopFor (int ms)
{
    struct Waker : public juce::Timer
    {
        void timerCallback() override {}
    } waker;

    waker.startTimer (100);
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);

    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Shares of one core, in percent.
struct Share
{
    double process = 0.0;
    double audio = 0.0; // the host's audio thread, part of the process
    double xServer = 0.0;

    // What the host pays: its process and the X server.
    double total() const noexcept { return process + xServer; }
    // The same without the audio thread, whose work the editor doesn't change but
    // whose time a busy machine spreads widely: the steadier figure to compare.
    double withoutAudio() const noexcept { return total() - audio; }
};

// Shares used while the message loop runs for `seconds`.
Share measure (double seconds, int xServerPid, int audioThreadId)
{
    const juce::File audioTask ("/proc/self/task/" + juce::String (audioThreadId));
    const auto process0 = cpuSecondsOfThisProcess();
    const auto audio0 = cpuSecondsOfTask (audioTask);
    const auto x0 = xServerPid > 0 ? cpuSecondsOfProcess (xServerPid) : 0.0;
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();

    runMessageLoopFor (juce::roundToInt (seconds * 1000.0));

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
    const auto process = cpuSecondsOfThisProcess() - process0;
    const auto audio = cpuSecondsOfTask (audioTask) - audio0;
    const auto x = xServerPid > 0 ? cpuSecondsOfProcess (xServerPid) - x0 : 0.0;
    return { 100.0 * process / wall, 100.0 * audio / wall, 100.0 * x / wall };
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

juce::String argumentAfter (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
{
    const auto index = args.indexOf (name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
}

const char* const stateNames[] = { "closed", "open", "hidden", "closed +note", "open +note", "hidden +note" };
enum State
{
    closed,
    open,
    hidden,
    closedNote,
    openNote,
    hiddenNote,
    numStates
};

int run (const juce::StringArray& args)
{
    const auto seconds = argumentAfter (args, "--seconds", "9").getDoubleValue();
    const auto rounds = juce::jmax (1, argumentAfter (args, "--rounds", "3").getIntValue());
    const auto settleMs = juce::jmax (0, argumentAfter (args, "--settle-ms", "1500").getIntValue());
    const auto xServerPid = argumentAfter (args, "--x-server-pid", "0").getIntValue();
    const juce::File bundle (argumentAfter (args, "--bundle", vestrel::host::builtBundle().getFullPathName()));
    const auto wantedStates = juce::StringArray::fromTokens (argumentAfter (args, "--states", ""), ",", "");

    auto loaded = vestrel::host::loadVst3 (bundle, sampleRate, blockSize);

    if (! loaded)
    {
        std::fprintf (stderr, "could not load %s: %s\n", bundle.getFullPathName().toRawUTF8(), loaded.error.toRawUTF8());
        return 1;
    }

    std::printf ("%s, %.1f s per state, %d round(s), %s\n", bundle.getFullPathName().toRawUTF8(), seconds, rounds,
                 xServerPid > 0 ? "this process + X server" : "this process only (no --x-server-pid)");
    std::printf ("load: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());

    vestrel::host::RealTimePlayer player (*loaded.instance, sampleRate, blockSize);
    std::map<int, std::vector<Share>> shares;

    // The first seconds after loading cost more (pages touched for the first time,
    // caches filled): they are left out.
    runMessageLoopFor (3000);

    const auto measureState = [&] (State state, bool note)
    {
        if (! wantedStates.isEmpty() && state != closed && state != closedNote && ! wantedStates.contains (stateNames[state]))
            return;

        if (note)
            player.holdNote (heldNote);
        else
            player.releaseNote();

        runMessageLoopFor (settleMs);
        const auto share = measure (seconds, xServerPid, player.getKernelThreadId());
        shares[state].push_back (share);
        std::printf ("  %-13s process %6.2f %% (audio thread %5.2f %%)   X server %5.2f %%   together %6.2f %%, "
                     "without the audio thread %6.2f %%\n",
                     stateNames[state], share.process, share.audio, share.xServer, share.total(), share.withoutAudio());
        std::fflush (stdout);
    };

    // The states with an editor are measured between two of each state without one,
    // which are taken together: a machine whose load drifts during the round moves
    // both sides alike.
    for (int round = 1; round <= rounds; ++round)
    {
        std::printf ("round %d\n", round);

        measureState (closed, false);
        measureState (closedNote, true);

        std::unique_ptr<juce::AudioProcessorEditor> view (loaded.instance->createEditorIfNeeded());

        if (view == nullptr)
        {
            std::fprintf (stderr, "the plug-in made no editor\n");
            return 1;
        }

        {
            vestrel::host::HostWindow window (*view);
            measureState (openNote, true);
            measureState (open, false);

            window.setShown (false);
            measureState (hidden, false);
            measureState (hiddenNote, true);
        }

        view.reset();
        measureState (closedNote, true);
        measureState (closed, false);
    }

    std::printf ("\nmedians over %d round(s), percent of one core: this process + X server (without the audio thread)\n", rounds);

    for (int state = 0; state < numStates; ++state)
    {
        if (shares[state].empty())
            continue;

        std::vector<double> process, audio, x, total, withoutAudio;

        for (const auto& share : shares[state])
        {
            process.push_back (share.process);
            audio.push_back (share.audio);
            x.push_back (share.xServer);
            total.push_back (share.total());
            withoutAudio.push_back (share.withoutAudio());
        }

        std::printf ("  %-13s %6.2f %% (%5.2f %%)   process %.2f, audio thread %.2f, X server %.2f\n", stateNames[state],
                     median (total), median (withoutAudio), median (process), median (audio), median (x));
    }

    // The editor's own cost: each state against the mean of the same round's two
    // measurements without an editor, the note held or not alike.
    std::printf ("\nwhat the editor adds, median of the rounds' differences: together (without the audio thread)\n");

    const auto addedBy = [&] (int state, int against)
    {
        const auto& measured = shares[state];
        const auto& reference = shares[against];

        if (measured.empty() || reference.size() < 2 * measured.size())
            return;

        std::vector<double> differences, withoutAudio;

        for (size_t i = 0; i < measured.size(); ++i)
        {
            const auto& before = reference[2 * i];
            const auto& after = reference[2 * i + 1];
            differences.push_back (measured[i].total() - 0.5 * (before.total() + after.total()));
            withoutAudio.push_back (measured[i].withoutAudio() - 0.5 * (before.withoutAudio() + after.withoutAudio()));
        }

        std::printf ("  %-13s %+6.2f %% (%+5.2f %%)\n", stateNames[state], median (differences), median (withoutAudio));
    };

    addedBy (open, closed);
    addedBy (openNote, closedNote);
    addedBy (hidden, closed);
    addedBy (hiddenNote, closedNote);

    std::printf ("\nload at the end: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::printf ("vestrel-editor-cpu [--seconds 9] [--rounds 3] [--settle-ms 1500] [--x-server-pid PID] [--bundle PATH]\n"
                     "                   [--states closed,open,hidden,closed +note,open +note,hidden +note]\n");
        return 0;
    }

    return run (args);
}
