#pragma once

#include "ui/UiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Helpers shared by the tests of the small displays that double as drag controls.
namespace vestrel::ui::testing
{
// What a host sees of a few parameters, in the order it sees it: gesture brackets
// and normalised values, each tagged with the parameter's ID.
struct HostLog final : public juce::AudioProcessorParameter::Listener
{
    HostLog (juce::AudioProcessorValueTreeState& tree, std::initializer_list<const char*> ids)
    {
        for (auto id : ids)
        {
            auto* parameter = tree.getParameter (id);
            parameters.push_back (parameter);
            parameter->addListener (this);
        }
    }

    ~HostLog() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    juce::String idOf (int index) const
    {
        for (auto* parameter : parameters)
            if (parameter->getParameterIndex() == index)
                return parameter->paramID;

        return {};
    }

    void parameterValueChanged (int index, float newValue) override
    {
        events.push_back ("value " + idOf (index).toStdString());
        values.push_back (newValue);
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index).toStdString());
    }

    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::string> events;
    std::vector<float> values;
};

// Writes a parameter the way a host's automation does: from a thread of its own.
inline void setFromHost (juce::RangedAudioParameter& parameter, float normalised)
{
    std::thread host ([&] { parameter.setValueNotifyingHost (normalised); });
    host.join();
}

// A mouse event on a component as the mouse source would deliver it: at `at`,
// pressed at `downAt`, with the given click count.
inline juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                 bool dragged, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, clicks, dragged);
}

// A bare processor whose tree holds only the parameters a test gives it, for the
// displays' behaviour when a parameter they look for isn't there.
struct PartialTreeProcessor final : public juce::AudioProcessor
{
    explicit PartialTreeProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "PARAMS", std::move (layout))
    {
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "partial"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

// How much of the lime trace colour a pixel carries: lime is green without blue,
// while the wells, outlines and guide lines are grey-blue, so green minus blue is
// about 0 off the trace and about 240 on it.
inline int limeInk (juce::Colour c) { return c.getGreen() - c.getBlue(); }

// Traces are checked on snapshots at this scale: a trace 1 to 1.5 px wide is then
// 4 to 6 pixels wide, so next to any point of its centre line lies a pixel it covers
// fully, whatever the sub-pixel position.
constexpr float checkScale = 4.0f;

// True when the pixel under a point (in the component's coordinates) of a checkScale
// snapshot, or one of its eight neighbours, shows one of the colours the trace may
// show there. The neighbours allow for the blunt tip the stroker gives a sharp
// peak: the centre line still passes within a quarter of a pixel.
inline ::testing::AssertionResult onTrace (const juce::Image& scaled, juce::Point<float> point,
                                           const std::vector<juce::Colour>& allowed)
{
    const auto column = static_cast<int> (std::floor (point.x * checkScale));
    const auto row = static_cast<int> (std::floor (point.y * checkScale));

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            for (auto colour : allowed)
                if (channelDistance (scaled.getPixelAt (column + dx, row + dy), colour) <= blendTolerance)
                    return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "at (" << point.x << ", " << point.y << ") the pixel is "
                                         << hex (scaled.getPixelAt (column, row)) << ": the trace doesn't pass there";
}

// Where the trace runs nearly flat around vertex i (its neighbours two either side
// within a pixel of it), the column under the vertex must show lime only close to
// it: more than 3 px above or below, the trace would be drawn where it shouldn't be.
inline ::testing::AssertionResult cleanAwayFromTrace (const juce::Image& scaled, const std::vector<juce::Point<float>>& vertices,
                                                      size_t i, float top, float bottom)
{
    if (i < 2 || i + 2 >= vertices.size())
        return ::testing::AssertionSuccess();

    for (size_t j = i - 2; j <= i + 2; ++j)
        if (std::abs (vertices[j].y - vertices[i].y) > 1.0f)
            return ::testing::AssertionSuccess();

    const auto column = static_cast<int> (std::floor (vertices[i].x * checkScale));

    for (int row = static_cast<int> (top * checkScale); row < static_cast<int> (bottom * checkScale); ++row)
    {
        const auto y = (static_cast<float> (row) + 0.5f) / checkScale;

        if (std::abs (y - vertices[i].y) > 3.0f && limeInk (scaled.getPixelAt (column, row)) > 40)
            return ::testing::AssertionFailure() << "lime at (" << vertices[i].x << ", " << y
                                                 << ") with the trace at y " << vertices[i].y;
    }

    return ::testing::AssertionSuccess();
}

// True when no pixel of the image carries the trace colour.
inline bool noTrace (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (limeInk (image.getPixelAt (x, y)) > 40)
                return false;

    return true;
}

// A window on the (virtual) display that counts the paints of the one display it
// holds, so a test can see a change reach the screen.
template <typename Display>
struct WatchedDisplay final : public Display
{
    using Display::Display;

    void paint (juce::Graphics& g) override
    {
        Display::paint (g);
        ++paints;
    }

    int paints = 0;
};

inline bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Lets the window settle: its first paints come and go before a test counts.
inline void settle (int ms = 150)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace vestrel::ui::testing
