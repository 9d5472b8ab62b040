#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/RevealInMatrixHook.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/matrix/WireKnob.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The oscillator LEVEL knobs, as the oscillator card wires them.
constexpr int osc1LevelDest = 8;
constexpr int osc2LevelDest = 9;
constexpr int lfo1 = 5;

bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

juce::String slotID (int slot, const char* suffix) { return "mod" + juce::String (slot) + suffix; }

// A host writing a slot parameter in its own units, from whatever thread calls it.
void hostWrite (VestrelAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void route (VestrelAudioProcessor& processor, int slot, int source, int dest, float amount)
{
    hostWrite (processor, slotID (slot, "Source"), static_cast<float> (source));
    hostWrite (processor, slotID (slot, "Dest"), static_cast<float> (dest));
    hostWrite (processor, slotID (slot, "Amount"), amount);
}

// The same write made as automation is, off the message thread.
void hostWriteFromAnotherThread (VestrelAudioProcessor& processor, const juce::String& id, float value)
{
    std::thread automation ([&] { hostWrite (processor, id, value); });
    automation.join();
}

struct Routing
{
    int source, dest;
    float amount;

    bool operator== (const Routing& o) const
    {
        return source == o.source && dest == o.dest && std::abs (amount - o.amount) < 1.0e-6f;
    }
};

void PrintTo (const Routing& r, std::ostream* out) { *out << "{" << r.source << ", " << r.dest << ", " << r.amount << "}"; }

Routing slot (VestrelAudioProcessor& processor, int n)
{
    return { getChoiceIndex (processor.apvts, slotID (n, "Source")), getChoiceIndex (processor.apvts, slotID (n, "Dest")),
             getRealValue (processor.apvts, slotID (n, "Amount")) };
}

//==============================================================================
// Every gesture edge and value change of the twelve source, destination and amount
// parameters, in order: "begin mod2Source", "set mod2Source 5", "end mod2Source".
class SlotRecorder final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit SlotRecorder (VestrelAudioProcessor& p) : processor (p)
    {
        for (int n = 1; n <= 4; ++n)
            for (const auto* suffix : { "Source", "Dest", "Amount" })
            {
                auto* parameter = processor.apvts.getParameter (slotID (n, suffix));
                parameter->addListener (this);
                watched.push_back (parameter);
            }
    }

    ~SlotRecorder() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    std::vector<std::string> events;

private:
    juce::RangedAudioParameter& parameterAt (int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    void parameterValueChanged (int index, float normalised) override
    {
        auto& parameter = parameterAt (index);
        events.push_back ("set " + parameter.paramID.toStdString() + " "
                          + juce::String (parameter.convertFrom0to1 (normalised), 4).toStdString());
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + parameterAt (index).paramID.toStdString());
    }

    VestrelAudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> watched;
};

// One write of a slot parameter in a gesture of its own, as the recorder sees it.
std::vector<std::string> oneEdit (const juce::String& id, const char* value)
{
    const auto name = id.toStdString();
    return { "begin " + name, "set " + name + " " + value, "end " + name };
}

std::vector<std::string> join (std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

//==============================================================================
// The large knob of the oscillator LEVEL control: a 64 px dial whose ring has a
// radius of 31 px, drawn four times magnified so strokes cover whole pixels.
constexpr float zoom = 4.0f;
const juce::Point<float> dialCentre { 32.0f, 32.0f };
constexpr float ringRadius = 31.0f;

float angleOfAmount (float amount) { return 2.0f * pi + 0.75f * pi * amount; }

struct Stage : public juce::Component
{
    explicit Stage (juce::Component& knob)
    {
        setSize (knob.getWidth(), knob.getHeight());
        addAndMakeVisible (knob);
        knob.setTopLeftPosition (0, 0);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }

    juce::Image render() { return createComponentSnapshot (getLocalBounds(), true, zoom); }
};

juce::Colour pixelOnRing (const juce::Image& image, float angle)
{
    const auto at = dialCentre.getPointOnCircumference (ringRadius, angle) * zoom;
    return image.getPixelAt (static_cast<int> (std::floor (at.x)), static_cast<int> (std::floor (at.y)));
}

const juce::Colour bareRing = composite (theme::panel, { theme::modulation.withAlpha ((juce::uint8) 0x73) });
const juce::Colour ringWithAmount = composite (bareRing, { theme::modulation.withAlpha ((juce::uint8) 0xB8) });

// What the user sees at nine o'clock on the ring (never under the amount arc of a
// positive amount) and half-way along an amount's arc.
::testing::AssertionResult showsRing (const juce::Image& image, bool expected)
{
    const auto seen = pixelOnRing (image, 1.5f * pi);
    const auto wanted = expected ? bareRing : theme::panel;

    if (channelDistance (seen, wanted) <= blendTolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "ring pixel is " << hex (seen) << ", expected " << hex (wanted)
                                         << (expected ? " (ring)" : " (no ring)");
}

::testing::AssertionResult showsAmountArc (const juce::Image& image, float amount)
{
    const auto seen = pixelOnRing (image, angleOfAmount (amount * 0.5f));

    if (channelDistance (seen, ringWithAmount) <= blendTolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "arc pixel for amount " << amount << " is " << hex (seen) << ", expected "
                                         << hex (ringWithAmount);
}

//==============================================================================
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                             juce::ModifierKeys mods)
{
    static juce::int64 tick = 0;
    const auto time = juce::Time (juce::Time::currentTimeMillis() + ++tick);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, downAt, time, 1,
                             at != downAt);
}

juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description) { return { description, nullptr, { 10, 10 } }; }

// The item texts of a knob's context menu, top level only.
std::vector<std::string> menuTexts (const KnobWidget& knob)
{
    std::vector<std::string> texts;
    const auto menu = knob.buildContextMenu();

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (! items.getItem().isSeparator)
            texts.push_back (items.getItem().text.toStdString());

    return texts;
}

bool menuOffers (const KnobWidget& knob, const std::string& text)
{
    const auto texts = menuTexts (knob);
    return std::find (texts.begin(), texts.end(), text) != texts.end();
}

//==============================================================================
// A LEVEL knob bound to its parameter and wired as the oscillator card wires it.
struct LevelKnob
{
    LevelKnob (VestrelAudioProcessor& processor, const char* id, int dest, bool wireNow = true)
        : attachment (makeSliderAttachment (processor.apvts, id, knob))
    {
        if (wireNow)
            matrix::wireKnob (knob, processor, id, dest);
    }

    KnobWidget knob { KnobWidget::large, false, false };
    std::unique_ptr<SliderAttachment> attachment;
};

struct WiredKnob : public ::testing::Test
{
    VestrelAudioProcessor processor;
    LevelKnob level { processor, "osc1Level", osc1LevelDest };
    KnobWidget& knob = level.knob;
};

// A second message-loop turn gives posted work a chance to run before a test looks
// for something that must not have happened.
void letPostedWorkRun() { juce::MessageManager::getInstance()->runDispatchLoopUntil (80); }
} // namespace

//==============================================================================
TEST (KnobWiring, TheRingShowsAtOnceWhenASlotInUseIsRoutedToTheKnob)
{
    struct Case
    {
        const char* matrix;
        int source, dest;
        float amount;
        bool ring;
    };

    // Slot 3 is set up before the knob is wired; slot 1 keeps velocity on amp.
    const Case cases[] = {
        { "default matrix", 0, 0, 0.0f, false },
        { "routed here with source off", 0, osc1LevelDest, 0.0f, false },
        { "LFO 1 here", lfo1, osc1LevelDest, 0.6f, true },
        { "LFO 1 on the other level", lfo1, osc2LevelDest, 0.6f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.matrix);
        VestrelAudioProcessor processor;
        route (processor, 3, c.source, c.dest, c.amount);
        LevelKnob level (processor, "osc1Level", osc1LevelDest);
        Stage stage (level.knob);
        const auto image = stage.render();

        EXPECT_TRUE (level.knob.isModulatable());
        EXPECT_EQ (level.knob.isModulated(), c.ring);
        EXPECT_TRUE (showsRing (image, c.ring));

        if (c.ring)
        {
            EXPECT_TRUE (showsAmountArc (image, c.amount)); // the amount drawn is slot 3's
        }
    }
}

TEST_F (WiredKnob, TheRingFollowsTheMatrixWhoeverChangesIt)
{
    Stage stage (knob);
    ASSERT_FALSE (knob.isModulated());

    // The matrix panel or a preset, on the message thread.
    route (processor, 4, 2, osc1LevelDest, -0.4f);
    EXPECT_TRUE (dispatchUntil ([&] { return knob.isModulated(); }));
    EXPECT_TRUE (showsRing (stage.render(), true));

    // Host automation turning the source off, on another thread.
    hostWriteFromAnotherThread (processor, slotID (4, "Source"), 0.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return ! knob.isModulated(); }, 500));
    EXPECT_TRUE (showsRing (stage.render(), false));

    // A routing to another destination leaves this knob alone.
    route (processor, 2, lfo1, osc2LevelDest, 0.5f);
    letPostedWorkRun();
    EXPECT_FALSE (knob.isModulated());

    // A knob deleted with a refresh still on its way: the refresh does nothing.
    auto doomed = std::make_unique<LevelKnob> (processor, "osc2Level", osc2LevelDest);
    ASSERT_TRUE (doomed->knob.isModulated());
    hostWrite (processor, slotID (2, "Source"), 0.0f);
    doomed.reset();
    letPostedWorkRun();
}

TEST_F (WiredKnob, HostMovesOfTheAmountRedrawTheRingOnScreen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Counts the paints the window's peer asks for.
    struct Counting : public juce::Component
    {
        explicit Counting (juce::Component& knob)
        {
            setBounds (100, 100, 80, 100);
            addAndMakeVisible (knob);
            knob.setTopLeftPosition (0, 0);
        }

        void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }
        void paintOverChildren (juce::Graphics&) override { ++paints; }

        int paints = 0;
    } window (knob);

    route (processor, 2, lfo1, osc1LevelDest, 0.35f);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return knob.isModulated() && window.paints > 0; }));
    letPostedWorkRun();

    for (const auto offMessageThread : { false, true })
    {
        SCOPED_TRACE (offMessageThread ? "automation" : "message thread");
        window.paints = 0;
        const auto amount = offMessageThread ? 0.8f : -0.6f;

        if (offMessageThread)
            hostWriteFromAnotherThread (processor, slotID (2, "Amount"), amount);
        else
            hostWrite (processor, slotID (2, "Amount"), amount);

        EXPECT_TRUE (dispatchUntil ([&] { return window.paints > 0; }, 500));
    }

    window.removeFromDesktop();
}

//==============================================================================
TEST_F (WiredKnob, DropsAndMenuChoicesRouteAndClearThisKnobsDestinationOneEditPerWrite)
{
    const auto source2 = slotID (2, "Source"), dest2 = slotID (2, "Dest"), amount2 = slotID (2, "Amount");

    {
        // A fresh routing fills the first free slot: source, destination, start amount.
        SlotRecorder host (processor);
        knob.itemDragEnter (dragOf ("lfo1"));
        knob.itemDropped (dragOf ("lfo1"));
        EXPECT_EQ (host.events, join ({ oneEdit (source2, "5.0000"), oneEdit (dest2, "8.0000"), oneEdit (amount2, "0.3500") }));
        EXPECT_TRUE (knob.isModulated());
    }

    // The player turns the depth down and negative, then drops LFO 1 again: the same
    // slot, the amount kept.
    hostWrite (processor, amount2, -0.5f);
    knob.itemDropped (dragOf ("lfo1"));
    EXPECT_EQ (slot (processor, 2), (Routing { lfo1, osc1LevelDest, -0.5f }));
    EXPECT_EQ (slot (processor, 3), (Routing { 0, 0, 0.0f }));
    EXPECT_EQ (menuTexts (knob).front(), "Modulating: LFO 1 " + juce::String::fromUTF8 ("\xc2\xb7 \xe2\x88\x92").toStdString() + "50%");

    {
        SlotRecorder host (processor);
        knob.handleMenuResult (KnobWidget::removeModulation);
        EXPECT_EQ (host.events, join ({ oneEdit (source2, "0.0000"), oneEdit (amount2, "0.0000") }));
        EXPECT_FALSE (knob.isModulated());
        EXPECT_FALSE (menuOffers (knob, "Remove modulation"));
    }

    {
        // "Modulate from ▸ Mod wheel" takes the cleared slot back, with the start amount.
        SlotRecorder host (processor);
        knob.handleMenuResult (KnobWidget::modulateFromBase + 3);
        EXPECT_EQ (host.events, join ({ oneEdit (source2, "3.0000"), oneEdit (amount2, "0.3500") }));
        EXPECT_TRUE (knob.isModulated());
    }

    letPostedWorkRun();
    EXPECT_TRUE (knob.isModulated());
}

TEST_F (WiredKnob, AFullMatrixRefusesDropsAndMenuChoicesAndWritesNothing)
{
    for (const auto& [n, dest] : { std::pair { 2, 1 }, std::pair { 3, 2 }, std::pair { 4, 6 } })
        route (processor, n, 2, dest, 0.5f);

    SlotRecorder host (processor);
    knob.itemDropped (dragOf ("lfo1"));
    knob.handleMenuResult (KnobWidget::modulateFromBase + lfo1);
    letPostedWorkRun();

    EXPECT_TRUE (host.events.empty());
    EXPECT_FALSE (knob.isModulated());
    EXPECT_TRUE (showsRing (Stage (knob).render(), false));
}

//==============================================================================
TEST_F (WiredKnob, ARingDragIsOneHostGestureOnTheSlotAmountWithEveryStep)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float pixelsToFull;
    };

    const Case cases[] = {
        { "plain", {}, 100.0f },
        { "shift", juce::ModifierKeys::shiftModifier, 400.0f },
        { "ctrl", juce::ModifierKeys::ctrlModifier, 400.0f },
    };

    route (processor, 2, lfo1, osc1LevelDest, 0.0f);
    ASSERT_TRUE (dispatchUntil ([&] { return knob.isModulated(); }));
    const auto amount2 = slotID (2, "Amount").toStdString();
    const auto levelBefore = processor.apvts.getRawParameterValue ("osc1Level")->load();
    const juce::Point<float> onRing { 32.0f, 1.0f }; // top of the ring

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hostWrite (processor, slotID (2, "Amount"), 0.0f);
        SlotRecorder host (processor);
        const auto held = c.mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        auto at = onRing;

        knob.mouseDown (mouseEvent (knob, onRing, onRing, held));
        EXPECT_TRUE (knob.isAmountDragActive());

        for (int step = 1; step <= 4; ++step)
        {
            at = onRing.translated (0.0f, -c.pixelsToFull * static_cast<float> (step) / 4.0f);
            knob.mouseDrag (mouseEvent (knob, at, onRing, held));
        }

        knob.mouseUp (mouseEvent (knob, at, onRing, c.mods));

        EXPECT_EQ (host.events, (std::vector<std::string> { "begin " + amount2, "set " + amount2 + " 0.2500",
                                                            "set " + amount2 + " 0.5000", "set " + amount2 + " 0.7500",
                                                            "set " + amount2 + " 1.0000", "end " + amount2 }));
        EXPECT_EQ (slot (processor, 2), (Routing { lfo1, osc1LevelDest, 1.0f }));
    }

    EXPECT_EQ (processor.apvts.getRawParameterValue ("osc1Level")->load(), levelBefore);
}

TEST_F (WiredKnob, AmountHandlersDoNothingWithoutARoutingAndCloseTheGestureTheyOpened)
{
    {
        // Nothing routed here: the amount reads 0 and a drag writes nothing.
        SlotRecorder host (processor);
        EXPECT_EQ (knob.getModulationAmount(), 0.0f);
        knob.onModulationDragStart();
        knob.onModulationAmountChange (0.5f);
        knob.onModulationDragEnd();
        EXPECT_TRUE (host.events.empty());
    }

    // The routing disappears in the middle of a drag (automation turns its source
    // off, then another slot starts modulating the knob): the host still sees one
    // closed gesture on the amount it began on, with the drag's values in it.
    route (processor, 2, lfo1, osc1LevelDest, 0.2f);
    SlotRecorder host (processor);
    const auto amount2 = slotID (2, "Amount").toStdString(), amount3 = slotID (3, "Amount").toStdString();

    knob.onModulationDragStart();
    knob.onModulationAmountChange (0.3f);
    hostWriteFromAnotherThread (processor, slotID (2, "Source"), 0.0f);
    knob.onModulationAmountChange (0.4f);
    route (processor, 3, 2, osc1LevelDest, -0.2f);
    knob.onModulationAmountChange (0.5f);
    knob.onModulationDragEnd();

    std::vector<std::string> onAmounts;
    for (const auto& e : host.events)
        if (e.find ("Amount") != std::string::npos && e.find ("Source") == std::string::npos)
            onAmounts.push_back (e);

    EXPECT_EQ (onAmounts, (std::vector<std::string> { "begin " + amount2, "set " + amount2 + " 0.3000",
                                                      "set " + amount2 + " 0.4000", "set " + amount3 + " -0.2000",
                                                      "set " + amount2 + " 0.5000", "end " + amount2 }));
    EXPECT_EQ (slot (processor, 3), (Routing { 2, osc1LevelDest, -0.2f }));
}

//==============================================================================
TEST_F (WiredKnob, MidiLearnTogglesFromTheMenuAndThePulseRunsOnlyWhileArmed)
{
    ASSERT_TRUE (putOnScreen (knob)); // the pulse runs where it can be seen
    knob.handleMenuResult (KnobWidget::midiLearn);
    EXPECT_TRUE (processor.isLearningParameter ("osc1Level"));
    EXPECT_TRUE (knob.isLearning());
    EXPECT_TRUE (menuOffers (knob, "Cancel MIDI learn"));
    EXPECT_TRUE (dispatchUntil ([&] { return knob.getPulsePhase() >= 3.0f / 30.0f - 1.0e-4f; }));

    // Cancelled with no controller moved in between: nothing armed, the pulse stopped.
    knob.handleMenuResult (KnobWidget::midiLearn);
    for (auto* parameter : processor.getParameters())
        EXPECT_FALSE (processor.isLearningParameter (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID));
    EXPECT_FALSE (knob.isLearning());
    letPostedWorkRun();
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);
    EXPECT_TRUE (menuOffers (knob, "MIDI learn"));

    // Knob B arms while A waits: B's parameter takes over, and A stops pulsing and
    // offers to learn again.
    LevelKnob other (processor, "osc2Level", osc2LevelDest);
    knob.handleMenuResult (KnobWidget::midiLearn);
    other.knob.handleMenuResult (KnobWidget::midiLearn);
    EXPECT_TRUE (processor.isLearningParameter ("osc2Level"));
    EXPECT_FALSE (processor.isLearningParameter ("osc1Level"));
    EXPECT_TRUE (other.knob.isLearning());
    EXPECT_TRUE (dispatchUntil ([&] { return ! knob.isLearning(); }, 500));
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);

    // A's next choice arms A again rather than cancelling a learn that is B's.
    knob.handleMenuResult (KnobWidget::midiLearn);
    EXPECT_TRUE (processor.isLearningParameter ("osc1Level"));
    EXPECT_TRUE (dispatchUntil ([&] { return ! other.knob.isLearning(); }, 500));
    EXPECT_TRUE (knob.isLearning());
    processor.cancelMidiLearn();
}

TEST_F (WiredKnob, AControllerThroughTheAudioPathCompletesALearnArmedFromTheKnob)
{
    constexpr int blockSize = 64;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    const auto sendController = [&] (int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        processor.processBlock (buffer, midi);
    };

    knob.handleMenuResult (KnobWidget::midiLearn);
    ASSERT_TRUE (knob.isLearning());

    // The first controller binds and sets the level at once; the knob stops pulsing
    // and shows the value once the processor has told the host.
    sendController (21, 127);
    EXPECT_FALSE (processor.isLearningParameter ("osc1Level"));
    EXPECT_TRUE (dispatchUntil ([&] { return ! knob.isLearning(); }, 500));
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (knob.getValue() - 6.0) < 1.0e-4; }, 500)) << knob.getValue();

    // From now on the controller moves the knob.
    sendController (21, 0);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (knob.getValue() + 60.0) < 1.0e-4; }, 500)) << knob.getValue();

    // The menu offers to learn again, and choosing it arms a new learn.
    EXPECT_TRUE (menuOffers (knob, "MIDI learn"));
    knob.handleMenuResult (KnobWidget::midiLearn);
    EXPECT_TRUE (processor.isLearningParameter ("osc1Level"));
    processor.cancelMidiLearn();
}

//==============================================================================
TEST_F (WiredKnob, RevealInMatrixAsksTheEditorTheKnobSitsIn)
{
    // In no editor, there is no matrix to open, and nothing breaks.
    ASSERT_NE (knob.onRevealInMatrix, nullptr);
    knob.handleMenuResult (KnobWidget::revealInMatrix);

    // Knobs sit in cards inside an editor; with two editors open, the one holding the
    // knob answers, whichever opened last.
    RecordingRevealer first, second;
    juce::Component card;
    card.addChildComponent (knob);
    first.addChildComponent (card);
    knob.handleMenuResult (KnobWidget::revealInMatrix);
    EXPECT_EQ (first.revealed, (std::vector<int> { osc1LevelDest }));
    EXPECT_TRUE (second.revealed.empty());

    second.addChildComponent (card);
    knob.handleMenuResult (KnobWidget::revealInMatrix);
    EXPECT_EQ (first.revealed.size(), 1u);
    EXPECT_EQ (second.revealed, (std::vector<int> { osc1LevelDest }));
    card.removeChildComponent (&knob);
}

TEST (KnobWiring, WiringAgainMovesTheKnobToItsNewDestinationAndParameter)
{
    VestrelAudioProcessor processor;
    route (processor, 2, lfo1, osc1LevelDest, 0.5f);
    LevelKnob level (processor, "osc1Level", osc1LevelDest);
    auto& knob = level.knob;
    ASSERT_TRUE (knob.isModulated());
    knob.handleMenuResult (KnobWidget::midiLearn);

    matrix::wireKnob (knob, processor, "osc2Level", osc2LevelDest);
    EXPECT_FALSE (knob.isModulated()); // nothing modulates the second level
    EXPECT_FALSE (knob.isLearning());  // the pending learn is the first level's

    // Changes to the old destination no longer reach the ring; the new one's do.
    hostWrite (processor, slotID (2, "Amount"), -0.3f);
    letPostedWorkRun();
    EXPECT_FALSE (knob.isModulated());

    knob.itemDropped (dragOf ("key"));
    EXPECT_EQ (slot (processor, 3), (Routing { 2, osc2LevelDest, 0.35f }));
    EXPECT_TRUE (knob.isModulated());

    knob.handleMenuResult (KnobWidget::midiLearn);
    EXPECT_TRUE (processor.isLearningParameter ("osc2Level"));
    processor.cancelMidiLearn();
}

//==============================================================================
TEST (KnobWiring, WiredKnobStatesForReview)
{
    // Left to right: nothing routed; LFO 1 at +35 %; velocity at -60 %; an amount drag
    // under way; MIDI learn pulsing; a source dragged over the knob.
    VestrelAudioProcessor processor;
    juce::OwnedArray<LevelKnob> knobs;
    const char* const ids[] = { "osc1Level", "osc2Level", "osc1DcwDepth", "osc2DcwDepth", "oscDrift", "subLevel" };
    const int dests[] = { 8, 9, 4, 5, 16, 6 };
    const char* const captions[] = { "Free", "LFO +35", "Vel -60", "Drag", "Learn", "Drop" };

    route (processor, 2, lfo1, 9, 0.35f);
    route (processor, 3, 1, 4, -0.6f);
    route (processor, 4, 3, 5, 0.1f);
    hostWrite (processor, "oscDrift", 0.6f); // so the learn pulse has an arc to breathe

    struct Board : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (theme::background);
            drawPanel (g, getLocalBounds().reduced (4));
        }
    } board;

    vestrel::ui::LookAndFeel lookAndFeel;
    board.setLookAndFeel (&lookAndFeel);
    board.setSize (6 * 76 + 20, 120);
    ASSERT_TRUE (putOnScreen (board)); // the learn pulse runs where it can be seen

    for (int i = 0; i < 6; ++i)
    {
        auto& level = *knobs.add (new LevelKnob (processor, ids[i], dests[i]));
        level.knob.setLabel (captions[i]);
        board.addAndMakeVisible (level.knob);
        level.knob.setTopLeftPosition (14 + i * 76, 12);
    }

    auto& dragged = knobs[3]->knob;
    dragged.mouseDown (mouseEvent (dragged, { 32.0f, 1.0f }, { 32.0f, 1.0f },
                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    dragged.mouseDrag (mouseEvent (dragged, { 32.0f, -40.0f }, { 32.0f, 1.0f },
                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    knobs[4]->knob.handleMenuResult (KnobWidget::midiLearn);
    ASSERT_TRUE (dispatchUntil ([&] { return knobs[4]->knob.getPulsePhase() > 0.7f; }));
    knobs[5]->knob.itemDragEnter (dragOf ("lfo1"));

    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 3.0f);
    saveSnapshot (image, "wired-knob-states-3x");

    EXPECT_TRUE (knobs[1]->knob.isModulated());
    EXPECT_TRUE (knobs[2]->knob.isModulated());
    EXPECT_FALSE (knobs[0]->knob.isModulated());

    dragged.mouseUp (mouseEvent (dragged, { 32.0f, -40.0f }, { 32.0f, 1.0f }, {}));
    processor.cancelMidiLearn();
    board.setLookAndFeel (nullptr);
}
