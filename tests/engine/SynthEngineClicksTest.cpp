#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

// Switching the signal path while a note sounds fades between the old and the
// new path over 5 ms, and continuous settings move there in a 5 ms ramp, so
// the output never jumps. The test switches at the sample
// where the two steady sounds lie furthest apart (an instant switch there would
// click loudly) and compares the largest sample-to-sample step around the switch
// with the largest step of the steady sound on either side.
TEST (SynthEngineClicks, ChangingTheSoundWhileANoteSoundsDoesNotClick)
{
    struct Case
    {
        const char* parameter;
        float from, to;
    };
    const Case cases[] = {
        { "filterModel", 0.0f, 3.0f }, // ladder to phase
        { "filterModel", 0.0f, 1.0f }, // ladder to diode
        { "filterModel", 2.0f, 0.0f }, // state to ladder
        { "driveMode", 0.0f, 2.0f },   // soft to fold
        { "driveMode", 1.0f, 0.0f },   // diode to soft
        { "drivePosition", 0.0f, 1.0f },
        { "drivePosition", 1.0f, 0.0f },
        { "subRouting", 0.0f, 1.0f },
        { "subRouting", 1.0f, 0.0f },
        // Continuous settings glide over 5 ms instead of jumping.
        { "filterCutoff", 150.0f, 5000.0f },
        { "outputGain", -30.0f, 0.0f },
        { "osc1Level", -40.0f, 0.0f },
        { "filterEnabled", 1.0f, 0.0f },
        { "driveEnabled", 0.0f, 1.0f },
    };

    constexpr int key = 40;
    const auto patch = [] (Synth& synth, const Case& c, float value)
    {
        synth.set ("subLevel", -6.0f)
            .set ("osc1DcwDepth", 0.4f)
            .set ("drive", 15.0f)
            .set ("filterCutoff", 700.0f)
            .set ("filterReso", 0.6f)
            .set (c.parameter, value);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.parameter << " " << c.from << " to " << c.to);

        // The two steady sounds, each with its setting from the start.
        Synth before, after;
        patch (before, c, c.from);
        patch (after, c, c.to);
        const int length = before.samples (0.5);
        const auto steadyBefore = before.render (Performance().noteOn (0, key), length);
        const auto steadyAfter = after.render (Performance().noteOn (0, key), length);

        const int searchFrom = before.samples (0.3);
        const int period = static_cast<int> (before.sampleRate / noteFrequency (key)) + 1;
        int at = searchFrom;
        for (int i = searchFrom; i < searchFrom + period; ++i)
            if (std::abs (steadyAfter.left[static_cast<size_t> (i)] - steadyBefore.left[static_cast<size_t> (i)])
                > std::abs (steadyAfter.left[static_cast<size_t> (at)] - steadyBefore.left[static_cast<size_t> (at)]))
                at = i;

        const auto steadyStep = [&] (const Stereo& out, int from, int to)
        { return std::max (analysis::largestStep (out.left.data() + from, to - from), analysis::largestStep (out.right.data() + from, to - from)); };
        const float ownSteps = std::max (steadyStep (steadyBefore, before.samples (0.1), length), steadyStep (steadyAfter, before.samples (0.1), length));
        const float instantJump = std::abs (steadyAfter.left[static_cast<size_t> (at)] - steadyBefore.left[static_cast<size_t> (at)]);
        ASSERT_GT (instantJump, 3.0f * ownSteps) << "the two settings sound too much alike to show a click";

        Synth switching;
        patch (switching, c, c.from);
        const auto out = switching.render (Performance().noteOn (0, key).change (at, c.parameter, c.to), length);
        const float switchSteps = steadyStep (out, at - 10, at + switching.samples (0.03));
        EXPECT_LT (switchSteps, 1.2f * ownSteps) << "instant switch would jump " << instantJump;
    }
}
} // namespace
