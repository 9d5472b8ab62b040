#include <gtest/gtest.h>

#include "host/VestrelHost.h"
#include "support/EverythingOnSettings.h"
#include "support/RenderComparison.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// The built bundle on processors older than this one, emulated by qemu-user:
// Nehalem (SSE4.2, no AVX) and Sandy Bridge (AVX, no AVX2), where the engine
// must take its SSE2 passes and nothing compiled for AVX2 may run, from the
// bundle's static initialisers on. The render tool loads the bundle there as a
// host does, restores a preset, plays its phrase (legato notes, pitch bend, mod
// wheel; about five seconds) and writes a WAV file; the same tool on this
// machine gives the reference. The two differ only in how the math is rounded,
// so they must agree within the limits the vector kernels are held to.
namespace
{
const char* const factoryPresets[] = { "diode_weight", "liquid_notch", "pulse_well" };
constexpr const char* everythingOn = "everything_on";

struct Run
{
    bool started = false;
    int status = 0; // as waitpid gives it
    juce::String log;

    bool succeeded() const { return started && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    juce::String outcome() const
    {
        if (! started)
            return "could not be started";
        if (WIFSIGNALED (status))
            return "ended by signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (strsignal (WTERMSIG (status))) + ")";
        return "exited with " + juce::String (WEXITSTATUS (status));
    }
};

// Runs a program (looked up on PATH) to its end, its output kept in `logFile`.
Run runProgram (const juce::StringArray& arguments, const juce::File& logFile)
{
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    Run run;
    pid_t pid = 0;
    run.started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (run.started)
        while (waitpid (pid, &run.status, 0) == -1 && errno == EINTR)
            ;
    run.log = logFile.loadFileAsString();
    return run;
}

struct Render
{
    Run run;
    std::vector<float> left, right;
};

Render readWav (Run run, const juce::File& wav)
{
    Render render { std::move (run), {}, {} };
    auto stream = wav.createInputStream();
    if (stream == nullptr)
        return render;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return render;

    const int length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> audio (2, length);
    reader->read (&audio, 0, length, 0, true, true);
    render.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + length);
    render.right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + length);
    return render;
}

class OlderProcessors : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        // A program that dies under qemu would otherwise leave its core file in
        // the working directory.
        const rlimit noCoreFiles { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCoreFiles);

        // A folder of this process's own: each model's test runs in a process of its
        // own, at the same time as the others, and removes its folder when it ends.
        work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vestrel-older-processors-" + juce::Uuid().toString());
        work.createDirectory();

        // The everything-on patch as a preset file: parameters it leaves out keep
        // the fresh plug-in's defaults.
        juce::XmlElement patch ("PARAMS");
        for (const auto& setting : everythingon::settings())
        {
            auto* parameter = patch.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", setting.id);
            parameter->setAttribute ("value", setting.value);
        }
        patch.writeTo (presetFile (everythingOn));

        for (const auto& name : caseNames())
            natives[name] = render (name, {}, "native");
    }

    static void TearDownTestSuite()
    {
        natives.clear();
        work.deleteRecursively();
    }

    static std::vector<juce::String> caseNames()
    {
        std::vector<juce::String> names { everythingOn };
        names.insert (names.end(), std::begin (factoryPresets), std::end (factoryPresets));
        return names;
    }

    static juce::File presetFile (const juce::String& name)
    {
        return name == everythingOn ? work.getChildFile (name + ".xml")
                                    : juce::File (VESTREL_PRESET_DIR).getChildFile (name + ".xml");
    }

    // The render tool on one case, natively when `emulator` is empty.
    static Render render (const juce::String& name, const juce::StringArray& emulator, const juce::String& label)
    {
        const auto wav = work.getChildFile (name + "-" + label + ".wav");
        juce::StringArray command (emulator);
        command.addArray ({ VESTREL_RENDER_TOOL, "--plugin", vestrel::host::builtBundle().getFullPathName(),
                            "--preset", presetFile (name).getFullPathName(), "--out", wav.getFullPathName() });
        return readWav (runProgram (command, work.getChildFile (name + "-" + label + ".log")), wav);
    }

    static inline juce::File work;
    static inline std::map<juce::String, Render> natives;
};

TEST_P (OlderProcessors, PlayTheBundleAsThisProcessorDoes)
{
    const juce::String cpu (GetParam());

    // Emulated AVX is slow: on the processor that has it, the patch that uses every
    // pass stands for the others.
    const auto hasAvx = cpu.startsWith ("Haswell");

    for (const auto& name : caseNames())
    {
        if (hasAvx && name != everythingOn)
            continue;

        SCOPED_TRACE (name.toStdString());
        const auto& native = natives[name];
        ASSERT_TRUE (native.run.succeeded()) << "natively the render tool " << native.run.outcome() << "\n" << native.run.log;
        ASSERT_GT (analysis::rms (native.left), 1.0e-3) << "the phrase must sound";

        const auto emulated = render (name, { "qemu-x86_64", "-cpu", cpu }, cpu);
        ASSERT_TRUE (emulated.run.started) << "qemu-x86_64 is missing (tools/deps.sh installs qemu-user)";
        ASSERT_TRUE (emulated.run.succeeded()) << "on " << cpu << " the render tool " << emulated.run.outcome() << "\n"
                                               << emulated.run.log;
        ASSERT_EQ (emulated.left.size(), native.left.size());

        for (const bool left : { true, false })
        {
            const auto c = rendercomparison::compare (left ? native.left : native.right, left ? emulated.left : emulated.right);
            EXPECT_TRUE (c.withinLimits()) << (left ? "left" : "right") << ": first 50 ms within " << c.worstStart
                                           << ", difference " << c.differenceDb << " dB, level " << c.levelDb << " dB";

            char figures[120];
            std::snprintf (figures, sizeof (figures), "start %.3g, difference %.1f dB, level %.3g dB",
                           static_cast<double> (c.worstStart), c.differenceDb, c.levelDb);
            RecordProperty ((name + (left ? " left" : " right")).toStdString(), figures);
        }
    }
}

// Nehalem has no AVX at all, Sandy Bridge AVX without AVX2; a Haswell without FMA
// has AVX2 but not the fused multiply-add the AVX2 passes are built with.
INSTANTIATE_TEST_SUITE_P (WithoutAvx2, OlderProcessors, ::testing::Values ("Nehalem", "SandyBridge", "Haswell,-fma"),
                          [] (const ::testing::TestParamInfo<const char*>& param)
                          { return juce::String (param.param).replace (",-", "Without").toStdString(); });
} // namespace
