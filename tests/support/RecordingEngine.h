#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// An engine that only writes down what the processor asks of it, so the
// processor's MIDI handling can be checked call by call.
struct RecordingEngine
{
    enum class Type { prepare, render, noteOn, noteOff };

    struct Call
    {
        Type type;
        int first = 0;  // render: start sample; noteOn: key; prepare: block size
        int second = 0; // render: sample count
        float velocity = 0.0f;
        bool legato = false;
        float pitchBend = 0.0f;
        float modWheel = 0.0f;
        float aftertouch = 0.0f;
        float hostBpm = 0.0f;

        bool operator== (const Call& other) const
        {
            return type == other.type && first == other.first && second == other.second
                   && velocity == other.velocity && legato == other.legato;
        }
    };

    explicit RecordingEngine (juce::AudioProcessorValueTreeState&) { calls.reserve (1024); }

    void prepare (double, int maximumBlockSize) { record ({ Type::prepare, maximumBlockSize }); }
    int getLatencySamples() const noexcept { return latency; }

    void render (juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        record ({ Type::render, start, numSamples });
        // A marker in every sample the engine was asked for, so a test can see
        // that each sample was covered exactly once.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = start; i < start + numSamples; ++i)
                buffer.addSample (channel, i, 1.0f);

        if (renderCost.count() > 0)
        {
            const auto until = std::chrono::steady_clock::now() + renderCost;
            while (std::chrono::steady_clock::now() < until) {}
        }
    }

    void noteOn (int key, float noteVelocity, bool legato)
    {
        currentNote = key;
        record ({ Type::noteOn, key, 0, noteVelocity, legato });
    }

    void noteOff()
    {
        currentNote = -1;
        record ({ Type::noteOff });
    }

    void record (Call call)
    {
        call.pitchBend = pitchBend;
        call.modWheel = modWheel.load();
        call.aftertouch = aftertouch.load();
        call.hostBpm = hostBpm;
        calls.push_back (call);
    }

    std::vector<Call> callsOfType (Type type) const
    {
        std::vector<Call> result;
        for (const auto& call : calls)
            if (call.type == type)
                result.push_back (call);
        return result;
    }

    int currentNote = -1;
    std::atomic<float> modWheel { 0.0f };
    std::atomic<float> aftertouch { 0.0f };
    float pitchBend = 0.0f;
    float hostBpm = 0.0f;

    int latency = 0;
    std::chrono::microseconds renderCost { 0 };
    std::vector<Call> calls;
};
