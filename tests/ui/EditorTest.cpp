/*
 * Tests the plug-in editor: snapping of the display scale and how it is stored, window and
 * resize-constrainer sizes, the settings, matrix and browser overlays with their keyboard
 * handling, and the timer that feeds the footer and the title's dirty marker. They also cover
 * stopping timers in a hidden window, the grain painted over the content, per-editor wiring of
 * callbacks, and the look-and-feel lent to menus and dialogs. Most tests open an editor over the
 * fixture's processor through openEditor and close it by resetting the fixture's editor. The
 * content always lays out at 1100 × 680 logical pixels and is scaled by a transform, so pixel
 * checks map logical positions through the scale. Tests that need a real window skip without a
 * display.
 */
#include <gtest/gtest.h>

#include "support/OddFiles.h"
#include "ui/DisplayScale.h"
#include "ui/EditorTestSupport.h"
#include "ui/platform/FolderReveal.h"
#include "ui/Grain.h"
#include "ui/LookAndFeel.h"
#include "ui/RevealInMatrixHook.h"
#include "ui/binding/SharedTick.h"
#include "ui/Theme.h"
#include "ui/views/BrowseView.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/AdsrRow.h"
#include "ui/widgets/EnvelopeSourceList.h"
#include "ui/widgets/FilterResponseStrip.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/LfoPreviewStrip.h"
#include "ui/widgets/OscCard.h"
#include "ui/widgets/VoiceFilterPanel.h"
#include "ui/widgets/VoiceScope.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
// The grain adds at most 6 to a channel and takes at most 9/255 of it away.
constexpr int grainTolerance = 8;

// Modifier flags that the key cases combine with a bitwise or.
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Snapshot of the whole component at 1×.
juce::Image picture (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds()); }

// The editor as a window of its own on the (virtual) display, with the keyboard.
void showOnDesktop (Editor& editor)
{
    // Puts the editor in a desktop window of its own and moves focus to the gear button, waiting
    // until focus arrives. Key presses sent through the peer then have a focused target. A failed
    // ASSERT here returns only from this helper, not from the test.
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& gear = editor.getHeader().getSettingsButton();
    gear.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return gear.hasKeyboardFocus (false); }));
}

void sendMouse (Editor& editor, juce::Point<int> at, int buttons, juce::int64& time)
{
    // Each event is stamped 20 ms after the one before, so the peer sees them in order.
    time += 20;
    // Delivered through the peer as the window system would deliver it. A buttons value of 0 is a
    // release.
    editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys (buttons),
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time);
}

// The pop-up menu window on the desktop, if one is open.
juce::Component* openMenuWindow()
{
    // Picks out the pop-up menu by the name its window carries on the desktop, and only while it
    // is visible.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;

    return nullptr;
}

// Which of the editor's five main parts are visible, compared field by field against the rows of
// shownIn.
struct Visibility
{
    bool canvas, browser, settings, matrix, footer;

    bool operator== (const Visibility& o) const
    {
        return canvas == o.canvas && browser == o.browser && settings == o.settings && matrix == o.matrix && footer == o.footer;
    }
};

// Lets gtest print each field when a comparison fails.
std::ostream& operator<< (std::ostream& out, const Visibility& v)
{
    return out << "canvas " << v.canvas << ", browser " << v.browser << ", settings " << v.settings << ", matrix "
               << v.matrix << ", footer " << v.footer;
}

Visibility visibilityOf (Editor& e)
{
    return { e.getCanvas()->isVisible(), e.getBrowser()->isVisible(), e.getSettingsPanel().isVisible(),
             e.getMatrixSlideOut().isVisible(), e.getFooter().isVisible() };
}

// Indexed by the overlay state, so the order of the rows must match the values of synthPage,
// browserOverlay, settingsOverlay and matrixOverlay.
const Visibility shownIn[] = {
    { true, false, false, false, true },  // synth page
    { false, true, false, false, false }, // browser: covers everything, footer too
    { true, false, true, false, true },   // settings panel over the page
    { true, false, false, true, true },   // matrix over the page
};

// The last child is painted on top, so frontmost means last among its siblings.
bool isFrontmost (juce::Component& child)
{
    auto* parent = child.getParentComponent();
    return parent->getIndexOfChildComponent (&child) == parent->getNumChildComponents() - 1;
}

using EditorWindow = EditorFixture;
} // namespace

//==============================================================================
TEST (DisplayScaleSnap, NearestStepWithTiesToTheSmaller)
{
    // The steps are 0.75, 1, 1.25 and 1.5. Values below the first step or above the last clamp to
    // it. A midpoint goes to the smaller step: 0.875 gives 0.75, while 0.8751 gives 1.
    const std::pair<float, float> cases[] = {
        { -3.0f, 0.75f }, { 0.0f, 0.75f },   { 0.75f, 0.75f }, { 0.875f, 0.75f }, { 0.8751f, 1.0f }, { 1.0f, 1.0f },
        { 1.1f, 1.0f },   { 1.125f, 1.0f },  { 1.1251f, 1.25f }, { 1.3f, 1.25f },  { 1.375f, 1.25f }, { 1.3751f, 1.5f },
        { 1.5f, 1.5f },   { 2.0f, 1.5f },    { 100.0f, 1.5f },
    };

    for (const auto& [x, snapped] : cases)
        EXPECT_EQ (snapDisplayScale (x), snapped) << x;
}

TEST (DisplayScaleSnap, WindowSizeForEachStep)
{
    // Each size is 1100 × 680 times its step; for example 0.75 gives 825 × 510.
    const juce::Rectangle<int> sizes[] = { { 825, 510 }, { 1100, 680 }, { 1375, 850 }, { 1650, 1020 } };

    for (size_t i = 0; i < displayScaleSteps.size(); ++i)
        EXPECT_EQ (windowBoundsForScale (displayScaleSteps[i]), sizes[i]) << displayScaleSteps[i];
}

//==============================================================================
TEST_F (EditorFixture, OpensAtOneHundredPercentWithTheViewsInPlace)
{
    auto& e = openEditor();

    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 680);
    EXPECT_EQ (e.getOverlayState(), Editor::synthPage);
    // The preset index counts from 1: index 1 is the bank's first entry, as the wiring test's
    // steps through entries[0] and entries[1] show.
    EXPECT_EQ (e.getCurrentPresetIndex(), 1);
    EXPECT_NE (dynamic_cast<LookAndFeel*> (&e.getLookAndFeel()), nullptr) << "the plug-in's own look";
    // An editor made directly does not register with the processor as its active editor.
    EXPECT_EQ (processor.getActiveEditor(), nullptr) << "made directly, not through the host";

    // Back to front: header, footer, page, browser, matrix, settings.
    auto& content = e.getContent();
    // Child order is paint order, so the settings panel is drawn over everything, and the browser
    // lies beneath the matrix and settings.
    const std::vector<juce::Component*> order { &e.getHeader(), &e.getFooter(), e.getCanvas(), e.getBrowser(),
                                                &e.getMatrixSlideOut(), &e.getSettingsPanel() };
    EXPECT_EQ (std::vector<juce::Component*> (content.getChildren().begin(), content.getChildren().end()), order);
    EXPECT_EQ (visibilityOf (e), shownIn[0]);
    bool footerTakesClicks = true, footerChildrenTakeClicks = true;
    // The footer turns clicks away both for itself and for its children, so a click on it reaches
    // whatever lies beneath.
    e.getFooter().getInterceptsMouseClicks (footerTakesClicks, footerChildrenTakeClicks);
    EXPECT_FALSE (footerTakesClicks || footerChildrenTakeClicks) << "clicks go through the footer";

    // The bank's first entry names the preset until one is loaded.
    EXPECT_EQ (title(), "init clean");
}

TEST_F (EditorFixture, EveryScaleSizesTheWindowAndScalesOneFixedLayout)
{
    auto& e = openEditor();
    const juce::Rectangle<int> windows[] = { { 825, 510 }, { 1100, 680 }, { 1375, 850 }, { 1650, 1020 } };

    for (size_t i = 0; i < displayScaleSteps.size(); ++i)
    {
        const auto scale = displayScaleSteps[i];
        SCOPED_TRACE (scale);
        // Setting a scale resizes the window, stores the scale on disk and selects that scale's
        // button on the settings panel.
        e.setDisplayScale (scale);

        EXPECT_EQ (e.getLocalBounds(), windows[i]);
        EXPECT_EQ (e.getDisplayScale(), scale);
        EXPECT_EQ (settingsOnDisk()->getDoubleValue ("displayScale"), static_cast<double> (scale));
        EXPECT_TRUE (e.getSettingsPanel().getScaleButton (static_cast<int> (i)).getToggleState());

        auto& content = e.getContent();
        // Only the content's transform changes; its bounds, and every child's bounds inside it,
        // stay in logical pixels.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 680));
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (scale));
        EXPECT_EQ (e.getHeader().getBounds(), juce::Rectangle<int> (0, 0, 1100, 64));
        EXPECT_EQ (e.getFooter().getBounds(), juce::Rectangle<int> (0, 648, 1100, 32));
        EXPECT_EQ (e.getCanvas()->getBounds(), juce::Rectangle<int> (0, 72, 1100, 568));
        EXPECT_EQ (e.getBrowser()->getBounds(), juce::Rectangle<int> (0, 0, 1100, 680));
        EXPECT_EQ (e.getSettingsPanel().getBounds(), juce::Rectangle<int> (740, 72, 360, 568));
        EXPECT_EQ (e.getMatrixSlideOut().getBounds(), juce::Rectangle<int> (8, 320, 1084, 320));

        // On screen: the header's bottom hairline, then the bare gap above the page,
        // both where the scale puts them.
        const auto image = picture (e);
        // Maps a logical coordinate to a window pixel. At 1.25, for example, 63.5 becomes 79.
        const auto at = [scale] (float logical) { return static_cast<int> (logical * scale); };
        // The header ends at 64 with its hairline on the row above, and the gap from 64 to 72
        // shows bare background. The grain tolerance allows for the texture laid over both.
        EXPECT_TRUE (pixelIs (image, at (4.0f), at (63.5f), theme::hairline, grainTolerance));
        EXPECT_TRUE (pixelIs (image, at (4.0f), at (68.0f), theme::background, grainTolerance));
        EXPECT_TRUE (pixelIs (image, at (600.0f), at (68.0f), theme::background, grainTolerance));
        // The file name carries the scale in percent, for example "editor-scale-125".
        saveSnapshot (image, "editor-scale-" + juce::String (juce::roundToInt (scale * 100.0f)));
    }
}

TEST_F (EditorFixture, OpensAtTheStoredScaleSnapped)
{
    struct Case
    {
        const char* stored; // null: no settings file at all
        juce::Rectangle<int> window;
    };
    // "1.1" snaps to 1.0 and "1.3" to 1.25. "2.0" clamps to 1.5, and a missing file opens at 1.0.
    // "wide" is not a number and reads as 0, which snaps up to 0.75.
    const Case cases[] = {
        { "1.1", { 1100, 680 } }, { "1.3", { 1375, 850 } }, { "2.0", { 1650, 1020 } },
        { nullptr, { 1100, 680 } }, { "wide", { 825, 510 } }, // not a number reads as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "missing");
        // Each case starts from no settings file, so no value left by the previous case is read.
        settingsFile().deleteFile();

        if (c.stored != nullptr)
            storeSetting ("displayScale", c.stored);

        auto& e = openEditor();
        EXPECT_EQ (e.getLocalBounds(), c.window);
        EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (e.getDisplayScale()));

        // Opening reads the scale; it writes nothing.
        if (c.stored != nullptr)
            EXPECT_EQ (settingsOnDisk()->getValue ("displayScale"), c.stored);
        else
            EXPECT_FALSE (settingsFile().exists());

        // The editor is closed before the next case, so that the next openEditor reads the
        // settings again.
        editor.reset();
    }
}

TEST_F (EditorFixture, TheConstrainerSnapsDragsToAScaleAndKeepsTheFixedEdge)
{
    auto& e = openEditor();
    // The limits are the sizes of the smallest and largest steps, 825 × 510 and 1650 × 1020. The
    // aspect ratio is the logical 1100 : 680.
    auto& constrainer = e.getScaleConstrainer();
    EXPECT_EQ (e.getConstrainer(), &constrainer);
    EXPECT_TRUE (e.isResizable());
    ASSERT_NE (e.resizableCorner, nullptr) << "a corner to drag at the bottom right";
    EXPECT_EQ (constrainer.getMinimumWidth(), 825);
    EXPECT_EQ (constrainer.getMinimumHeight(), 510);
    EXPECT_EQ (constrainer.getMaximumWidth(), 1650);
    EXPECT_EQ (constrainer.getMaximumHeight(), 1020);
    EXPECT_EQ (constrainer.getFixedAspectRatio(), 1100.0 / 680.0);

    struct Drag
    {
        const char* what;
        juce::Rectangle<int> previous, dragged;
        bool top, left, bottom, right;
        juce::Rectangle<int> size;
    };
    // Each drag ends on the nearest step: 1300 × 800 is about 1.18 and snaps to 1.25, while 950 ×
    // 560 is about 0.86 and snaps to 0.75. Far too small or far too large clamps to the end steps.
    const Drag drags[] = {
        { "corner", { 0, 0, 1100, 680 }, { 0, 0, 1300, 800 }, false, false, true, true, { 1375, 850 } },
        { "left edge", { 400, 100, 1100, 680 }, { 200, 100, 1300, 680 }, false, true, false, false, { 1375, 850 } },
        { "top edge", { 100, 400, 1100, 680 }, { 100, 250, 1100, 830 }, true, false, false, false, { 1375, 850 } },
        { "top-left corner", { 300, 300, 1100, 680 }, { 450, 420, 950, 560 }, true, true, false, false, { 825, 510 } },
        { "far too small", { 0, 0, 1100, 680 }, { 0, 0, 100, 60 }, false, false, true, true, { 825, 510 } },
        { "far too large", { 0, 0, 1100, 680 }, { 0, 0, 4000, 3000 }, false, false, true, true, { 1650, 1020 } },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.what);
        auto bounds = d.dragged;
        // checkBounds adjusts the rectangle in place, within a 1920 × 1200 screen.
        constrainer.checkBounds (bounds, d.previous, { 0, 0, 1920, 1200 }, d.top, d.left, d.bottom, d.right);
        EXPECT_EQ (bounds.withZeroOrigin(), d.size);

        // When the left or top edge is dragged, the opposite edge stays where it was. Otherwise
        // the origin stays put.
        if (d.left)
        {
            EXPECT_EQ (bounds.getRight(), d.previous.getRight()) << "the right edge stays";
        }
        else if (d.right)
        {
            EXPECT_EQ (bounds.getX(), d.previous.getX());
        }

        if (d.top)
        {
            EXPECT_EQ (bounds.getBottom(), d.previous.getBottom()) << "the bottom edge stays";
        }
        else if (d.bottom)
        {
            EXPECT_EQ (bounds.getY(), d.previous.getY());
        }
    }
}

TEST_F (EditorWindow, DraggingTheCornerEndsOnTheNearestScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditor();
    showOnDesktop (e);
    ASSERT_NE (e.resizableCorner, nullptr);
    ASSERT_TRUE (e.resizableCorner->isVisible());

    // Grab the corner and pull it 200 x 120 pixels out: 1300 x 800 asked.
    juce::int64 time = juce::Time::currentTimeMillis();
    // Six pixels in from the bottom-right corner, where the resizable corner lies at 1× scale.
    const juce::Point<int> grip { 1094, 674 };
    sendMouse (e, grip, juce::ModifierKeys::leftButtonModifier, time);
    sendMouse (e, grip + juce::Point<int> (100, 60), juce::ModifierKeys::leftButtonModifier, time);
    sendMouse (e, grip + juce::Point<int> (200, 120), juce::ModifierKeys::leftButtonModifier, time);
    // Releasing the button ends the drag. The requested 1300 × 800 then settles on the 1.25 step.
    sendMouse (e, grip + juce::Point<int> (200, 120), 0, time);

    EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (1375, 850));
    EXPECT_EQ (e.getDisplayScale(), 1.25f);
    EXPECT_EQ (settingsOnDisk()->getDoubleValue ("displayScale"), 1.25);
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (1.25f));
}

TEST_F (EditorFixture, AFreeHostSizeIsPulledBackToTheSnappedScale)
{
    auto& e = openEditor();

    // Near 100 %: the scale stays, nothing is stored, and the size comes back later.
    e.setSize (1200, 700);
    EXPECT_EQ (e.getDisplayScale(), 1.0f);
    EXPECT_FALSE (settingsOnDisk()->containsKey ("displayScale"));
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (1.0f));
    EXPECT_EQ (e.getWidth(), 1200) << "not within the host's own resize";
    ASSERT_TRUE (dispatchUntil ([&] { return e.getLocalBounds() == juce::Rectangle<int> (1100, 680); }));

    // Nearer 125 %: the new scale is taken and stored at once.
    e.setSize (1400, 860);
    EXPECT_EQ (e.getDisplayScale(), 1.25f);
    EXPECT_EQ (settingsOnDisk()->getDoubleValue ("displayScale"), 1.25);
    EXPECT_TRUE (e.getSettingsPanel().getScaleButton (2).getToggleState());
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (1.25f));
    ASSERT_TRUE (dispatchUntil ([&] { return e.getLocalBounds() == juce::Rectangle<int> (1375, 850); }));

    // A pull-back still on its way when the editor closes does nothing.
    e.setSize (1500, 900);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// A host that won't take the snapped size puts the window back to its own size each
// time it is asked; asking again at every refusal would never end.
TEST_F (EditorFixture, AHostThatRefusesTheSnappedSizeIsAskedOnceUntilTheWindowIsResized)
{
    auto& e = openEditor();

    // Stands in for a host that puts back its own size after every resize it did not ask for, and
    // counts how many times it had to.
    struct RefusingHost : public juce::ComponentListener
    {
        juce::Rectangle<int> kept; // the only size this host allows
        int requests = 0;          // sizes the editor gave itself other than that one

        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            // Past a few dozen refusals this host gives in, so an editor that keeps
            // asking fails the count instead of holding the message loop for ever.
            if (! wasResized || c.getLocalBounds() == kept || requests >= 50)
                return;

            ++requests;
            // The SafePointer is null if the window has gone before the deferred resize runs.
            juce::MessageManager::callAsync ([window = juce::Component::SafePointer<juce::Component> (&c), size = kept]
                                             {
                                                 if (window != nullptr)
                                                     window->setSize (size.getWidth(), size.getHeight());
                                             });
        }
    } host;

    const auto hostResizes = [&] (int width, int height)
    {
        host.kept = { width, height };
        e.setSize (width, height);
    };

    e.addComponentListener (&host);

    // The host sizes the window in a few steps before the message loop runs again.
    hostResizes (1200, 700);
    hostResizes (1210, 706);
    hostResizes (1220, 712);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (host.requests, 1);
    EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (1220, 712));
    // 1220 / 1100 is about 1.11, so the scale stays at 1.0.
    EXPECT_EQ (e.getDisplayScale(), 1.0f);

    // The user resizes the window again: the new size is asked about, once.
    hostResizes (1300, 800);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (host.requests, 2);
    EXPECT_EQ (e.getDisplayScale(), 1.25f);
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (1.25f));

    e.removeComponentListener (&host);
}

TEST_F (EditorFixture, AnUnreadableSettingsFileOpensAtTheDefaultScaleAndIsNeverWrittenOver)
{
    using namespace vestrel::testing;

    struct Case
    {
        const char* name;
        std::function<bool()> make;
    };

    // Two files that cannot be read normally: XML nested 30 000 levels deep, and a FIFO that would
    // block a reader.
    const Case cases[] = {
        { "nested 30 000 levels deep", [&] { return settingsFile().replaceWithText (deeplyNested ("PROPERTIES", 30000)); } },
        { "a FIFO", [&] { return makeFifo (settingsFile()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().deleteFile();
        sharedSettingsFile(); // an opening without the file: nothing is remembered of the last case
        ASSERT_TRUE (c.make());
        // The kind and size of the file are recorded, so the test can show afterwards that it was
        // neither replaced nor written.
        const auto kind = kindOf (settingsFile());
        const auto sizeBefore = settingsFile().getSize();

        {
            // The watchdog bounds each case to ten seconds, so a read that blocks ends the test
            // instead of hanging it.
            const Watchdog watchdog (c.name, std::chrono::seconds (10));
            auto& e = openEditor();
            EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (1100, 680));
            // Choosing a scale would normally store it, but this file must be left as it is.
            e.setDisplayScale (1.25f);
            editor.reset();
        }

        EXPECT_EQ (kindOf (settingsFile()), kind);
        EXPECT_EQ (settingsFile().getSize(), sizeBefore);

        // Reopened in the same process, the editor keeps the scale chosen.
        EXPECT_EQ (openEditor().getDisplayScale(), 1.25f);
        editor.reset();
    }
}

//==============================================================================
TEST_F (EditorWindow, OverlaysShowHideAndTakeTheKeyboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditor();
    showOnDesktop (e);
    auto* peer = e.getPeer();

    struct Step
    {
        const char* what;
        std::function<void()> action;
        int state;
        juce::Component* takesKeyboard; // null: no focus asked for
    };

    // Escape is sent through the peer, so it travels from the focused component up to the editor,
    // as a real key press would.
    const auto escape = [peer] { peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); };
    // triggerClick runs its handlers through the message loop, so the loop is run briefly after
    // each click.
    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    auto& settings = e.getSettingsPanel();
    auto& matrix = e.getMatrixSlideOut();
    auto* browser = e.getBrowser();

    // Each step opens or closes one overlay. Opening a second overlay replaces the first, and
    // reopening the matrix while it is open keeps it open.
    const Step steps[] = {
        { "gear", [&] { click (e.getHeader().getSettingsButton()); }, Editor::settingsOverlay, &settings },
        { "matrix button over the settings", [&] { click (*e.getCanvas()->matrixButton); }, Editor::matrixOverlay, &matrix },
        { "gear over the matrix", [&] { click (e.getHeader().getSettingsButton()); }, Editor::settingsOverlay, &settings },
        { "settings close", [&] { click (settings.getCloseButton()); }, Editor::synthPage, nullptr },
        { "browse", [&] { e.getHeader().presetStrip.onBrowse(); }, Editor::browserOverlay, browser },
        { "escape in the browser", escape, Editor::synthPage, nullptr },
        { "reveal in matrix", [&] { e.getCanvas()->osc1Card->getKnob (vestrel::ui::widgets::OscCard::dcwColumn).onRevealInMatrix(); },
          Editor::matrixOverlay, &matrix },
        { "escape over the matrix", escape, Editor::synthPage, nullptr },
        { "matrix button", [&] { click (*e.getCanvas()->matrixButton); }, Editor::matrixOverlay, &matrix },
        { "matrix again", [&] { e.showOverlay (Editor::matrixOverlay); }, Editor::matrixOverlay, &matrix },
        { "matrix close", [&] { click (matrix.getCloseButton()); }, Editor::synthPage, nullptr },
        { "gear", [&] { click (e.getHeader().getSettingsButton()); }, Editor::settingsOverlay, &settings },
        { "escape over the settings", escape, Editor::synthPage, nullptr },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action();

        EXPECT_EQ (e.getOverlayState(), step.state);
        EXPECT_EQ (visibilityOf (e), shownIn[step.state]);
        // The settings panel keeps its bounds whichever overlay shows.
        EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (740, 72, 360, 568));

        if (step.takesKeyboard != nullptr)
        {
            // Focus is checked with children included, because it may land in a control inside the
            // overlay.
            EXPECT_TRUE (dispatchUntil ([&] { return step.takesKeyboard->hasKeyboardFocus (true); }, 2000));
            // The browser lies beneath the matrix and settings panel in child order, but it is the
            // only overlay visible when it is open, so it is exempt.
            EXPECT_TRUE (isFrontmost (*step.takesKeyboard) || step.state == Editor::browserOverlay);
        }

        if (step.state == Editor::settingsOverlay)
        {
            // Button 1 is the 1.0 step, the scale in use throughout this test.
            EXPECT_TRUE (settings.getScaleButton (1).getToggleState()) << "the panel shows the scale in use";
        }
    }

    saveSnapshot (picture (e), "editor-after-overlays");
}

TEST_F (EditorFixture, EachOverlayAsTheUserSeesIt)
{
    auto& e = openEditor();

    // Ending on synthPage leaves the editor as it opened.
    for (const int state : { Editor::settingsOverlay, Editor::matrixOverlay, Editor::browserOverlay, Editor::synthPage })
    {
        e.showOverlay (state);
        const auto image = picture (e);
        saveSnapshot (image, "editor-overlay-" + juce::String (state));

        // The strip between the header and the page is bare background unless the
        // browser covers the whole canvas.
        if (state != Editor::browserOverlay)
        {
            EXPECT_TRUE (pixelIs (image, 300, 68, theme::background, grainTolerance)) << state;
        }
    }
}

TEST_F (EditorFixture, TheFileDialogOpensCentredOnTheEditor)
{
    // A platform dialog belongs to another process and cannot be found among this process's
    // components, so only the framework's own dialog is checked.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own dialog runs in a process of its own";

    // Away from the middle of the screen, where the framework puts its dialog by itself.
    auto& e = openEditor();
    showOnDesktop (e);
    const ScopedPresetFileChooserOverride chooser (showNativeFileChooser);
    e.loadPresetFromFile();

    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr) << "no file dialog opened";
    // The centres may differ by at most one pixel.
    EXPECT_LE (dialog->getScreenBounds().getCentre().getDistanceFrom (e.getScreenBounds().getCentre()), 1)
        << "the dialog is at " << dialog->getScreenBounds().toString() << ", the editor at "
        << e.getScreenBounds().toString();

    // Cancelled; the dialog goes once its answer has been handed on.
    const juce::Component::SafePointer<juce::Component> open (dialog);
    dialog->exitModalState (0);
    EXPECT_TRUE (dispatchUntil ([&] { return open == nullptr; }));
}

TEST_F (EditorFixture, TheOpenMatrixLeavesNoSliverOfTheCardsBesideIt)
{
    auto& e = openEditor();
    e.showOverlay (Editor::matrixOverlay);
    auto& content = e.getContent();
    const auto panel = e.getMatrixSlideOut().getBounds();
    int cardsBehind = 0;

    // Every card the panel lies over ends within the panel's sides.
    for (auto* card : e.getCanvas()->getChildren())
    {
        // Cards are children of the canvas, so their areas are moved into the content's
        // coordinates before being compared with the panel.
        const auto area = content.getLocalArea (card, card->getLocalBounds());

        // Cards that are hidden, or lie entirely above or below the panel (from y 320 to 640), are
        // skipped.
        if (! card->isVisible() || area.getY() >= panel.getBottom() || area.getBottom() <= panel.getY())
            continue;

        SCOPED_TRACE (card->getName() + " " + area.toString());
        ++cardsBehind;
        EXPECT_GE (area.getX(), panel.getX());
        EXPECT_LE (area.getRight(), panel.getRight());
    }

    // At least three cards must lie behind the panel, so that the check above actually compared
    // something.
    EXPECT_GT (cardsBehind, 2);

    for (const auto scale : displayScaleSteps)
    {
        e.setDisplayScale (scale);
        saveSnapshot (picture (e), "editor-matrix-open-" + juce::String (juce::roundToInt (scale * 100.0f)));
    }
}

//==============================================================================
TEST_F (EditorFixture, EscapeClosesAnOverlayOnlyWithoutModifiers)
{
    auto& e = openEditor();

    struct Case
    {
        int from, modifiers;
        bool consumed;
        int to;
    };
    // Escape is consumed only when an overlay is open and no modifier is held. On the bare page it
    // is not consumed, so a host can still use it.
    const Case cases[] = {
        { Editor::synthPage, 0, false, Editor::synthPage },
        { Editor::browserOverlay, 0, true, Editor::synthPage },
        { Editor::settingsOverlay, 0, true, Editor::synthPage },
        { Editor::matrixOverlay, 0, true, Editor::synthPage },
        { Editor::matrixOverlay, shift, false, Editor::matrixOverlay },
        { Editor::settingsOverlay, command, false, Editor::settingsOverlay },
        { Editor::settingsOverlay, alt, false, Editor::settingsOverlay },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " with modifiers " + juce::String (c.modifiers));
        e.showOverlay (c.from);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, c.modifiers, 0)), c.consumed);
        EXPECT_EQ (e.getOverlayState(), c.to);
    }
}

TEST_F (EditorFixture, CommandKeysStepTheScaleWithinItsLimits)
{
    auto& e = openEditor();

    struct Case
    {
        float from;
        int key, modifiers;
        bool consumed;
        float to;
    };
    // '=' or '+' steps the scale up, '-' or '_' steps it down and '0' resets it to 1.0. Shift or
    // alt alongside command still counts. Stepping past an end is consumed but changes nothing.
    // Without command, and for any other key with command, the key is not consumed.
    const Case cases[] = {
        { 1.0f, '=', command, true, 1.25f },         { 1.25f, '+', command, true, 1.5f },
        { 1.5f, '=', command, true, 1.5f },          { 1.0f, '=', command | shift, true, 1.25f },
        { 0.75f, '=', command | alt, true, 1.0f },   { 1.5f, '-', command, true, 1.25f },
        { 1.25f, '_', command, true, 1.0f },         { 1.0f, '-', command, true, 0.75f },
        { 0.75f, '-', command, true, 0.75f },        { 1.5f, '0', command, true, 1.0f },
        { 1.0f, '0', command, true, 1.0f },          { 1.0f, '=', 0, false, 1.0f },
        { 1.0f, '=', shift, false, 1.0f },           { 1.0f, '-', alt, false, 1.0f },
        { 1.0f, 'S', command, false, 1.0f },         { 1.0f, '1', command, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String::charToString (static_cast<juce::juce_wchar> (c.key))
                      + " with modifiers " + juce::String (c.modifiers));
        e.setDisplayScale (c.from);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.key, c.modifiers, 0)), c.consumed);
        EXPECT_EQ (e.getDisplayScale(), c.to);
        // Whatever the key does, the window keeps the size of the resulting scale.
        EXPECT_EQ (e.getLocalBounds(), windowBoundsForScale (c.to));
    }
}

TEST_F (EditorWindow, ShortcutsReachTheEditorPastAFocusedControl)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditor();
    showOnDesktop (e);
    auto* peer = e.getPeer();

    // A knob of the page has the keyboard; it has no use for ctrl + '='.
    auto& knob = e.getCanvas()->osc1Card->getKnob (vestrel::ui::widgets::OscCard::levelColumn);
    knob.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return knob.hasKeyboardFocus (true); }));

    // The key goes to the focused knob first; the knob does not use it, so it passes up to the
    // editor.
    peer->handleKeyPress (juce::KeyPress ('=', command, 0));
    EXPECT_EQ (e.getDisplayScale(), 1.25f);
    peer->handleKeyPress (juce::KeyPress ('0', command, 0));
    EXPECT_EQ (e.getDisplayScale(), 1.0f);
}

//==============================================================================
TEST_F (EditorFixture, TheTimerFeedsTheFooter)
{
    auto& e = openEditor();
    EXPECT_FALSE (e.isTimerRunning()) << "off screen, nothing to show";
    ASSERT_TRUE (putOnScreen (e));
    ASSERT_TRUE (dispatchUntil ([&] { return e.isTimerRunning(); }, 2000));
    // The footer is refreshed every 50 ms.
    EXPECT_EQ (e.getTimerInterval(), 50);

    // A host that plays at 44.1 kHz, with some load on the processor.
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // One note-on at sample 0 of the first block leaves exactly one voice. Clearing the buffer
    // afterwards stops the note being repeated in later blocks.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    for (int i = 0; i < 20; ++i)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    // The load must be above zero, so that the equality checked below cannot pass merely because
    // both values are zero.
    ASSERT_GT (processor.getCpuLoadPercent(), 0.0f);
    // Called directly, so this check does not wait for the timer.
    e.timerCallback();
    EXPECT_EQ (e.getFooter().getSampleRate(), 44100.0);
    EXPECT_EQ (e.getFooter().getVoiceCount(), 1);
    EXPECT_EQ (e.getFooter().getCpuLoad(), processor.getCpuLoadPercent());

    // And by itself, at its own pace.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    EXPECT_TRUE (dispatchUntil ([&] { return e.getFooter().getSampleRate() == 96000.0; }, 2000));
}

TEST_F (EditorFixture, TheTitleShowsTheDirtyMarkerOnTheNextTick)
{
    auto& e = openEditorOnScreen (0, 0);
    e.selectPresetIndex (3);
    const auto name = processor.getPresetName();
    ASSERT_FALSE (name.isEmpty());
    EXPECT_EQ (title(), name);

    // A change from the host's automation thread.
    std::thread host ([this] { changeFromHost ("filterCutoff", 3000.0f); });
    host.join();
    ASSERT_TRUE (processor.isPresetDirty());

    e.timerCallback();
    EXPECT_EQ (title(), name + " *") << "one tick is enough";

    // The title is rebuilt when the flag flips, not on every tick.
    e.getHeader().presetStrip.setPresetName ("left alone");
    e.timerCallback();
    EXPECT_EQ (title(), "left alone");

    // New preset info clears the dirty flag. The running timer sees the flip and rebuilds the
    // title without the marker.
    processor.setPresetInfo (name, "factory:x.xml");
    ASSERT_TRUE (dispatchUntil ([&] { return title() == name; }, 2000)) << "the running timer sees the save";
}

// Hosts often close a plug-in's window by hiding the window they embedded it in. The
// editor then stops its timers and its displays' and draws nothing, until the window
// shows again: then they all run again.
TEST_F (EditorFixture, AWindowTheHostHidesRunsNoTimerAndDrawsNothingUntilShownAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct HostWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
    } host;

    host.setBounds (100, 100, 1100, 680);
    host.addToDesktop (0);
    host.setVisible (true);

    auto& e = openEditor();
    // The editor is embedded as a child of the host window's native handle, the way a host embeds
    // a plug-in.
    e.addToDesktop (0, host.getPeer()->getNativeHandle());
    e.setVisible (true);

    // However the test ends, the repaint counters go before the count they add to,
    // and the editor leaves the host's window before that window goes.
    int repaints = 0;
    const juce::ScopeGuard restore { [&]
                                     {
                                         for (auto* lfo : componentsOfType<widgets::LfoPreviewStrip> (e))
                                             lfo->setCachedComponentImage (nullptr);

                                         e.removeFromDesktop();
                                     } };

    // The editor's own timer and every display's that animates or polls.
    std::vector<juce::Timer*> timers { &e };
    const auto add = [&] (auto found) { timers.insert (timers.end(), found.begin(), found.end()); };
    add (componentsOfType<widgets::VoiceScope> (e));
    add (componentsOfType<widgets::LfoPreviewStrip> (e));
    add (componentsOfType<widgets::FilterResponseStrip> (e));
    add (componentsOfType<widgets::AdsrRow> (e));
    // Six timers in all: the editor's own, the scope's, the LFO preview's, the filter strip's and
    // two from the envelope rows.
    ASSERT_EQ (timers.size(), 6u) << "the editor, the scope, the LFO preview, the filter strip, two envelope rows";
    const auto running = [&] (bool all)
    {
        // running(true) holds only when every timer runs, and running(false) only when none does.
        return std::all_of (timers.begin(), timers.end(), [all] (juce::Timer* t) { return t->isTimerRunning() == all; });
    };

    ASSERT_TRUE (dispatchUntil ([&] { return running (true); }, 3000)) << "on screen, they run";
    EXPECT_TRUE (e.isWindowShown());

    // A knob of the header waits for a MIDI learn: its arc pulses.
    auto& learning = *componentsOfType<widgets::KnobWidget> (e.getHeader()).front();
    learning.setLearning (true);
    // Samples the pulse phase, runs the loop for 150 ms and reports whether the phase moved.
    const auto pulsing = [&]
    {
        const auto before = learning.getPulsePhase();
        dispatchUntil ([] { return false; }, 150);
        return learning.getPulsePhase() != before;
    };
    EXPECT_TRUE (pulsing());

    for (auto* lfo : componentsOfType<widgets::LfoPreviewStrip> (e))
        lfo->setCachedComponentImage (new RepaintCounter (repaints));

    host.setVisible (false);
    // The hide is sent to the window system at once, so the editor learns of it.
    sendPendingRequestsToTheXServer();
    ASSERT_TRUE (dispatchUntil ([&] { return running (false); }, 3000)) << "hidden, none runs";
    EXPECT_FALSE (e.isWindowShown());
    EXPECT_TRUE (SharedTick::isResting()) << "nor do the controls' watches";
    // The count restarts once the window is hidden, so only repaints made while it is hidden are
    // counted.
    repaints = 0;
    dispatchUntil ([] { return false; }, 300);
    EXPECT_EQ (repaints, 0) << "the LFO preview stands still";
    EXPECT_FALSE (pulsing()) << "and so does the learn pulse";

    host.setVisible (true);
    sendPendingRequestsToTheXServer();
    ASSERT_TRUE (dispatchUntil ([&] { return running (true); }, 3000)) << "shown again, they run again";
    EXPECT_TRUE (e.isWindowShown());
    EXPECT_FALSE (SharedTick::isResting());
    dispatchUntil ([] { return false; }, 300);
    EXPECT_GT (repaints, 0) << "and the LFO preview moves on";
    EXPECT_TRUE (pulsing()) << "as does the learn pulse";
    learning.setLearning (false);
}

//==============================================================================
TEST (EditorGrain, EveryEditorLaysTheSameFaintTile)
{
    // The tile is 96 × 96 and has an alpha channel.
    const auto tile = grain::makeTileImage();
    ASSERT_EQ (tile.getBounds(), juce::Rectangle<int> (96, 96));
    EXPECT_TRUE (tile.hasAlphaChannel());

    // Grey 0..6 then alpha 0..9 per pixel, row by row, from one fixed seed.
    juce::Random random (12760416);
    const juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::readOnly);
    int specks = 0;

    for (int y = 0; y < 96; ++y)
    {
        for (int x = 0; x < 96; ++x)
        {
            // Grey is drawn before alpha for each pixel, row by row, so both the order of the
            // calls and the seed must match the tile's own.
            const auto grey = random.nextInt (7);
            const auto alpha = random.nextInt (10);
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            ASSERT_EQ (p->getRed(), grey) << x << ", " << y;
            ASSERT_EQ (p->getGreen(), grey);
            ASSERT_EQ (p->getBlue(), grey);
            ASSERT_EQ (p->getAlpha(), alpha);
            specks += grey > 0 ? 1 : 0;
        }
    }

    // With grey drawn uniformly from 0 to 6, about six pixels in seven have some grey, so more
    // than half is a loose bound.
    EXPECT_GT (specks, 96 * 96 / 2);
}

TEST_F (EditorFixture, TwoEditorsShowTheSameGrain)
{
    VestrelAudioProcessor otherProcessor;
    auto& first = openEditor();
    Editor second (otherProcessor);

    // The grain alone, over the same backdrop, at two different scales: it is laid in
    // window pixels, so it repeats every 96 pixels whatever the scale.
    second.setDisplayScale (1.5f);
    const auto grainOf = [] (Editor& e)
    {
        auto image = blankImage (300, 300);
        juce::Graphics g (image);
        g.fillAll (theme::background);
        // paintOverChildren lays only the grain, so the image holds the background and the grain
        // alone.
        e.paintOverChildren (g);
        return image;
    };

    const auto a = grainOf (first);
    const auto b = grainOf (second);
    EXPECT_TRUE (sameImage (a, b));

    int differing = 0;

    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            // The tile repeats every 96 px in both directions; (x + 96, y + 192) lands on the same
            // place in the tile.
            EXPECT_EQ (a.getPixelAt (x, y), a.getPixelAt (x + 96, y + 192));
            differing += a.getPixelAt (x, y) != theme::background ? 1 : 0;
        }

    EXPECT_GT (differing, 96 * 96 / 2) << "the grain shows";
    // Even the strongest grain pixel stays within 7 of the background.
    EXPECT_LE (channelDistance (strongestInk (a, a.getBounds(), theme::background), theme::background), 7)
        << "and stays faint";
}

// A repaint of any part of the window lays exactly the pixels a tiled fill of the
// whole editor would lay there, over whatever lies beneath, also where the editor's
// pixels are not the window's (a host's scale).
TEST_F (EditorFixture, TheGrainOverAnyRepaintedAreaIsTheTiledFillPixelForPixel)
{
    auto& e = openEditor();
    const auto tile = grain::makeTileImage();

    // A busy backdrop, so that every blended channel shows.
    auto backdrop = blankImage (1100, 680);
    {
        juce::Random random (7);
        for (int y = 0; y < backdrop.getHeight(); ++y)
            for (int x = 0; x < backdrop.getWidth(); ++x)
                backdrop.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xFF000000u));
    }

    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
    };

    // The areas include ones that start in the middle of a tile, a 2 × 2 area straddling the
    // corner shared by four tiles, and one drawn under a 1.5 transform, where the clip is given in
    // logical pixels.
    const Case cases[] = {
        { { 0, 0, 1100, 680 }, 1.0f },   // the whole window
        { { 296, 72, 568, 256 }, 1.0f }, // the scope
        { { 37, 101, 333, 257 }, 1.0f }, // no tile edge where a tile starts
        { { 95, 95, 2, 2 }, 1.0f },      // four tiles' corners
        { { 500, 640, 600, 40 }, 1.0f }, // the footer's figures
        { { 13, 29, 711, 403 }, 1.5f },  // a host's scale
    };

    for (const auto& c : cases)
    {
        const auto paintWith = [&] (auto&& lay)
        {
            auto image = backdrop.createCopy();
            juce::Graphics g (image);
            // The transform is added first, so the clip that follows is in the editor's own
            // coordinates.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.reduceClipRegion (c.area);
            // Cutting a 10 × 10 hole from the middle turns the clip into several rectangles, like
            // a repaint of more than one area.
            g.excludeClipRegion (c.area.withSizeKeepingCentre (10, 10)); // a repaint of two areas
            lay (g);
            return image;
        };

        const auto laid = paintWith ([&] (juce::Graphics& g) { e.paintOverChildren (g); });
        const auto tiled = paintWith ([&] (juce::Graphics& g)
                                      {
                                          // The reference is a tiled fill anchored at the editor's
                                          // origin and covering all of its bounds.
                                          g.setTiledImageFill (tile, 0, 0, 1.0f);
                                          g.fillRect (e.getLocalBounds());
                                      });

        EXPECT_TRUE (sameImage (laid, tiled)) << c.area.toString() << " at " << c.scale;
    }
}

// The scope paints every one of its pixels, the page's colour in its rounded
// corners, so that nothing behind it is painted again with each of its frames: the
// window looks the same as with the page painted beneath it, at every display scale.
TEST_F (EditorFixture, TheScopeCoversWhatItHidesPixelForPixel)
{
    auto& e = openEditor();
    auto& scope = e.getCanvas()->filterPanel->scope;
    // The scope must report itself opaque; otherwise the page behind it is repainted with each of
    // its frames.
    ASSERT_TRUE (scope.isOpaque());

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        // The area is widened by 4 px so that it includes what lies around the scope's rounded
        // corners.
        const auto area = e.getLocalArea (&scope, scope.getLocalBounds()).expanded (4);
        const auto paint = [&] (bool opaque)
        {
            scope.setOpaque (opaque);
            // The image is sized in window pixels at the scale being checked.
            auto image = blankImage (juce::roundToInt ((float) area.getWidth() * scale), juce::roundToInt ((float) area.getHeight() * scale));
            juce::Graphics g (image);
            // The area's corner is moved to the origin, then the whole is scaled.
            g.addTransform (juce::AffineTransform::translation (-area.toFloat().getPosition()).scaled (scale));
            e.paintEntireComponent (g, true);
            return image;
        };

        // Drawn non-opaque, the page is painted beneath the scope. Drawn opaque, the page is
        // skipped there, so the two images match only if the scope paints every pixel itself.
        const auto drawnOver = paint (false);
        EXPECT_TRUE (sameImage (paint (true), drawnOver));
    }

    // The scope is left opaque, as it was found.
    scope.setOpaque (true);
}

// A window's repaint hands the editor a context over the window's backing image: the
// grain is written straight into the image, exactly what the tiles drawn through
// the framework leave there, over opaque and clear pixels, for any repainted area
// and wherever that area starts in the image.
TEST_F (EditorFixture, TheGrainWrittenIntoTheWindowIsTheTilesPixelForPixel)
{
    auto& e = openEditor();
    // The editor has no parent, so it is the top-level component whose window the grain is written
    // into.
    ASSERT_EQ (e.getParentComponent(), nullptr);

    struct Case
    {
        std::vector<juce::Rectangle<int>> areas; // in the editor's pixels
    };

    const Case cases[] = {
        { { { 0, 0, 1100, 680 } } },                         // the whole window
        { { { 296, 72, 568, 256 }, { 900, 300, 180, 28 } } }, // the scope and the LFO preview
        { { { 95, 95, 2, 2 } } },                            // four tiles' corners
        { { { 37, 101, 333, 257 }, { 500, 640, 600, 40 } } }, // no tile edge where either starts
    };

    for (const auto& c : cases)
    {
        juce::RectangleList<int> region;
        for (const auto& area : c.areas)
            region.add (area);

        // The backing image as large as the repainted area, as the window makes it.
        const auto total = region.getBounds();
        // Like the window's backing image, the image covers only the bounding box of the repainted
        // areas.
        auto backdrop = blankImage (total.getWidth(), total.getHeight());
        {
            juce::Random random (7);
            for (int y = 0; y < backdrop.getHeight(); ++y)
                for (int x = 0; x < backdrop.getWidth(); ++x)
                    if (y % 50 > 5) // bands left clear
                        backdrop.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xFF000000u));
        }

        auto inImage = region;
        // The repaint region is moved into image coordinates, where (0, 0) is the corner of its
        // bounding box.
        inImage.offsetAll (-total.getX(), -total.getY());

        auto written = backdrop.createCopy();
        {
            // A context from the editor's look-and-feel, with the image's origin at minus the
            // region's corner. Here layGrainIntoWindow writes the grain straight into the image
            // and reports true.
            auto context = e.getLookAndFeel().createGraphicsContext (written, -total.getPosition(), inImage);
            juce::Graphics g (*context);
            EXPECT_TRUE (e.layGrainIntoWindow (g)) << total.toString();
        }

        auto drawn = backdrop.createCopy();
        {
            // A plain software renderer, where layGrainIntoWindow reports false. The grain is then
            // drawn as tiles through paintOverChildren, which is the reference.
            juce::LowLevelGraphicsSoftwareRenderer context (drawn, -total.getPosition(), inImage);
            juce::Graphics g (context);
            EXPECT_FALSE (e.layGrainIntoWindow (g));
            e.paintOverChildren (g);
        }

        EXPECT_TRUE (sameImage (written, drawn)) << total.toString();
        // Grain was laid, so the result differs from the untouched backdrop.
        EXPECT_FALSE (sameImage (written, backdrop)) << "the grain shows";
    }
}

//==============================================================================
TEST_F (EditorFixture, EachEditorsKnobsRevealTheirOwnEditorsMatrix)
{
    using vestrel::ui::widgets::OscCard;
    VestrelAudioProcessor otherProcessor;
    auto& first = openEditor();
    auto second = std::make_unique<Editor> (otherProcessor);

    // Fires the reveal callback of the DCW knob on the given editor's second oscillator card.
    const auto revealFrom = [] (Editor& e) { e.getCanvas()->osc2Card->getKnob (OscCard::dcwColumn).onRevealInMatrix(); };
    // -1 stands for the second editor once it has been closed.
    const auto states = [&] { return std::pair { first.getOverlayState(), second != nullptr ? second->getOverlayState() : -1 }; };

    // The first editor's knob opens the first editor's matrix, though the second
    // editor opened after it.
    revealFrom (first);
    EXPECT_EQ (states(), (std::pair { (int) Editor::matrixOverlay, (int) Editor::synthPage }));

    first.showOverlay (Editor::synthPage);
    revealFrom (*second);
    EXPECT_EQ (states(), (std::pair { (int) Editor::synthPage, (int) Editor::matrixOverlay }));

    // Either one closing leaves the other's knobs working.
    second.reset();
    revealFrom (first);
    EXPECT_EQ (first.getOverlayState(), Editor::matrixOverlay);

    first.showOverlay (Editor::synthPage);
    // A new second editor opens before the fixture's editor is closed, so the second's knobs must
    // still reach its own matrix after the first has gone.
    second = std::make_unique<Editor> (otherProcessor);
    editor.reset();
    revealFrom (*second);
    EXPECT_EQ (second->getOverlayState(), Editor::matrixOverlay);
}

//==============================================================================
TEST_F (EditorFixture, TheConstructorWiresEveryChild)
{
    auto& e = openEditor();
    auto& strip = e.getHeader().presetStrip;
    const auto& entries = e.getCatalogue().allEntries();
    // The factory bank has 64 entries.
    ASSERT_EQ (entries.size(), 64u);

    std::vector<juce::File> revealed;
    // Folder reveals and file-chooser requests are captured here instead of going to the desktop.
    const ScopedFolderRevealOverride reveal ([&] (const juce::File& f) { revealed.push_back (f); });
    std::vector<PresetFileRequest> requests;
    std::function<void (const juce::File&)> pendingChoice;
    const ScopedPresetFileChooserOverride chooser ([&] (const PresetFileRequest& r, std::function<void (const juce::File&)> onChosen)
                                                   {
                                                       requests.push_back (r);
                                                       pendingChoice = std::move (onChosen);
                                                   });

    // Overlays.
    e.getCanvas()->onOpenMatrix();
    EXPECT_EQ (e.getOverlayState(), Editor::matrixOverlay);
    e.getMatrixSlideOut().onClose();
    EXPECT_EQ (e.getOverlayState(), Editor::synthPage);
    e.getHeader().onOpenSettings();
    EXPECT_EQ (e.getOverlayState(), Editor::settingsOverlay);
    e.getSettingsPanel().onClose();
    EXPECT_EQ (e.getOverlayState(), Editor::synthPage);
    e.getHeader().onBrowse();
    EXPECT_EQ (e.getOverlayState(), Editor::browserOverlay);
    e.getBrowser()->onClose();
    EXPECT_EQ (e.getOverlayState(), Editor::synthPage);
    ASSERT_TRUE (revealInMatrix (e.getHeader().presetStrip, 17));
    EXPECT_EQ (e.getOverlayState(), Editor::matrixOverlay);

    // Scale and folder from the settings panel.
    e.getSettingsPanel().onScaleChosen (0.75f);
    EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (825, 510));
    e.getSettingsPanel().onRevealUserFolder();
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed.back(), userFolder());
    EXPECT_TRUE (userFolder().isDirectory()) << "created before it is shown";

    // Stepping through the bank.
    e.getHeader().onNextPreset();
    EXPECT_EQ (e.getCurrentPresetIndex(), 2);
    EXPECT_EQ (processor.getPresetSource(), "factory:" + entries[1]->xmlFile);
    e.getHeader().onPreviousPreset();
    EXPECT_EQ (e.getCurrentPresetIndex(), 1);
    EXPECT_EQ (processor.getPresetSource(), "factory:" + entries[0]->xmlFile);

    // A browser load names the preset and moves the position.
    e.getBrowser()->onPresetChosen (entries[40]->xmlFile);
    EXPECT_EQ (e.getCurrentPresetIndex(), 41);
    EXPECT_EQ (processor.getPresetName(), entries[40]->displayName);
    EXPECT_EQ (processor.getPresetSource(), "factory:" + entries[40]->xmlFile);
    EXPECT_EQ (title(), entries[40]->displayName);

    // Rename keeps the dirty flag as it was.
    changeFromHost ("outputGain", -3.0f);
    ASSERT_TRUE (processor.isPresetDirty());
    strip.onRename ("Night Drive");
    EXPECT_EQ (processor.getPresetName(), "Night Drive");
    EXPECT_TRUE (processor.isPresetDirty());
    EXPECT_EQ (title(), "Night Drive *");

    // The strip's menu: save, save as, load, reveal.
    strip.handleMenuResult (1);
    EXPECT_TRUE (userFolder().getChildFile ("Night Drive.xml").existsAsFile());
    EXPECT_EQ (title(), "Night Drive");

    if (hasDisplay())
    {
        // Menu result 2 asks for a name in an alert window, so it is checked only with a display.
        strip.handleMenuResult (2);
        auto* dialog = openAlertWindow();
        ASSERT_NE (dialog, nullptr) << "save as asks for a name";
        dialog->exitModalState (0);
        EXPECT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    }

    // Menu result 3 makes exactly one file-chooser request, which is then answered with an empty
    // File.
    strip.handleMenuResult (3);
    ASSERT_EQ (requests.size(), 1u);
    pendingChoice (juce::File());

    // Menu result 4 reveals the user folder a second time.
    strip.handleMenuResult (4);
    EXPECT_EQ (revealed.size(), 2u);
    EXPECT_EQ (revealed.back(), userFolder());
}

//==============================================================================
TEST_F (EditorWindow, MenusAndDialogsDrawInTheEditorsLook)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The default look before any editor opens, kept so the test can check that it is restored at
    // the end.
    auto* const before = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto& e = openEditor();
    showOnDesktop (e);
    auto& chip = e.getCanvas()->envelopeSources->dcw1EnvChip;

    chip.showAssignMenu();
    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &e.getLookAndFeel());
    ASSERT_TRUE (dispatchUntil ([&] { return menu->isShowing(); }));
    saveSnapshot (picture (*menu), "editor-source-chip-menu");

    // Drawn with the editor's typeface, not JUCE's default sans.
    EXPECT_EQ (menu->getLookAndFeel().getPopupMenuFont().getTypefaceName(),
               e.getLookAndFeel().getPopupMenuFont().getTypefaceName());
    // The editor's typeface differs from LookAndFeel_V4's, so the equality above cannot hold
    // merely because both use the default.
    EXPECT_NE (juce::LookAndFeel_V4().getPopupMenuFont().getTypefaceName(),
               e.getLookAndFeel().getPopupMenuFont().getTypefaceName());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([] { return openMenuWindow() == nullptr; }));

    // The save dialog too.
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), &e.getLookAndFeel());
    saveSnapshot (picture (*dialog), "editor-save-dialog");
    dialog->exitModalState (0);
    ASSERT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));

    // Two editors: the one opened last lends its look; closing it hands back to the
    // first, and closing that one restores what was there before.
    VestrelAudioProcessor otherProcessor;
    auto second = std::make_unique<Editor> (otherProcessor);
    // The editor opened last becomes the default look.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getLookAndFeel());
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &e.getLookAndFeel());

    chip.showAssignMenu();
    menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &e.getLookAndFeel());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([] { return openMenuWindow() == nullptr; }));

    // Closed in the order they were opened, too.
    second = std::make_unique<Editor> (otherProcessor);
    // Closing the older editor first leaves the second as the default look, and closing the second
    // puts back the look from before.
    editor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getLookAndFeel());
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}
