#include <gtest/gtest.h>

#include "engine/BusyPerformance.h"
#include "engine/RandomPlaying.h"
#include "presets/FactoryBankLayout.h"

#include <BinaryData.h>
#if defined(__GLIBC__)
 #include <gnu/libc-version.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

// Every factory preset, the busy performance in both drive positions and a set of
// random sounds, rendered and reduced to one 64-bit fingerprint each, compared with
// the fingerprints recorded in RenderFingerprints.inc: a change to the engine that
// is meant to leave these sounds alone must leave every bit of them alone.
//
// A change that is meant to alter some of them records new fingerprints:
//   VESTREL_WRITE_FINGERPRINTS=tests/engine/RenderFingerprints.inc
//       build/tests/vestrel_tests --gtest_filter='*RenderFingerprints*'
// (run the test program itself, not ctest, so the shards write one after another;
// the file is compiled in, so build again afterwards), and says in its commit which
// sounds changed and why. To see where two builds
// differ, VESTREL_RENDER_DUMP=some/folder writes every render as raw 32-bit floats
// (left, then right) into that folder.
//
// Bit patterns hold for one compiler, optimisation, C library and floating-point
// unit; on another the fingerprints were not recorded and the test is skipped.
//
// The renders take the engine's scalar kernels, the reference the vector kernels
// are held to (VectorKernelsSoundTest.cpp); these fingerprints guard its bits.

namespace
{
struct Recorded
{
    const char* name;
    uint64_t fingerprint;
};

#include "engine/RenderFingerprints.inc"

using namespace enginetest;

std::string buildSignature()
{
    std::ostringstream signature;
#if defined(__clang__)
    signature << "clang " << __clang_version__;
#elif defined(__GNUC__)
    signature << "gcc " << __VERSION__;
#else
    signature << "unknown compiler";
#endif
#if defined(__OPTIMIZE__)
    signature << ", optimised";
#else
    signature << ", unoptimised";
#endif
#if defined(__GLIBC__)
    signature << ", glibc " << gnu_get_libc_version();
#endif
#if defined(__x86_64__)
    signature << (__builtin_cpu_supports ("fma") ? ", fma" : ", no fma");
#endif
    return signature.str();
}

uint64_t fingerprintOf (const Stereo& out)
{
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const auto* channel : { &out.left, &out.right })
        for (const float sample : *channel)
        {
            uint32_t bits;
            std::memcpy (&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

//==============================================================================
// The fixtures.

constexpr int presetShards = 4;
constexpr int randomSounds = 24;
constexpr juce::int64 randomSeed = 0x7E57AB1E;

std::vector<std::string> presetStems()
{
    std::vector<std::string> stems;
    for (const auto& category : factorybank::layout())
        for (const auto& preset : category.presets)
            stems.push_back (preset.stem);
    return stems;
}

// A low note from silence, a second one over it (legato where the preset has it)
// with the first released, bends, the wheel and pressure, a third note over the
// second, a release and a note played into the release tail.
Performance presetPhrase (const Synth& synth)
{
    const auto t = [&] (double seconds) { return synth.samples (seconds); };
    Performance p;
    p.noteOn (0, 36, 100)
        .noteOn (t (0.25), 48, 70)
        .noteOff (t (0.28), 36)
        .at (t (0.35), juce::MidiMessage::pitchWheel (1, 12288))
        .modWheel (t (0.40), 100)
        .at (t (0.45), juce::MidiMessage::channelPressureChange (1, 80))
        .at (t (0.50), juce::MidiMessage::pitchWheel (1, 4096))
        .noteOn (t (0.55), 55, 127)
        .noteOff (t (0.57), 48)
        .noteOff (t (0.75), 55)
        .noteOn (t (0.85), 43, 90)
        .noteOff (t (0.95), 43);
    return p;
}

Stereo renderPreset (const std::string& stem)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ((stem + "_xml").c_str(), size);
    EXPECT_NE (data, nullptr) << stem;
    if (data == nullptr)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    EXPECT_NE (xml, nullptr) << stem;
    if (xml == nullptr)
        return {};

    Synth synth (48000.0, 256);
    synth.engine().useScalarKernels = true;
    synth.processor.loadStateXml (*xml);
    synth.processor.prepareToPlay (synth.sampleRate, synth.maximumBlock);
    return synth.render (presetPhrase (synth), synth.samples (1.1));
}

Stereo renderBusyFixture (float drivePosition)
{
    Synth synth (48000.0, 512);
    synth.engine().useScalarKernels = true;
    makeBusy (synth);
    synth.set ("drivePosition", drivePosition);
    return synth.render (busyPerformance(), busyLength);
}

Stereo renderRandomSound (int index)
{
    const auto playing = randomplaying::randomPlaying (randomSeed, index);
    Synth synth (playing.sampleRate, 512);
    synth.engine().useScalarKernels = true;
    return randomplaying::play (synth, playing);
}

//==============================================================================
std::mutex recordingLock;

void checkFingerprints (const std::vector<std::pair<std::string, std::function<Stereo()>>>& fixtures)
{
    const auto signature = buildSignature();
    const char* writeTo = std::getenv ("VESTREL_WRITE_FINGERPRINTS");
    const char* dumpTo = std::getenv ("VESTREL_RENDER_DUMP");

    if (writeTo == nullptr && signature != recordedBuild)
        GTEST_SKIP() << "fingerprints were recorded on \"" << recordedBuild << "\", this is \"" << signature << "\"";

    std::map<std::string, uint64_t> recorded;
    for (const auto& entry : recordedFingerprints)
        recorded[entry.name] = entry.fingerprint;

    std::map<std::string, uint64_t> fresh;
    for (const auto& [name, render] : fixtures)
    {
        const auto out = render();
        ASSERT_GT (out.size(), 0) << name;
        fresh[name] = fingerprintOf (out);

        if (dumpTo != nullptr)
        {
            std::ofstream file (std::string (dumpTo) + "/" + name + ".raw", std::ios::binary);
            file.write (reinterpret_cast<const char*> (out.left.data()), static_cast<std::streamsize> (out.left.size() * sizeof (float)));
            file.write (reinterpret_cast<const char*> (out.right.data()), static_cast<std::streamsize> (out.right.size() * sizeof (float)));
        }

        if (writeTo == nullptr)
        {
            const auto it = recorded.find (name);
            if (it == recorded.end())
                ADD_FAILURE() << name << ": no fingerprint recorded";
            else
                EXPECT_EQ (fresh[name], it->second) << name << " no longer renders bit for bit as recorded";
        }
    }

    if (writeTo == nullptr)
        return;

    // Merge with what the file already holds (other shards) and write it back.
    std::lock_guard<std::mutex> lock (recordingLock);
    std::map<std::string, uint64_t> all;
    {
        std::ifstream existing (writeTo);
        std::string line;
        while (std::getline (existing, line))
        {
            const auto open = line.find ("{ \"");
            const auto close = line.find ("\", 0x");
            if (open != std::string::npos && close != std::string::npos)
                all[line.substr (open + 3, close - open - 3)] = std::stoull (line.substr (close + 5), nullptr, 16);
        }
    }
    for (const auto& [name, fingerprint] : fresh)
        all[name] = fingerprint;

    std::ofstream file (writeTo);
    file << "// Written by RenderFingerprintTest.cpp (VESTREL_WRITE_FINGERPRINTS); do not edit by hand.\n";
    file << "constexpr const char* recordedBuild = \"" << signature << "\";\n";
    file << "constexpr Recorded recordedFingerprints[] = {\n";
    for (const auto& [name, fingerprint] : all)
    {
        char hex[17];
        std::snprintf (hex, sizeof hex, "%016llx", static_cast<unsigned long long> (fingerprint));
        file << "    { \"" << name << "\", 0x" << hex << "ull },\n";
    }
    file << "};\n";
}

class RenderFingerprints : public ::testing::TestWithParam<int>
{
};

TEST_P (RenderFingerprints, FactoryPresetsRenderAsRecorded)
{
    const auto stems = presetStems();
    ASSERT_EQ (stems.size(), 64u);

    std::vector<std::pair<std::string, std::function<Stereo()>>> fixtures;
    for (size_t i = static_cast<size_t> (GetParam()); i < stems.size(); i += presetShards)
        fixtures.emplace_back ("preset_" + stems[i], [stem = stems[i]] { return renderPreset (stem); });
    checkFingerprints (fixtures);
}

INSTANTIATE_TEST_SUITE_P (Shard, RenderFingerprints, ::testing::Range (0, presetShards));

TEST (RenderFingerprintsOfFixtures, BusyPerformanceAndRandomSoundsRenderAsRecorded)
{
    std::vector<std::pair<std::string, std::function<Stereo()>>> fixtures;
    fixtures.emplace_back ("busy_pre_filter_drive", [] { return renderBusyFixture (0.0f); });
    fixtures.emplace_back ("busy_post_filter_drive", [] { return renderBusyFixture (1.0f); });
    for (int i = 0; i < randomSounds; ++i)
        fixtures.emplace_back ("random_" + std::to_string (i), [i] { return renderRandomSound (i); });
    checkFingerprints (fixtures);
}
} // namespace
