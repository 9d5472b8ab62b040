#include <gtest/gtest.h>

#include "host/VestrelHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

// The plug-in's editor as a host shows it: created through the VST3 view, embedded
// in a real window on the (virtual) display, and read back from the screen.
namespace
{
constexpr double sampleRate = 48000.0;

// The editor's page background and the hairline under its header (ARGB).
const juce::Colour pageBackground { 0xFF090A0B };
const juce::Colour headerHairline { 0xFF4D5A63 };
// The grain laid over the whole editor moves a channel by a few units.
constexpr int grainTolerance = 8;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// The plug-in reads and writes its settings and user presets under the home folder:
// for this test, that is a folder of its own.
struct ScopedHome
{
    ScopedHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-e2e-home-" + juce::Uuid().toString());
};

// A plain top-level window holding the host's view of the plug-in's editor.
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& view)
    {
        setOpaque (true);
        setBounds (50, 50, view.getWidth(), view.getHeight());
        addAndMakeVisible (view);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { removeAllChildren(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
};

// What the X server shows in the window's area, embedded plug-in window included.
juce::Image grabScreen (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    const auto handle = reinterpret_cast<::Window> (peer->getNativeHandle());
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, handle, root, 0, 0, &x, &y, &child);

    juce::Image image;

    if (auto* shot = XGetImage (display, root, x, y, static_cast<unsigned> (window.getWidth()),
                                static_cast<unsigned> (window.getHeight()), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, window.getWidth(), window.getHeight(), false, juce::SoftwareImageType());

        for (int py = 0; py < image.getHeight(); ++py)
        {
            for (int px = 0; px < image.getWidth(); ++px)
            {
                const auto pixel = XGetPixel (shot, px, py);
                image.setPixelAt (px, py, juce::Colour (static_cast<juce::uint8> ((pixel & shot->red_mask) >> 16),
                                                        static_cast<juce::uint8> ((pixel & shot->green_mask) >> 8),
                                                        static_cast<juce::uint8> (pixel & shot->blue_mask)));
            }
        }

        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return image;
}

void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("ui-snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

template <typename Condition>
bool dispatchUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

bool looksLikeTheEditor (const juce::Image& image)
{
    return image.isValid() && channelDistance (image.getPixelAt (600, 68), pageBackground) <= grainTolerance
           && channelDistance (image.getPixelAt (4, 63), headerHairline) <= grainTolerance;
}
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
        ASSERT_TRUE (shown) << "page " << channelDistance (shot.getPixelAt (600, 68), pageBackground) << ", hairline "
                            << channelDistance (shot.getPixelAt (4, 63), headerHairline);

        EXPECT_EQ (view->getWidth(), 1100) << "still its default size once embedded";
        EXPECT_EQ (view->getHeight(), 680);

        // Not the framework's generic parameter list: the left margin beside the
        // oscillator card and the strip above the page are the page's own near-black,
        // the preset strip's BROWSE button is outlined in lime.
        EXPECT_LE (channelDistance (shot.getPixelAt (4, 300), pageBackground), grainTolerance);
        EXPECT_LE (channelDistance (shot.getPixelAt (1000, 68), pageBackground), grainTolerance);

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
