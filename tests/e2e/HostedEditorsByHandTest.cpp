#include <gtest/gtest.h>

#include "e2e/RealInputSupport.h"

#include <functional>
#include <memory>
#include <vector>

// The built plug-in as a user meets it in a project: the preset strip's menu from
// anywhere on its text, the preset record carried through a saved project into a
// fresh instance, and two instances' editors open at once in one host process, each
// in a window of its own. The mouse goes through the X server (xdotool). Each
// setting runs on a display of its own through tests/e2e/run-with-openbox.sh: with
// openbox managing the windows, and with no window manager at all.
using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

// Where things are on the editor's page at its default scale (editor pixels).
const juce::Point<int> footer { 550, 664 }; // takes no clicks: the page itself
const juce::Point<int> nextArrow { 382, 32 };
// The preset strip's text column: the counter over the name.
const juce::Rectangle<int> presetText { 164, 14, 204, 36 };
const juce::Point<int> dcwKnob { 56, 213 };
const juce::Rectangle<int> dcwKnobArea { 36, 193, 40, 40 };
const juce::String dcwParameter { "osc 1 dcw" };

struct Setting
{
    const char* name;
    const char* windowManager; // as run-with-openbox.sh names it
};

void PrintTo (const Setting& setting, std::ostream* out) { *out << setting.name; }

// The built plug-in with its editor in a host window on the screen.
struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> view;
    std::unique_ptr<HostWindow> window;

    ~Hosted()
    {
        view.reset();
        window.reset();
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    float valueOf (const juce::String& name) const
    {
        auto* parameter = parameterNamed (name);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    juce::String record (const char* attribute) const { return presetRecordOf (*plugin).getStringAttribute (attribute); }
};

class HostedEditorsByHand : public ::testing::TestWithParam<Setting>
{
protected:
    void SetUp() override
    {
        if (! runsOnThisDisplay (GetParam().windowManager))
            GTEST_SKIP() << "runs through tests/e2e/run-with-openbox.sh";

        ASSERT_TRUE (windowManagerIsReady (GetParam().windowManager)) << "no window manager came up";
    }

    // A fresh instance, restored from `state` when one is given, as a host opens a
    // project, with its editor on the screen.
    static void open (Hosted& hosted, const juce::MemoryBlock* state = nullptr)
    {
        auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
        hosted.plugin = std::move (loaded.instance);

        if (state != nullptr)
            hosted.plugin->setStateInformation (state->getData(), static_cast<int> (state->getSize()));

        hosted.view.reset (hosted.plugin->createEditorIfNeeded());
        ASSERT_NE (hosted.view, nullptr);
        hosted.window = std::make_unique<HostWindow> (*hosted.view, juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (*hosted.window)); }));
    }

    const ScopedHome home;
};

// Right-clicks at a point of the editor and says whether the preset menu opened;
// Esc closes it again.
bool menuOpensAt (User& user, juce::Point<int> inEditor)
{
    user.click (inEditor, 1, 3);
    const auto opened = dispatchUntil ([] { return windowShows ("menu"); }, 1500);

    if (opened)
    {
        settle (300); // a menu takes no keys in its first moments
        user.key ("Escape");
        EXPECT_TRUE (dispatchUntil ([] { return ! windowShows ("menu"); }, 3000));
    }

    return opened;
}
} // namespace

TEST_P (HostedEditorsByHand, ARightClickAnywhereOnTheCounterOrTheNameOpensThePresetMenu)
{
    Hosted hosted;
    open (hosted);
    ASSERT_FALSE (HasFatalFailure());
    User user { *hosted.window };

    const std::pair<juce::Point<int>, const char*> places[] = {
        { { presetText.getX() + 1, presetText.getY() + 1 }, "top left of the counter" },
        { { 200, 22 }, "the counter" },
        { { 200, 41 }, "the name" },
        { { presetText.getRight() - 2, presetText.getBottom() - 1 }, "bottom right of the name" },
    };

    for (const auto& [place, what] : places)
        EXPECT_TRUE (menuOpensAt (user, place)) << "no menu from a right click on " << what;

    // The arrows keep their own clicks, and the page around the strip offers nothing.
    EXPECT_FALSE (menuOpensAt (user, nextArrow));
    EXPECT_FALSE (menuOpensAt (user, { 200, 8 }));
}

TEST_P (HostedEditorsByHand, ThePresetCounterComesBackAsItWasSavedWithTheProject)
{
    Hosted first;
    open (first);
    ASSERT_FALSE (HasFatalFailure());
    User user { *first.window };
    const auto freshShot = grabScreen (*first.window);

    // Each step goes on from the last, as a user works: the third factory preset, the
    // same edited, then saved as a user preset of its own (the menu's first item).
    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
    };

    const Step steps[] = {
        { "the third factory preset",
          [&]
          {
              user.click (nextArrow);
              user.click (nextArrow);
          },
          [&] { return first.record ("presetSource").startsWith ("factory:") && first.record ("presetName") != "init clean"; } },
        { "the third factory preset, edited",
          [&] { user.click (dcwKnob, 1, 5); }, // a notch of the wheel down, from 60 %
          [&] { return first.record ("presetDirty") == "1"; } },
        { "a user preset saved from the third factory preset",
          [&]
          {
              user.click ({ 200, 41 }, 1, 3);
              ASSERT_TRUE (dispatchUntil ([] { return windowShows ("menu"); }, 3000)) << "no menu opened";
              settle (300);
              user.key ("Down");
              user.key ("Return");
          },
          [&] { return first.record ("presetSource").startsWith ("user:") && first.record ("presetDirty") == "0"; } },
    };

    // What the strip showed at each step, and the state a host would have saved then.
    struct Saved
    {
        const char* what;
        juce::Image whileOpen;
        juce::MemoryBlock state;
    };

    std::vector<Saved> saved;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        ASSERT_TRUE (dispatchUntil (step.done, 3000)) << "the record is " << presetRecordOf (*first.plugin).toString();
        settle (300); // the title follows the record within a timer tick

        saved.push_back ({ step.what, grabScreen (*first.window), {} });
        first.plugin->getStateInformation (saved.back().state);
        EXPECT_NE (largestDifference (freshShot, saved.back().whileOpen, presetText), 0)
            << "the strip still shows a fresh instance's";
    }

    for (const auto& [what, whileOpen, state] : saved)
    {
        SCOPED_TRACE (what);
        Hosted reopened;
        open (reopened, &state);
        ASSERT_FALSE (HasFatalFailure());
        settle (300);
        const auto afterReopening = grabScreen (*reopened.window);
        saveSnapshot (afterReopening, juce::String ("hosted-preset-reopened-") + GetParam().name);

        EXPECT_LE (largestDifference (whileOpen, afterReopening, presetText.withHeight (presetText.getHeight() / 2)),
                   grainTolerance)
            << "the counter came back otherwise than it showed while the project was open";
        EXPECT_LE (largestDifference (whileOpen, afterReopening, presetText), grainTolerance)
            << "the name came back otherwise than it showed while the project was open";
    }
}

// Two instances' editors, one window each, side by side: the mouse over one works
// that one, whichever editor was clicked last, even when that one's window has since
// been hidden (which many hosts do when the user closes it).
TEST_P (HostedEditorsByHand, TheMouseWorksTheEditorItIsOverWhicheverWasClickedLast)
{
    Hosted a, b;
    open (a);
    ASSERT_FALSE (HasFatalFailure());
    open (b);
    ASSERT_FALSE (HasFatalFailure());

    // A at the screen's top left, B at its bottom right, neither over the other's DCW
    // knob, and all of B on the screen (a window manager's frame moves a window down).
    const auto screenBounds = [] (Hosted& hosted)
    {
        const auto place = placeOnScreen (*hosted.window);
        return place ? hosted.window->getLocalBounds() + *place : juce::Rectangle<int>();
    };
    const auto placed = [&]
    {
        const auto ra = screenBounds (a), rb = screenBounds (b);

        if (ra.isEmpty() || rb.isEmpty() || rb.getBottom() > 1200)
            return false;

        return ra.getBottom() <= rb.getY() + dcwKnobArea.getY() && ra.getX() + dcwKnobArea.getRight() <= rb.getX();
    };

    a.window->setTopLeftPosition (0, 0);
    b.window->setTopLeftPosition (820, 1200 - 680);
    settle (300);

    if (const auto over = screenBounds (b).getBottom() - 1200; over > 0)
        b.window->setTopLeftPosition (820, 1200 - 680 - over);

    ASSERT_TRUE (dispatchUntil (placed, 3000))
        << "the windows are at " << screenBounds (a).toString() << " and " << screenBounds (b).toString();

    User onA { *a.window }, onB { *b.window };
    const auto knobOf = [] (Hosted& hosted) { return grabScreen (*hosted.window); };

    struct Gesture
    {
        const char* what;
        std::function<void()> use;
        bool changesTheValue;
    };

    const Gesture gestures[] = {
        { "resting on the knob", [&] { onA.moveTo (dcwKnob); }, false },
        { "a notch of the wheel", [&] { onA.click (dcwKnob, 1, 4); }, true },
        { "a drag upwards",
          [&]
          {
              onA.moveTo (dcwKnob);
              xdotool ({ "mousedown", "1" });
              settle (40);

              for (int step = 1; step <= 4; ++step)
              {
                  onA.moveTo (dcwKnob - juce::Point<int> (0, 10 * step));
              }

              xdotool ({ "mouseup", "1" });
              settle (60);
          },
          true },
    };

    for (const bool hideB : { false, true })
    {
        for (const auto& gesture : gestures)
        {
            SCOPED_TRACE (juce::String (gesture.what) + (hideB ? ", the editor clicked last hidden" : ""));

            // B is clicked last (on its page, where nothing changes), then perhaps hidden.
            // A's window may cover B's top left corner: B's header line shows further right.
            b.window->setShown (true);
            ASSERT_TRUE (dispatchUntil (
                [&] { return rgbDistance (grabScreen (*b.window).getPixelAt (1000, 63), headerHairline) <= grainTolerance; }));
            onB.click (footer);

            if (hideB)
            {
                b.window->setShown (false);
                settle (200);
            }

            const auto idleA = knobOf (a);
            const auto idleB = hideB ? juce::Image() : knobOf (b);
            const auto valueA = a.valueOf (dcwParameter), valueB = b.valueOf (dcwParameter);

            gesture.use();

            if (gesture.changesTheValue)
            {
                EXPECT_TRUE (dispatchUntil ([&] { return a.valueOf (dcwParameter) != valueA; }, 3000))
                    << "the knob under the mouse stayed at " << valueA;
            }
            else
            {
                EXPECT_TRUE (dispatchUntil ([&] { return largestDifference (idleA, knobOf (a), dcwKnobArea) > 40; }, 3000))
                    << "the knob under the mouse shows no hover";
            }

            settle (200);
            EXPECT_EQ (b.valueOf (dcwParameter), valueB) << "the other editor's knob moved";

            if (! hideB)
            {
                EXPECT_LE (largestDifference (idleB, knobOf (b), dcwKnobArea), grainTolerance)
                    << "the other editor's knob lit up";
            }

            onA.moveTo (footer);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HostedEditorsByHand,
                          ::testing::Values (Setting { "NoWindowManager", "none" }, Setting { "Openbox", "openbox" }),
                          [] (const auto& parameter) { return std::string (parameter.param.name); });
