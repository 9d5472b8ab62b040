#include <gtest/gtest.h>

#include "e2e/HostedEditorSupport.h"
#include "support/HostilePictures.h"
#include "support/OddFiles.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

// The most memory this process has held at once so far, in bytes.
juce::int64 peakResidentBytes()
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith ("VmHWM:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

    return 0;
}

struct ScopedWorkingDirectory
{
    explicit ScopedWorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};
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

        // The strip between the header and the page is the page's colour under the
        // grain: the 96-pixel tile (grey 0..6 then alpha 0..9 per pixel from its fixed
        // seed) laid from the editor's corner, each channel the framework's blend of
        // the speck over the colour. Pixel for pixel, so a grain shifted or blended
        // otherwise in the host's window shows.
        juce::Random random (12760416);
        std::vector<std::pair<int, int>> specks; // grey, alpha
        for (int i = 0; i < 96 * 96; ++i)
        {
            const auto grey = random.nextInt (7);
            specks.emplace_back (grey, random.nextInt (10));
        }

        const auto blend = [] (int channel, std::pair<int, int> speck)
        { return std::min (255, speck.first + ((channel * (256 - speck.second)) >> 8)); };
        int wrong = 0;

        for (int y = 65; y < 71; ++y)
        {
            for (int x = 0; x < 1100; ++x)
            {
                const auto speck = specks[static_cast<size_t> ((y % 96) * 96 + x % 96)];
                const auto expected = juce::Colour ((juce::uint8) blend (pageBackground.getRed(), speck),
                                                    (juce::uint8) blend (pageBackground.getGreen(), speck),
                                                    (juce::uint8) blend (pageBackground.getBlue(), speck));
                wrong += shot.getPixelAt (x, y).withAlpha ((juce::uint8) 255) != expected ? 1 : 0;
            }
        }

        EXPECT_EQ (wrong, 0) << "of 6600 pixels of the strip under the header";

        view.reset();
    }
}

// The browser looks for preview pictures below the host's working folder while the
// editor is built, and whatever it finds there was put there by someone else. Each of
// these crashed the host (the malformed ones at every opening, so the editor could
// never be opened again), kept the window from ever opening, or took over a gigabyte
// or ten seconds; now the editor opens and shows no preview.
TEST (HostedEditor, OpensWhateverLiesWhereItLooksForPreviewPictures)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    const ScopedHome home;
    const auto workingFolder = home.folder.getChildFile ("project");
    const auto previews = workingFolder.getChildFile ("presets/previews");
    const auto picture = workingFolder.getChildFile ("picture.png");
    ASSERT_TRUE (previews.createDirectory());

    // Every preview name the bank gives leads to the picture, so whichever entry the
    // browser shows first, it finds it.
    const auto manifest = juce::parseXML (juce::File (VESTREL_MANIFEST_FILE));
    ASSERT_NE (manifest, nullptr);
    int names = 0;

    for (const auto* category : manifest->getChildWithTagNameIterator ("category"))
        for (const auto* preset : category->getChildWithTagNameIterator ("preset"))
            if (const auto* preview = preset->getChildByName ("preview"))
                names += vestrel::testing::makeLink (previews.getChildFile (preview->getStringAttribute ("src")),
                                                     picture.getFullPathName()) ? 1 : 0;

    ASSERT_EQ (names, 64);
    const ScopedWorkingDirectory inProject (workingFolder);

    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    ASSERT_TRUE (loaded) << loaded.error.toStdString();

    const auto png = [&picture] (const juce::MemoryBlock& bytes)
    { return [&picture, bytes] { return picture.replaceWithData (bytes.getData(), bytes.getSize()); }; };

    std::vector<std::pair<juce::String, std::function<bool()>>> cases = {
        { "a small PNG whose header claims 1000000 x 1000000", png (vestrel::testing::blackPngDeclaring (1000000, 1000000, 3)) },
        { "a FIFO", [&picture] { return vestrel::testing::makeFifo (picture); } },
        { "a valid 20000 x 20000 PNG under 50 KB", png (vestrel::testing::blackPngDeclaring (20000, 20000)) },
        { "a 16 x 16 PNG whose pixel data inflates to gigabytes", png (vestrel::testing::decompressionBomb (8'000'000)) },
    };

    for (auto& malformed : vestrel::testing::malformedPictures())
        cases.push_back ({ juce::String ("a 16 x 16 PNG with ") + malformed.description, png (malformed.bytes) });

    const auto peakBefore = peakResidentBytes();

    for (const auto& [description, make] : cases)
    {
        SCOPED_TRACE (description);
        picture.deleteFile();
        ASSERT_TRUE (make());

        const vestrel::testing::Watchdog watchdog (description.toRawUTF8(), std::chrono::seconds (60));
        std::unique_ptr<juce::AudioProcessorEditor> view (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);

        {
            HostWindow window (*view);
            EXPECT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (window)); }));
            view.reset();
        }
    }

    // An editor takes some tens of megabytes; a decoded 20000 x 20000 picture took 1.6 GB.
    EXPECT_LT (peakResidentBytes() - peakBefore, static_cast<juce::int64> (256) << 20)
        << "peak before " << (peakBefore >> 20) << " MB, after " << (peakResidentBytes() >> 20) << " MB";
}
