#pragma once

#include <juce_core/juce_core.h>

namespace vestrel::testing
{
// Collects what is written to the framework logger while it lives, and hands the
// logger back to whoever had it before.
class CapturedLog : public juce::Logger
{
public:
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;

private:
    juce::Logger* previous;
};
} // namespace vestrel::testing
