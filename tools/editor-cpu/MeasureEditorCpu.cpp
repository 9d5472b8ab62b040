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
// The editor's cost is a state minus "closed" in the same round, with or without
// the note. CPU time is read from /proc, so it holds on a busy machine; repeated
// rounds give medians. Run through tools/measure-editor-cpu.sh, which starts an X
// server of its own and hands its process id over.
//
//   vestrel-editor-cpu [--seconds 9] [--rounds 3] [--settle-ms 1500]
//                      [--x-server-pid PID] [--bundle PATH] [--states open,hidden]
//
// --states measures only the states named (and "closed", which the others are
// compared with), for a profiler's run.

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

// CPU seconds a process has used so far, all its threads together. The scheduler's
// nanosecond counts where the kernel keeps them, else the clock ticks of its stat.
double cpuSecondsOfProcess (int pid)
{
    const juce::File taskFolder ("/proc/" + juce::String (pid) + "/task");
    double total = 0.0;
    bool counted = false;

    for (const auto& task : taskFolder.findChildFiles (juce::File::findDirectories, false))
    {
        const auto fields = juce::StringArray::fromTokens (task.getChildFile ("schedstat").loadFileAsString(), false);

        if (fields.size() >= 1 && fields[0].getLargeIntValue() > 0)
        {
            total += static_cast<double> (fields[0].getLargeIntValue()) * 1.0e-9;
            counted = true;
        }
    }

    if (counted)
        return total;

    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // Fields after the command name, which is in brackets and may hold spaces.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
    const auto ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    return fields.size() > 13 ? (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / ticksPerSecond : 0.0;
}

// This process's own time, threads that have ended included.
double cpuSecondsOfThisProcess()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

void runMessageLoopFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (
            juce::jmax (1, static_cast<int> (end - juce::Time::getMillisecondCounter())));
}

struct Share
{
    double process = 0.0;
    double xServer = 0.0;
    double total() const noexcept { return process + xServer; }
};

// Percent of one core used while the message loop runs for `seconds`.
Share measure (double seconds, int xServerPid)
{
    const auto process0 = cpuSecondsOfThisProcess();
    const auto x0 = xServerPid > 0 ? cpuSecondsOfProcess (xServerPid) : 0.0;
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();

    runMessageLoopFor (juce::roundToInt (seconds * 1000.0));

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
    const auto process = cpuSecondsOfThisProcess() - process0;
    const auto x = xServerPid > 0 ? cpuSecondsOfProcess (xServerPid) - x0 : 0.0;
    return { 100.0 * process / wall, 100.0 * x / wall };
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

    const auto measureState = [&] (State state, bool note)
    {
        if (! wantedStates.isEmpty() && state != closed && ! wantedStates.contains (stateNames[state]))
            return;

        if (note)
            player.holdNote (heldNote);
        else
            player.releaseNote();

        runMessageLoopFor (settleMs);
        const auto share = measure (seconds, xServerPid);
        shares[state].push_back (share);
        std::printf ("  %-13s process %6.2f %%   X server %6.2f %%   together %6.2f %%\n", stateNames[state],
                     share.process, share.xServer, share.total());
        std::fflush (stdout);
    };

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
            player.releaseNote();
        }

        view.reset();
        runMessageLoopFor (200);
    }

    std::printf ("\nmedians over %d round(s), percent of one core (this process + X server)\n", rounds);

    for (int state = 0; state < numStates; ++state)
    {
        if (shares[state].empty())
            continue;

        std::vector<double> process, x, total;

        for (const auto& share : shares[state])
        {
            process.push_back (share.process);
            x.push_back (share.xServer);
            total.push_back (share.total());
        }

        std::printf ("  %-13s %6.2f %%   (process %.2f, X server %.2f)\n", stateNames[state], median (total),
                     median (process), median (x));
    }

    // The editor's own cost: each state against the closed editor of the same round,
    // the note held or not alike.
    std::printf ("\nwhat the editor adds (median of the rounds' differences)\n");

    const auto addedBy = [&] (int state, int against)
    {
        if (shares[state].empty() || shares[against].empty())
            return;

        std::vector<double> differences;

        for (size_t i = 0; i < shares[state].size() && i < shares[against].size(); ++i)
            differences.push_back (shares[state][i].total() - shares[against][i].total());

        std::printf ("  %-13s %+6.2f %%\n", stateNames[state], median (differences));
    };

    addedBy (open, closed);
    addedBy (openNote, closedNote);
    addedBy (hidden, closed);
    addedBy (hiddenNote, closedNote);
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
