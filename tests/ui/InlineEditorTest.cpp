#include <gtest/gtest.h>

#include "ui/EditorTestSupport.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/DetuneBar.h"
#include "ui/widgets/DriveCard.h"
#include "ui/widgets/VoiceFilterPanel.h"

#include <functional>
#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using vestrel::testing::settle;

// The one-line editors the controls open over themselves to take a typed value or
// name, as they behave inside the whole editor.
namespace
{
// Every text editor a user could see and type into under `root`.
int visibleEditorsUnder (juce::Component& root)
{
    int count = 0;

    for (auto* child : root.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr && child->isVisible() && root.isVisible())
            ++count;
        else if (child->isVisible())
            count += visibleEditorsUnder (*child);
    }

    return count;
}

juce::MouseEvent press (juce::Component& c, juce::Point<float> at, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now,
                             clicks, false);
}

// The left mouse button going down or up at a point of the window, as the window
// system reports it.
void leftButton (juce::ComponentPeer& peer, juce::Point<float> at, bool down, juce::int64 time)
{
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                           juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

// Everything a host hears from one parameter: gestures and changes, in order.
struct HostEar final : public juce::AudioProcessorParameter::Listener
{
    explicit HostEar (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostEar() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { events.push_back ("value " + std::to_string (newValue)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
};

struct InlineEditors : public EditorFixture
{
    // A control that opens an inline editor, and how a user opens it.
    struct Control
    {
        const char* name;
        juce::Component* owner;
        std::function<void()> open;
    };

    std::vector<Control> controls (Editor& e)
    {
        auto& canvas = *e.getCanvas();
        auto& cutoff = canvas.filterPanel->cutoffChip;
        auto& reso = canvas.filterPanel->resoChip;
        auto& detune = *canvas.detuneBar;
        auto& drive = canvas.driveCard->thumbnail;
        auto& strip = e.getHeader().presetStrip;

        return {
            { "cutoff chip", &cutoff, [&cutoff] { cutoff.mouseDoubleClick (press (cutoff, { 30.0f, 10.0f }, 2)); } },
            { "resonance chip", &reso, [&reso] { reso.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); } },
            { "detune bar", &detune, [&detune] { detune.mouseDoubleClick (press (detune, { 60.0f, 16.0f }, 2)); } },
            { "drive thumbnail", &drive, [&drive] { drive.mouseDoubleClick (press (drive, { 80.0f, 18.0f }, 2)); } },
            { "preset name", &strip, [&strip] { strip.mouseDown (press (strip, { 120.0f, 27.0f }, 1)); } },
        };
    }
};
} // namespace

//==============================================================================
TEST_F (InlineEditors, EachOutlivesItsOwnCallbackAndGoesOnceControlIsBackInTheLoop)
{
    // The editor calls Return, escape and focus loss back from its own message
    // handling and goes on using itself afterwards: closed from there, it leaves the
    // screen at once but is deleted only later.
    auto& e = openEditor();
    using Callback = std::function<void()> juce::TextEditor::*;
    const std::pair<const char*, Callback> ways[] = { { "return", &juce::TextEditor::onReturnKey },
                                                      { "escape", &juce::TextEditor::onEscapeKey },
                                                      { "focus loss", &juce::TextEditor::onFocusLost } };

    for (const auto& control : controls (e))
    {
        for (const auto& [way, callback] : ways)
        {
            SCOPED_TRACE (std::string (control.name) + ", " + way);
            control.open();
            auto* opened = textEditorIn (*control.owner);
            ASSERT_NE (opened, nullptr);
            const juce::Component::SafePointer<juce::TextEditor> field (opened);

            // A copy, so the call itself never runs from a deleted editor's member.
            const auto call = opened->*callback;
            ASSERT_TRUE (call != nullptr);
            call();
            EXPECT_NE (field, nullptr) << "deleted inside its own callback";

            // Off screen now, or (focus loss) once the focus has settled elsewhere.
            ASSERT_TRUE (dispatchUntil ([&] { return textEditorIn (*control.owner) == nullptr; }));
            EXPECT_TRUE (dispatchUntil ([&] { return field == nullptr; })) << "deleted once control is back";
        }
    }
}

TEST_F (InlineEditors, OpeningOneClosesAnyOtherAndKeepsWhatWasTypedThere)
{
    // Off screen no editor ever holds the keyboard focus, as under a window manager
    // that keeps it elsewhere: closing must not wait for a focus loss.
    auto& e = openEditor();
    auto all = controls (e);
    changeFromHost ("filterCutoff", 20000.0f);

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (all[i].name);
        all[i].open();
        ASSERT_NE (textEditorIn (*all[i].owner), nullptr);
        EXPECT_EQ (visibleEditorsUnder (e), 1) << "one open at a time";

        for (size_t other = 0; other < all.size(); ++other)
        {
            if (other != i)
            {
                EXPECT_EQ (textEditorIn (*all[other].owner), nullptr) << all[other].name << " still open";
            }
        }

        // What is typed into the first one is kept when the second one opens.
        if (i == 0)
            textEditorIn (*all[0].owner)->setText ("4500", false);
    }

    settle (50);
    EXPECT_NEAR (valueOf ("filterCutoff"), 4500.0f, 0.5f);

    // The last one stays open until its own Return.
    auto* last = textEditorIn (*all.back().owner);
    ASSERT_NE (last, nullptr);
    last->setText ("Glass Pad", false);
    last->onReturnKey();
    ASSERT_TRUE (dispatchUntil ([&] { return visibleEditorsUnder (e) == 0; }));
    EXPECT_EQ (processor.getPresetName(), "Glass Pad");
}

TEST_F (InlineEditors, APressAnywhereElseInTheEditorClosesItAndKeepsWhatWasTyped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditorOnScreen (40, 40);
    juce::int64 time = juce::Time::currentTimeMillis();
    const auto mouse = [&] (juce::Point<int> at, bool down)
    {
        time += 20;
        leftButton (*e.getPeer(), at.toFloat(), down, time);
    };

    auto& cutoff = e.getCanvas()->filterPanel->cutoffChip;
    changeFromHost ("filterCutoff", 20000.0f);

    // A press on the footer, which takes no clicks and so leaves the keyboard focus
    // where it was: the editor still closes.
    for (const auto elsewhere : { juce::Point<int> (550, 664), e.getLocalPoint (&cutoff, juce::Point<int> (1, 1)) })
    {
        SCOPED_TRACE (elsewhere.toString());
        cutoff.beginInlineEdit();
        auto* field = textEditorIn (cutoff);
        ASSERT_NE (field, nullptr);
        field->setText ("4500", false);

        // Pressing inside the editor itself leaves it open.
        const auto inside = e.getLocalPoint (field, field->getLocalBounds().getCentre());
        mouse (inside, true);
        mouse (inside, false);
        settle (50);
        ASSERT_EQ (textEditorIn (cutoff), field);

        mouse (elsewhere, true);
        mouse (elsewhere, false);
        ASSERT_TRUE (dispatchUntil ([&] { return textEditorIn (cutoff) == nullptr; }));
        EXPECT_NEAR (valueOf ("filterCutoff"), 4500.0f, 0.5f);
        changeFromHost ("filterCutoff", 20000.0f);
        settle (50);
    }
}

TEST_F (InlineEditors, TextWithNoNumberLeavesTheValueAndTellsTheHostNothing)
{
    // A slip of the keyboard or a pasted word is no value: whatever the control, the
    // value stays where it was and the host sees neither a gesture nor a change.
    auto& e = openEditor();
    auto& canvas = *e.getCanvas();
    auto& panel = *canvas.filterPanel;
    auto& detune = *canvas.detuneBar;
    auto& drive = canvas.driveCard->thumbnail;

    struct Typed
    {
        const char* id;
        float start;
        juce::Component* owner;
        std::function<void()> open;
    };

    const Typed typedInto[] = {
        { "filterCutoff", 4500.0f, &panel.cutoffChip, [&panel] { panel.cutoffChip.beginInlineEdit(); } },
        { "filterEnvAmount", 48.0f, &panel.envChip, [&panel] { panel.envChip.beginInlineEdit(); } },
        { "filterReso", 0.35f, &panel.resoChip, [&panel] { panel.resoChip.beginInlineEdit(); } },
        { "filterEnabled", 1.0f, &panel.onChip, [&panel] { panel.onChip.beginInlineEdit(); } },
        { "osc2Detune", 33.0f, &detune, [&detune] { detune.mouseDoubleClick (press (detune, { 60.0f, 16.0f }, 2)); } },
        { "drive", 12.5f, &drive, [&drive] { drive.mouseDoubleClick (press (drive, { 80.0f, 18.0f }, 2)); } },
    };

    // "−" alone is U+2212, the minus sign with no digits after it.
    const char* texts[] = { "abc", "nan", "", "   ", "kHz", "st", "dB 6", ".", "-", "\xe2\x88\x92", "e5", "wide" };

    for (const auto& control : typedInto)
    {
        for (const auto* text : texts)
        {
            SCOPED_TRACE (juce::String (control.id) + " <- \"" + juce::String::fromUTF8 (text) + "\"");
            changeFromHost (control.id, control.start);
            const auto before = parameter (control.id).getValue();
            HostEar host (parameter (control.id));

            control.open();
            auto* field = textEditorIn (*control.owner);
            ASSERT_NE (field, nullptr);
            field->setText (juce::String::fromUTF8 (text), false);
            field->onReturnKey();
            ASSERT_TRUE (dispatchUntil ([&] { return textEditorIn (*control.owner) == nullptr; }));

            EXPECT_TRUE (host.events.empty()) << host.events.size() << " events, the first " << host.events.front();
            EXPECT_EQ (parameter (control.id).getValue(), before);
        }
    }
}

//==============================================================================
TEST_F (InlineEditors, TheFocusAClickGaveOutlastsAWindowManagerFocusingTheHostWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A window manager that focuses the host's window on every click takes the
    // focus from the plug-in's window just before the click arrives and the window
    // gets it back just after: the framework hears the loss, then the click, then
    // the return, and on the return puts back what had the focus before the click.
    auto& e = openEditorOnScreen (40, 40);
    auto& peer = *e.getPeer();
    juce::int64 time = juce::Time::currentTimeMillis();
    const auto clickAmidFocusBounce = [&] (juce::Component& target, int clicks)
    {
        const auto at = e.getLocalPoint (&target, juce::Point<int> (target.getWidth() / 2, target.getHeight() / 2)).toFloat();
        peer.handleFocusLoss();
        for (int click = 0; click < clicks; ++click)
        {
            for (const bool down : { true, false })
            {
                time += 30;
                leftButton (peer, at, down, time);
            }
        }
        peer.handleFocusGain();
    };

    auto& canvas = *e.getCanvas();
    auto& cutoff = canvas.filterPanel->cutoffChip;
    auto& reso = canvas.filterPanel->resoChip;
    ASSERT_TRUE (dispatchUntil ([&] { reso.grabKeyboardFocus(); return reso.hasKeyboardFocus (false); }));

    // One click on the cutoff chip: the arrows then move the cutoff, not the resonance.
    clickAmidFocusBounce (cutoff, 1);
    ASSERT_TRUE (dispatchUntil ([&] { return cutoff.hasKeyboardFocus (false); }));
    const auto resonance = valueOf ("filterReso");
    EXPECT_TRUE (peer.handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (valueOf ("filterReso"), resonance);

    // A double-click opens its editor, and typing reaches it.
    clickAmidFocusBounce (cutoff, 2);
    auto* field = textEditorIn (cutoff);
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return field->hasKeyboardFocus (false); }));

    // A click inside it (to place the caret) loses and regains the focus the same
    // way: the editor stays open.
    clickAmidFocusBounce (*field, 1);
    settle (50);
    ASSERT_EQ (textEditorIn (cutoff), field);
    ASSERT_TRUE (dispatchUntil ([&] { return field->hasKeyboardFocus (false); }));
    field->selectAll();

    for (auto c : juce::String ("4500"))
        peer.handleKeyPress (juce::KeyPress (c, 0, c));
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return textEditorIn (cutoff) == nullptr; }));
    EXPECT_NEAR (valueOf ("filterCutoff"), 4500.0f, 0.5f);
}
