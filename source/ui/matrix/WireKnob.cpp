#include "ui/matrix/WireKnob.h"

#include "processor/PluginProcessor.h"
#include "ui/binding/ParameterWatch.h"
#include "ui/RevealInMatrixHook.h"
#include "ui/binding/SharedTick.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/KnobWidget.h"

#include <memory>

namespace vestrel::ui::matrix
{
namespace
{
using widgets::KnobWidget;

// A wired knob keeps the object that follows the processor for it among its
// component properties, so that it goes with the knob, or with the next wiring.
const juce::Identifier followerProperty ("vestrelMatrixWiring");

// The slot parameters that decide whether, and how deep, a destination is modulated.
// The curve changes neither.
juce::StringArray routingParameterIDs()
{
    juce::StringArray ids;

    for (int slot = 1; slot <= numSlots; ++slot)
        for (const auto* suffix : { "Source", "Dest", "Amount" })
            ids.add ("mod" + juce::String (slot) + suffix);

    return ids;
}

juce::RangedAudioParameter* amountParameterOf (VestrelAudioProcessor& processor, int dest)
{
    return amountParameterFor (processor, slotForDestination (processor, dest));
}

// Keeps a wired knob's ring and learn pulse in step with the processor. The knob
// itself only hears of its own actions; this hears of everyone else's.
class KnobFollower final : public juce::ReferenceCountedObject,
                           private SharedTick
{
public:
    KnobFollower (KnobWidget& knobToFollow, VestrelAudioProcessor& processorToFollow, const juce::String& learnID,
                  int dest)
        : knob (knobToFollow), processor (processorToFollow), parameterID (learnID), destIndex (dest)
    {
        // One routing edit writes up to three parameters, and automation may write
        // them on the audio thread: the ring is refreshed once after them, on the
        // message thread.
        for (const auto& id : routingParameterIDs())
            ringWatch.watch (processor.apvts, id);

        // The learn target is followed at the rate of the learn pulse and of the
        // processor's own report of learnt values.
        startTicking();
    }

    // Runs while the knob's component part is being taken down: it must not touch the knob.
    ~KnobFollower() override
    {
        stopTicking();
        ringWatch.unwatchAll();
    }

    void refreshRing() { knob.setModulated (slotForDestination (processor, destIndex) > 0); }

    void refreshLearning()
    {
        if (const auto waiting = processor.isLearningParameter (parameterID); waiting != knob.isLearning())
            knob.setLearning (waiting);
    }

private:
    // The learn target is no parameter: it is looked at on every tick.
    void tick() override { refreshLearning(); }

    KnobWidget& knob;
    VestrelAudioProcessor& processor;
    const juce::String parameterID;
    const int destIndex;
    ParameterWatch ringWatch { [this] { refreshRing(); } };
};

// The amount parameter whose host gesture a ring drag opened. The drag writes to it
// and closes it even if the routing moves meanwhile (automation turning the slot off,
// say), so the host never sees a gesture left open or values outside one.
struct AmountGesture
{
    juce::RangedAudioParameter* parameter = nullptr;
};
} // namespace

void wireKnob (KnobWidget& knob, VestrelAudioProcessor& processor, const juce::String& parameterID, int destIndex)
{
    knob.setModulatable (true);
    knob.setModulated (slotForDestination (processor, destIndex) > 0);

    knob.setDropHandler ([&processor, destIndex] (int source) { return assignSource (processor, source, destIndex); });
    knob.setModulationSources (modSourceDisplayNames(),
                               [&processor, destIndex] (int source) { return assignSource (processor, source, destIndex); });
    knob.setModulationInfo ([&processor, destIndex] { return modulationText (processor, destIndex); },
                            [&processor, destIndex] { clearDestination (processor, destIndex); });

    auto gesture = std::make_shared<AmountGesture>();

    knob.setModulationAmountHandlers (
        [&processor, destIndex]
        {
            auto* amount = amountParameterOf (processor, destIndex);
            return amount != nullptr ? getRealValue (processor.apvts, amount->paramID) : 0.0f;
        },
        [&processor, destIndex, gesture]
        {
            if (gesture->parameter != nullptr)
                gesture->parameter->endChangeGesture();

            gesture->parameter = amountParameterOf (processor, destIndex);

            if (gesture->parameter != nullptr)
                gesture->parameter->beginChangeGesture();
        },
        [&processor, destIndex, gesture] (float amount)
        {
            // Inside the drag's gesture; no gesture of its own.
            auto* parameter = gesture->parameter != nullptr ? gesture->parameter : amountParameterOf (processor, destIndex);

            if (parameter == nullptr)
                return;

            const auto& range = parameter->getNormalisableRange();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (-1.0f, 1.0f, amount))));
        },
        [gesture]
        {
            if (gesture->parameter != nullptr)
                gesture->parameter->endChangeGesture();

            gesture->parameter = nullptr;
        });

    knob.onMidiLearn = [&processor, &knob, id = parameterID]
    {
        if (processor.isLearningParameter (id))
        {
            processor.cancelMidiLearn();
            knob.setLearning (false);
        }
        else
        {
            processor.beginMidiLearn (id);
            knob.setLearning (true);
        }

        knob.repaint();
    };

    knob.onRevealInMatrix = [&knob, destIndex] { revealInMatrix (knob, destIndex); };

    // Replacing the property lets an earlier wiring's follower go, with its listeners.
    auto* follower = new KnobFollower (knob, processor, parameterID, destIndex);
    knob.getProperties().set (followerProperty, juce::var (follower));
    follower->refreshLearning();
}
} // namespace vestrel::ui::matrix
