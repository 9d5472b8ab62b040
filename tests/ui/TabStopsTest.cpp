#include <gtest/gtest.h>

#include "ui/DisplayScale.h"
#include "ui/EditorTestSupport.h"
#include "ui/Theme.h"

#include <vector>

// The controls Tab reaches: each shows its focus at every display scale (pictures of
// each stop in build/tests/ui-snapshots/focus-rings-*.png, and a count of the ring's
// pixels in each), and each is there to be seen, whatever view lies over the page.
using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
// A pixel shows the focus where the focus turned it lime, from anything at least this
// far from it: at scales other than 100 % the ring's edges blend with what is under
// them, and an outline that was lime already (BROWSE's) shows nothing new.
constexpr int ringChange = 96;
// The smallest ring at 100 % (round a 28 px chip) turns about a hundred pixels; fewer
// than this many per unit of scale is no ring anyone would notice.
constexpr float visibleRingPixelsPerScale = 60.0f;
// More stops than the page has controls: Tab never came back round.
constexpr int mostStops = 120;

bool isLime (juce::Colour c) { return c.getGreen() > c.getRed() && c.getGreen() >= 2 * c.getBlue(); }

int ringPixels (const juce::Image& focused, const juce::Image& atRest)
{
    int count = 0;

    for (int y = 0; y < focused.getHeight(); ++y)
        for (int x = 0; x < focused.getWidth(); ++x)
            if (const auto now = focused.getPixelAt (x, y);
                isLime (now) && channelDistance (now, atRest.getPixelAt (x, y)) >= ringChange)
                ++count;

    return count;
}

// The pictures side by side in rows, on the page's background.
juce::Image contactSheet (const std::vector<juce::Image>& pictures, int rowWidth)
{
    constexpr int gap = 6;
    int x = gap, y = gap, rowHeight = 0, width = 0;
    std::vector<juce::Point<int>> places;

    for (const auto& p : pictures)
    {
        if (x > gap && x + p.getWidth() > rowWidth)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }

        places.push_back ({ x, y });
        x += p.getWidth() + gap;
        width = juce::jmax (width, x);
        rowHeight = juce::jmax (rowHeight, p.getHeight());
    }

    juce::Image sheet (juce::Image::RGB, juce::jmax (width, 1), y + rowHeight + gap, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::dimgrey);

    for (size_t i = 0; i < pictures.size(); ++i)
        g.drawImageAt (pictures[i], places[i].x, places[i].y);

    return sheet;
}
} // namespace

TEST_F (EditorFixture, EveryTabStopShowsItsFocusAtEveryScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditorOnScreen (40, 40);
    auto& page = e.getContent();

    for (const auto scale : displayScaleSteps)
    {
        SCOPED_TRACE (scale);
        e.setDisplayScale (scale);
        page.grabKeyboardFocus();
        ASSERT_TRUE (dispatchUntil ([&] { return page.hasKeyboardFocus (false); }));

        std::vector<juce::Image> pictures;
        juce::Component* first = nullptr;
        int stops = 0;

        for (; stops < mostStops; ++stops)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr);
            focused->moveKeyboardFocusToSibling (true);
            auto* stop = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (stop, nullptr);

            if (stop == first)
                break;

            if (first == nullptr)
                first = stop;

            // The stop with a margin round it, as the editor shows it with and without the focus.
            const auto area = e.getLocalArea (stop, stop->getLocalBounds()).expanded (6).getIntersection (e.getLocalBounds());
            const auto focusedPicture = e.createComponentSnapshot (area);
            page.grabKeyboardFocus();
            const auto atRest = e.createComponentSnapshot (area);
            stop->grabKeyboardFocus();

            const auto name = stop->getTitle().isNotEmpty() ? stop->getTitle() : stop->getName();
            EXPECT_GE (ringPixels (focusedPicture, atRest), juce::roundToInt (visibleRingPixelsPerScale * scale))
                << "stop " << stops << " (" << name << " at " << area.toString() << ") shows no focus anyone would notice";
            pictures.push_back (focusedPicture);
        }

        EXPECT_LT (stops, mostStops) << "Tab never came back to the first control";
        saveSnapshot (contactSheet (pictures, juce::roundToInt (1100.0f * scale)),
                      "focus-rings-" + juce::String (juce::roundToInt (scale * 100.0f)));
    }
}

TEST_F (EditorFixture, OverEveryViewTabReachesOnlyControlsThatCanBeSeen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& e = openEditorOnScreen (40, 40);

    for (const auto state : { Editor::synthPage, Editor::browserOverlay, Editor::settingsOverlay, Editor::matrixOverlay })
    {
        SCOPED_TRACE (state);
        e.showOverlay (state);
        e.getContent().grabKeyboardFocus();
        ASSERT_TRUE (dispatchUntil ([&] { return e.getContent().hasKeyboardFocus (false); }));

        juce::Component* first = nullptr;
        int stops = 0;

        for (; stops < mostStops; ++stops)
        {
            juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
            auto* stop = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (stop, nullptr);

            if (stop == first)
                break;

            if (first == nullptr)
                first = stop;

            // What the mouse reaches at the stop's middle is the stop (or a part of it):
            // nothing lies over it.
            const auto middle = e.getLocalPoint (stop, stop->getLocalBounds().getCentre());
            auto* there = e.getComponentAt (middle);
            const auto name = stop->getTitle().isNotEmpty() ? stop->getTitle() : stop->getName();
            EXPECT_TRUE (there == stop || stop->isParentOf (there))
                << "stop " << stops << " (" << name << ") lies under " << (there != nullptr ? there->getName() : "nothing");
        }

        EXPECT_LT (stops, mostStops) << "Tab never came back to the first control";
    }
}
