#include <gtest/gtest.h>

#include "e2e/HostedEditorSupport.h"

#include <memory>

using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;
} // namespace

TEST (HostedEditor, OpensAtItsDefaultSizeAndShowsThePluginsOwnPage)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    const ScopedHome home;
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    ASSERT_TRUE (loaded) << loaded.error.toStdString();
    ASSERT_TRUE (loaded.instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> view (loaded.instance->createEditorIfNeeded());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getWidth(), 1100);
    EXPECT_EQ (view->getHeight(), 680);

    juce::Image shot;
    {
        HostWindow window (*view);

        // The plug-in draws through its own message loop, which the host's run loop drives.
        const auto shown = dispatchUntil ([&] { return looksLikeTheEditor (shot = grabScreen (window)); });
        saveSnapshot (shot, "hosted-editor");
        ASSERT_TRUE (shown) << "page " << rgbDistance (shot.getPixelAt (600, 68), pageBackground) << ", hairline "
                            << rgbDistance (shot.getPixelAt (4, 63), headerHairline);

        EXPECT_EQ (view->getWidth(), 1100) << "still its default size once embedded";
        EXPECT_EQ (view->getHeight(), 680);

        // Not the framework's generic parameter list: the left margin beside the
        // oscillator card and the strip above the page are the page's own near-black,
        // the preset strip's BROWSE button is outlined in lime.
        EXPECT_LE (rgbDistance (shot.getPixelAt (4, 300), pageBackground), grainTolerance);
        EXPECT_LE (rgbDistance (shot.getPixelAt (1000, 68), pageBackground), grainTolerance);

        int limePixels = 0;
        for (int y = 10; y < 54; ++y)
        {
            for (int x = 380; x < 520; ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                limePixels += c.getGreen() > 180 && c.getRed() > 150 && c.getBlue() < 150 ? 1 : 0;
            }
        }

        EXPECT_GT (limePixels, 100) << "the BROWSE button's outline";

        view.reset();
    }
}
