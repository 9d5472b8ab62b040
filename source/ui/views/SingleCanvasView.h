#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
class OscCard;
class DetuneBar;
class SubStrip;
class NoiseStrip;
class VoiceFilterPanel;
class DriveCard;
class LfoCard;
class EnvelopeSourceList;
class MidiSourceGrid;
} // namespace vestrel::ui::widgets

namespace vestrel::ui::views
{
// The synth page: every section card of the synthesizer on one fixed canvas, in
// three columns, with no tabs or scrolling. The cards do all the editing; the page
// only creates them, lays them out and offers the button that opens the matrix.
class SingleCanvasView : public juce::Component
{
public:
    explicit SingleCanvasView (VestrelAudioProcessor& processor);
    ~SingleCanvasView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called when the matrix button is clicked; the editor opens its matrix overlay.
    std::function<void()> onOpenMatrix;

    class MatrixButton : public juce::Button
    {
    public:
        MatrixButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        // Return and space both click the focused button (the framework's own
        // handling knows only Return).
        bool keyPressed (const juce::KeyPress& key) override;
    };

    std::unique_ptr<widgets::OscCard> osc1Card;
    std::unique_ptr<widgets::OscCard> osc2Card;
    std::unique_ptr<widgets::DetuneBar> detuneBar;
    std::unique_ptr<widgets::SubStrip> subStrip;
    std::unique_ptr<widgets::NoiseStrip> noiseStrip;
    std::unique_ptr<widgets::VoiceFilterPanel> filterPanel;
    std::unique_ptr<widgets::DriveCard> driveCard;
    std::unique_ptr<widgets::LfoCard> lfoCard;
    std::unique_ptr<widgets::EnvelopeSourceList> envelopeSources;
    std::unique_ptr<widgets::MidiSourceGrid> midiSources;
    std::unique_ptr<MatrixButton> matrixButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleCanvasView)
};
} // namespace vestrel::ui::views
