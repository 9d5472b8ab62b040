/*
 * Tests the preset browser's detail panel: what it paints with and without an entry, how it lays
 * out the signature table and the preview picture, and how its load and star buttons behave. The
 * DetailPanelTest fixture sizes a DetailPanel to 280 x 680 and counts its onLoad and
 * onFavouriteToggled callbacks. Each panel test calls setEntry, then compares pixels of the
 * painted image with theme colours through the shared browser test helpers. The preview tests also
 * call findPreviewImage and isSafePreviewName directly over temporary folder trees, to fix which
 * folders the two searches look in and which names are refused. The button tests paint
 * AccentButton and StarButton on their own, and several tests save snapshots for visual review.
 */
#include <gtest/gtest.h>

#include "BrowserPanesSupport.h"
#include "support/HostilePictures.h"
#include "support/OddFiles.h"
#include "ui/LookAndFeel.h"
#include "ui/widgets/DetailPanel.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::testing::browser;
using vestrel::presets::Catalogue;
using vestrel::presets::PresetEntry;
using vestrel::ui::widgets::AccentButton;
using vestrel::ui::widgets::DetailPanel;
using vestrel::ui::widgets::StarButton;
using vestrel::ui::widgets::findPreviewImage;
using vestrel::ui::widgets::largestPreviewPixels;
using vestrel::ui::widgets::largestPreviewSide;

namespace
{
// Category passed to setEntry in most tests; the flagship test expects it after a prefix, the
// plain-entry test on its own.
const juce::String reeseCategory = utf8 ("BASS \xc2\xb7 REESE");
// Where the preview picture or the NO PREVIEW text goes inside the preview box; the picture tests
// work out their centring offsets from its 208 x 64 size.
const juce::Rectangle<int> pictureArea { 36, 214, 208, 64 };

// The panel as the browser holds it, with a folder where tests put preview pictures.
struct DetailPanelTest : public ::testing::Test
{
    // Every coordinate asserted below assumes this 280 x 680 size. The callbacks only count, so a
    // test can tell whether a click reached the panel's owner.
    DetailPanelTest()
    {
        panel.setSize (280, 680);
        panel.onLoad = [this] { ++loads; };
        panel.onFavouriteToggled = [this] { ++favouriteClicks; };
    }

    // Where the panel finds pictures once a test makes the folder the working directory with
    // WorkingDirectoryScope.
    juce::File previews() const { return folder.root.getChildFile ("presets/previews"); }

    // Members are destroyed in reverse order, so the panel goes before the temporary tree it may
    // have read from.
    TemporaryFolder folder;
    DetailPanel panel;
    int loads = 0, favouriteClicks = 0;
};

// One category of entries whose signatures have 1, 2, 3, 6 and 8 pairs, labels in
// lower case and values in mixed case, and entries whose preview names are odd.
Catalogue craftedEntries()
{
    juce::String presets;

    // Each count gives an entry named "pairs N" stored as sN.xml, with labels labelK and values
    // "Value K", so the table tests find them by name and expect LABEL0 first.
    for (int pairs : { 1, 2, 3, 6, 8 })
    {
        juce::String signature;

        for (int k = 0; k < pairs; ++k)
            signature += "<pair label=\"label" + juce::String (k) + "\" value=\"Value " + juce::String (k) + "\"/>";

        presets += preset ("xml=\"s" + juce::String (pairs) + ".xml\" displayName=\"pairs " + juce::String (pairs) + "\"",
                           "<description>short</description><signature>" + signature + "</signature>");
    }

    // Each of these entries is named after its preview name, so tests look them up by it; all four
    // share x.xml.
    for (const auto* src : { "small_preview.png", "folder_preview.png", "broken_preview.png", "../escape.png" })
        presets += preset (juce::String ("xml=\"x.xml\" displayName=\"") + src + "\"",
                           juce::String ("<preview src=\"") + src + "\"/>");

    // The lookup lists the six xml names used above in the form filesLookup takes.
    return Catalogue::fromManifestText (manifest (category ("id=\"c\" name=\"Crafted\"", presets)),
                                         filesLookup ({ "s1_xml", "s2_xml", "s3_xml", "s6_xml", "s8_xml", "x_xml" }));
}

// The signature table of an entry as the pairs' labels and values should read.
::testing::AssertionResult signatureShows (const juce::Image& picture, const PresetEntry& entry,
                                           const std::vector<int>& rowTops, int rowHeight)
{
    // Draws the expected table by hand over the table area and lets areaShows compare it with the
    // painted image. Pair k goes in the left column at x 24 when k is even and the right one at x
    // 140 otherwise, in row k / 2. The label takes the top 11 px and the value the rest of the
    // row: for three pairs with rows at 302 and 332, 30 px high, pair 2 sits at (24, 332) and its
    // value at y 343, 19 px high.
    return areaShows (picture, { 24, 302, 232, 84 }, theme::background,
                      [&] (juce::Graphics& g)
                      {
                          for (size_t k = 0; k < entry.signature.size(); ++k)
                          {
                              const auto x = k % 2 == 0 ? 24 : 140;
                              const auto y = rowTops[k / 2];
                              g.setColour (theme::textDim);
                              g.setFont (makeFont (fontSpecFor (FontRole::label)));
                              g.drawText (entry.signature[k].label.toUpperCase(), x, y, 116, 11, juce::Justification::topLeft, true);
                              g.setColour (theme::textBright);
                              g.setFont (makeFont (fontSpecFor (FontRole::value)));
                              g.drawText (entry.signature[k].value, x, y + 11, 116, rowHeight - 11, juce::Justification::topLeft, true);
                          }
                      });
}

// Lays 280-wide panel snapshots left to right, each 288 px from the last so an 8 px gap parts
// them; for the four passed below the sheet is 4 * 280 + 3 * 8 = 1144 px wide.
juce::Image fourSideBySide (std::initializer_list<juce::Image> images)
{
    auto sheet = blankImage (280 * static_cast<int> (images.size()) + 8 * static_cast<int> (images.size() - 1), 680);
    juce::Graphics g (sheet);
    int x = 0;

    for (const auto& image : images)
    {
        g.drawImageAt (image, x, 0);
        x += 288;
    }

    return sheet;
}
} // namespace

//==============================================================================
TEST_F (DetailPanelTest, WithoutAnEntryOnlyNoSelectionShowsAndBothButtonsAreOff)
{
    // Anywhere in the panel, the painted empty panel must be the background with only the centred
    // label on it.
    const auto empty = paintedAlone (panel);
    EXPECT_TRUE (areaShowsText (empty, panel.getLocalBounds(), theme::background, "NO SELECTION",
                                FontRole::label, theme::textDim, juce::Justification::centred, false));

    // The buttons share a row at y 386: load is 178 wide from x 24, then an 8 px gap, then the
    // square star ending at x 256, 24 px from the right edge.
    EXPECT_EQ (panel.loadButton->getBounds(), juce::Rectangle<int> (24, 386, 178, 46));
    EXPECT_EQ (panel.starButton->getBounds(), juce::Rectangle<int> (210, 386, 46, 46));

    // Nothing to load or star: both show and read as off, the lime face gone.
    const Catalogue catalogue;
    const auto* murk = findEntry (catalogue, "murk line");
    ASSERT_NE (murk, nullptr);

    struct Case
    {
        const PresetEntry* entry;
        bool on;
    };

    // Going from no entry to an entry and back checks that setEntry turns the buttons off again as
    // well as on. setFavourite (true) runs before every setEntry, so the star reads off afterwards
    // only if a null entry clears it.
    for (const auto& c : { Case { nullptr, false }, Case { murk, true }, Case { nullptr, false } })
    {
        SCOPED_TRACE (c.on ? "an entry" : "no entry");
        panel.setFavourite (true);
        panel.setEntry (c.entry, reeseCategory);
        EXPECT_TRUE (panel.loadButton->isVisible() && panel.starButton->isVisible());
        EXPECT_EQ (panel.loadButton->isEnabled(), c.on);
        EXPECT_EQ (panel.starButton->isEnabled(), c.on);
        EXPECT_EQ (panel.starButton->getToggleState(), c.on) << "a star lit for no preset";
        // (34, 409) lies on the load button's face, ten pixels in at mid height; it matches the
        // accent only while the button is enabled.
        const auto face = panel.createComponentSnapshot (panel.getLocalBounds()).getPixelAt (24 + 10, 386 + 23);
        EXPECT_EQ (channelDistance (face, theme::accent) <= blendTolerance, c.on) << hex (face);

        const auto loadsBefore = loads, clicksBefore = favouriteClicks;
        panel.loadButton->triggerClick();
        panel.starButton->triggerClick();
        // JUCE's triggerClick delivers the click through the message queue, so the loop is pumped;
        // the predicate never holds, so dispatchUntil runs to its limit of 50.
        dispatchUntil ([] { return false; }, 50);
        EXPECT_EQ (loads - loadsBefore, c.on ? 1 : 0);
        EXPECT_EQ (favouriteClicks - clicksBefore, c.on ? 1 : 0);
    }

    // A click on the star only reports: whoever keeps favourites sets it.
    panel.setEntry (murk, reeseCategory);
    // The favourite is cleared after the entry is set; the click that follows must leave it off,
    // since only the owner may change it.
    panel.setFavourite (false);
    panel.starButton->triggerClick();
    dispatchUntil ([] { return false; }, 50);
    EXPECT_FALSE (panel.starButton->getToggleState());

    // Unwired buttons do nothing.
    const auto loadsBefore = loads;
    // Clicks must then call nothing; calling an empty std::function would throw
    // std::bad_function_call.
    panel.onLoad = nullptr;
    panel.onFavouriteToggled = nullptr;
    panel.loadButton->triggerClick();
    panel.starButton->triggerClick();
    dispatchUntil ([] { return false; }, 50);
    EXPECT_EQ (loads, loadsBefore);
}

TEST_F (DetailPanelTest, FlagshipShowsItsCategoryLineTextsNoPreviewAndSixPairs)
{
    const Catalogue catalogue;
    const auto* murk = findEntry (catalogue, "murk line");
    ASSERT_NE (murk, nullptr);
    panel.setEntry (murk, reeseCategory);
    // The picture is looked up during setEntry, not while painting, so its absence shows right
    // after the call.
    EXPECT_FALSE (panel.previewImage.isValid());

    const auto image = paintedAlone (panel);

    // For this entry the category line gains a prefix and turns accent-coloured, where a plain
    // entry's line stays theme::text.
    EXPECT_TRUE (areaShowsText (image, { 24, 32, 232, 13 }, theme::background, utf8 ("FLAGSHIP \xc2\xb7 BASS \xc2\xb7 REESE"),
                                FontRole::label, theme::accent, juce::Justification::centredLeft));
    EXPECT_TRUE (areaShowsText (image, { 24, 64, 232, 34 }, theme::background, "murk line", FontRole::display,
                                theme::textBright, juce::Justification::centredLeft));
    // The description is expected as drawFittedText would lay it out in a 232 x 60 box of at most
    // three lines.
    EXPECT_TRUE (areaShows (image, { 24, 114, 232, 60 }, theme::background,
                            [] (juce::Graphics& g)
                            {
                                g.setColour (theme::text);
                                g.setFont (makeFont (fontSpecFor (FontRole::body)));
                                g.drawFittedText (utf8 ("dark slow-beating Reese \xc2\xb7 warm drive, tucked PD sub, wheel opens the top"),
                                                  24, 114, 232, 60, juce::Justification::topLeft, 3);
                            }));

    // The preview box: a well with a hairline frame, its caption and "NO PREVIEW".
    EXPECT_TRUE (pixelIs (image, 30, 250, theme::well));
    // Points on the left, right, top and bottom edges place the frame from x 24 to 255 and y 190
    // to 285; the pixel just above the top edge is still background.
    for (const auto& frame : { juce::Point<int> (24, 240), juce::Point<int> (255, 240), juce::Point<int> (140, 190),
                               juce::Point<int> (140, 285) })
        EXPECT_TRUE (pixelIs (image, frame.x, frame.y, theme::hairline)) << frame.toString();
    EXPECT_TRUE (pixelIs (image, 140, 189, theme::background));
    EXPECT_TRUE (areaShowsText (image, { 36, 198, 200, 12 }, theme::well, "SIGNAL PREVIEW", FontRole::label,
                                theme::textDim, juce::Justification::centredLeft, false));
    EXPECT_TRUE (areaShowsText (image, pictureArea, theme::well, "NO PREVIEW", FontRole::label, theme::textDim,
                                juce::Justification::centred, false));

    // Six pairs in three rows of 20 px: DETUNE +5¢ | CUTOFF 700 hz, DRIVE | SUB, FILTER | MOD.
    ASSERT_EQ (murk->signature.size(), 6u);
    EXPECT_EQ (murk->signature[0].value, utf8 ("+5\xc2\xa2"));
    // Six pairs share the 60 px as three rows of 20 starting at y 302.
    EXPECT_TRUE (signatureShows (image, *murk, { 302, 322, 342 }, 20));
    // Also demands ink where the sixth pair's label sits, the right cell of the third row, so a
    // table that stops at five pairs fails.
    EXPECT_TRUE (anyInk (image, { 140, 342, 116, 11 }, theme::background)); // MOD, the sixth pair

    // Top 360 rows from y 20, children included, at three times scale.
    saveSnapshot (panel.createComponentSnapshot ({ 0, 20, 280, 360 }, true, 3.0f), "browser-detail-flagship-3x");
}

TEST_F (DetailPanelTest, PlainEntryShowsItsCategoryAloneAndNoTable)
{
    const Catalogue catalogue;
    panel.setEntry (findEntry (catalogue, "glass reese"), reeseCategory);
    const auto image = paintedAlone (panel);

    // Without the flagship prefix the line reads as passed and uses theme::text, not the accent.
    EXPECT_TRUE (areaShowsText (image, { 24, 32, 232, 13 }, theme::background, reeseCategory, FontRole::label,
                                theme::text, juce::Justification::centredLeft));
    EXPECT_TRUE (areaShowsText (image, { 24, 64, 232, 34 }, theme::background, "glass reese", FontRole::display,
                                theme::textBright, juce::Justification::centredLeft));
    // The region also covers the button row, so this passes only if paintedAlone's image leaves
    // the enabled buttons out.
    EXPECT_FALSE (anyInk (image, { 0, 287, 280, 393 }, theme::background));

    // The category line is always in capitals; a long one ends in an ellipsis.
    const auto crafted = craftedEntries();
    // Any entry serves here; only the category line is checked.
    panel.setEntry (crafted.allEntries()[0], "a very long category name that cannot fit on one line");
    EXPECT_TRUE (areaShowsText (paintedAlone (panel), { 24, 32, 232, 13 }, theme::background,
                                "A VERY LONG CATEGORY NAME THAT CANNOT FIT ON ONE LINE", FontRole::label, theme::text,
                                juce::Justification::centredLeft));

    // Back to no entry: only "NO SELECTION" again.
    panel.setEntry (nullptr, {});
    EXPECT_TRUE (areaShowsText (paintedAlone (panel), panel.getLocalBounds(), theme::background, "NO SELECTION",
                                FontRole::label, theme::textDim, juce::Justification::centred, false));
}

TEST_F (DetailPanelTest, SignatureRowsShareSixtyPixelsButNeverGoUnderTwenty)
{
    const auto catalogue = craftedEntries();

    struct Case
    {
        int pairs;
        std::vector<int> rowTops;
        int rowHeight;
    };

    // Rows split the 60 px evenly but never go under 20. One or two pairs make one 60 px row,
    // three make two of 30, six make three of 20; eight would make four of 15, so each takes 20
    // and the fourth starts at 362, ending at 382, inside the table area that ends at 386.
    const Case cases[] = {
        { 1, { 302 }, 60 },
        { 2, { 302 }, 60 },
        { 3, { 302, 332 }, 30 },
        { 6, { 302, 322, 342 }, 20 },
        { 8, { 302, 322, 342, 362 }, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pairs);
        const auto* entry = findEntry (catalogue, "pairs " + juce::String (c.pairs));
        ASSERT_NE (entry, nullptr);
        panel.setEntry (entry, "Crafted");
        const auto image = paintedAlone (panel);

        // Labels in capitals, values as stored.
        EXPECT_TRUE (signatureShows (image, *entry, c.rowTops, c.rowHeight));
        // LABEL0 checks that the first label is upper-cased at the top left of the first cell for
        // every count.
        EXPECT_TRUE (areaShowsText (image, { 24, 302, 116, 11 }, theme::background, "LABEL0", FontRole::label,
                                    theme::textDim, juce::Justification::topLeft));

        // An odd last pair sits alone in the left column.
        if (c.pairs % 2 == 1)
        {
            // For three pairs this is the right cell of the second row, from x 140 and y 332, 30
            // px high.
            EXPECT_FALSE (anyInk (image, { 140, c.rowTops.back(), 116, c.rowHeight }, theme::background));
        }

        // Clip from y 290, 100 rows, takes in the whole table.
        saveSnapshot (image.getClippedImage ({ 0, 290, 280, 100 }), "browser-detail-pairs-" + juce::String (c.pairs));
    }
}

TEST_F (DetailPanelTest, PreviewFromTheWorkingDirectoryIsReducedToFitNeverEnlargedAndCentred)
{
    const Catalogue catalogue;
    const auto* murk = findEntry (catalogue, "murk line");
    const auto crafted = craftedEntries();
    // Three plain fills tell the test which picture reached the screen.
    const auto red = juce::Colour (0xFFE0203C), blue = juce::Colour (0xFF2060E0), green = juce::Colour (0xFF20C040);

    // The folder becomes the working directory; the first walk starts there.
    auto inFolder = std::make_unique<WorkingDirectoryScope> (folder.root);

    // Twice as wide as the area: drawn at half size, 208 x 32, in the middle.
    ASSERT_TRUE (writePng (previews().getChildFile ("murk_line_preview.png"), 416, 64, red));
    panel.setEntry (murk, reeseCategory);
    ASSERT_TRUE (panel.previewImage.isValid());
    auto image = paintedAlone (panel);
    // Kept for the review sheet at the end.
    const auto withPicture = panel.createComponentSnapshot (panel.getLocalBounds());

    EXPECT_TRUE (pixelIs (image, 37, 246, red));
    EXPECT_TRUE (pixelIs (image, 243, 231, red));
    EXPECT_TRUE (pixelIs (image, 243, 261, red));
    EXPECT_TRUE (pixelIs (image, 140, 228, theme::well));
    EXPECT_TRUE (pixelIs (image, 140, 264, theme::well));
    EXPECT_TRUE (pixelIs (image, 34, 246, theme::well));
    EXPECT_TRUE (areaShowsText (image, { 36, 198, 200, 12 }, theme::well, "SIGNAL PREVIEW", FontRole::label,
                                theme::textDim, juce::Justification::centredLeft, false));

    // Smaller than the area: drawn at its own size, 20 x 10, centred.
    ASSERT_TRUE (writePng (previews().getChildFile ("small_preview.png"), 20, 10, blue));
    panel.setEntry (findEntry (crafted, "small_preview.png"), "Crafted");
    image = paintedAlone (panel);
    EXPECT_TRUE (pixelIs (image, 131, 242, blue));
    EXPECT_TRUE (pixelIs (image, 148, 249, blue));
    for (const auto& outside : { juce::Point<int> (128, 246), juce::Point<int> (151, 246), juce::Point<int> (140, 239),
                                 juce::Point<int> (140, 252) })
        EXPECT_TRUE (pixelIs (image, outside.x, outside.y, theme::well)) << outside.toString();

    // Looked up anew on every setEntry, even for the same entry.
    ASSERT_TRUE (writePng (previews().getChildFile ("murk_line_preview.png"), 416, 64, green));
    // Same entry, same file name, new contents: the centre pixel at (140, 246) turns green only if
    // the file is read again.
    panel.setEntry (murk, reeseCategory);
    EXPECT_TRUE (pixelIs (paintedAlone (panel), 140, 246, green));

    // A directory of that name, a file that isn't a picture, and a name reaching out of
    // the folder all leave "NO PREVIEW".
    previews().getChildFile ("folder_preview.png").createDirectory();
    previews().getChildFile ("broken_preview.png").replaceWithText ("not a picture");
    // This picture sits in presets, where "../escape.png" would lead from the previews folder, so
    // only the name check keeps it off screen.
    ASSERT_TRUE (writePng (folder.root.getChildFile ("presets/escape.png"), 208, 64, red));

    for (const auto* name : { "folder_preview.png", "broken_preview.png", "../escape.png" })
    {
        SCOPED_TRACE (name);
        panel.setEntry (findEntry (crafted, name), "Crafted");
        EXPECT_FALSE (panel.previewImage.isValid());
        EXPECT_TRUE (areaShowsText (paintedAlone (panel), pictureArea, theme::well, "NO PREVIEW", FontRole::label,
                                    theme::textDim, juce::Justification::centred, false));
    }

    // Without an entry the picture is let go.
    panel.setEntry (murk, reeseCategory);
    panel.setEntry (nullptr, {});
    EXPECT_FALSE (panel.previewImage.isValid());

    // Side by side for review: nothing selected, no preview, a preview, three pairs with the star on.
    const auto none = panel.createComponentSnapshot (panel.getLocalBounds());
    // Removed so the next snapshot shows the empty box for the flagship.
    previews().getChildFile ("murk_line_preview.png").deleteFile();
    panel.setEntry (murk, reeseCategory);
    const auto noPreview = panel.createComponentSnapshot (panel.getLocalBounds());
    panel.setEntry (findEntry (crafted, "pairs 3"), "Crafted");
    // Set after setEntry, so the star is on in the snapshot.
    panel.setFavourite (true);
    const auto threePairs = panel.createComponentSnapshot (panel.getLocalBounds());
    inFolder.reset();
    saveSnapshot (fourSideBySide ({ none, noPreview, withPicture, threePairs }), "browser-detail");
}

TEST_F (DetailPanelTest, PicturesThatWouldCrashHangOrFloodTheEditorShowNoPreview)
{
    using vestrel::testing::blackPngDeclaring;
    const auto crafted = craftedEntries();
    const auto* entry = findEntry (crafted, "small_preview.png");
    ASSERT_NE (entry, nullptr);
    // Stays in force for the whole test, so each setEntry finds the picture file below.
    const WorkingDirectoryScope inFolder (folder.root);
    const auto picture = previews().getChildFile ("small_preview.png");
    // The makers write straight into the file, so its folder must exist first.
    ASSERT_TRUE (previews().createDirectory());

    // Turns bytes into a maker that rewrites the picture file when called. The bytes are copied
    // into the lambda while the file is held by reference, which holds because picture lives until
    // the test ends.
    const auto pngFile = [&picture] (const juce::MemoryBlock& bytes)
    { return [&picture, bytes] { return picture.replaceWithData (bytes.getData(), bytes.getSize()); }; };
    // Passes rows straight through to blackPngDeclaring; only the first case gives a value.
    const auto blackPng = [&pngFile] (std::uint32_t width, std::uint32_t height, int rows = -1)
    { return pngFile (blackPngDeclaring (width, height, rows)); };

    struct Case
    {
        juce::String description;
        std::function<bool()> make;
        bool shows;
    };

    std::vector<Case> cases = {
        { "a small file whose header claims 1000000 x 1000000 (the decoder wrote through a null row)",
          blackPng (1000000, 1000000, 3), false },
        { "a valid 20000 x 20000 picture under 50 KB (over a gigabyte and seconds to decode)", blackPng (20000, 20000), false },
        { "a FIFO (opening it to read waited for a writer)", [&] { return vestrel::testing::makeFifo (picture); }, false },
        { "16 x 16 whose pixel data inflates to gigabytes (seconds, then shown)",
          pngFile (vestrel::testing::decompressionBomb (8'000'000)), false },
    };

    // Each ended the process: the decoder's error handler jumped into a frame that had returned.
    for (auto& malformed : vestrel::testing::malformedPictures())
        cases.push_back ({ juce::String ("16 x 16 with ") + malformed.description, pngFile (malformed.bytes), false });

    // The bounds, one pixel past each side and just within them.
    const auto side = largestPreviewSide;
    // The boundary cases come from the panel's own limits. Since 1024 x 1024 must show and 1024 x
    // 1025 must not, largestPreviewPixels lies from 1,048,576 to 1,049,599.
    const auto pixelsAtLongestSide = static_cast<std::uint32_t> (largestPreviewPixels / side);
    cases.push_back ({ "one pixel wider than the largest side", blackPng (side + 1, 8), false });
    cases.push_back ({ "one pixel taller than the largest side", blackPng (8, side + 1), false });
    cases.push_back ({ "more pixels than the largest picture", blackPng (1024, 1025), false });
    cases.push_back ({ "more pixels than the largest picture, the other way round", blackPng (1025, 1024), false });
    // Integer division rounds down, so side times pixelsAtLongestSide never goes over the pixel
    // limit.
    cases.push_back ({ "the widest picture with the most pixels", blackPng (side, pixelsAtLongestSide), true });
    cases.push_back ({ "the tallest picture with the most pixels", blackPng (pixelsAtLongestSide, side), true });
    cases.push_back ({ "a square picture with the most pixels", blackPng (1024, 1024), true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Clears what the previous case left, a FIFO included, so each maker starts from an empty
        // path.
        picture.deleteFile();
        ASSERT_TRUE (c.make());

        // The watchdog gets the case's name and 20 seconds, while the check below fails any
        // setEntry that takes over 5 seconds.
        const vestrel::testing::Watchdog watchdog (c.description.toRawUTF8(), std::chrono::seconds (20));
        const auto started = juce::Time::getMillisecondCounterHiRes();
        panel.setEntry (entry, "Crafted");
        // Whether a picture shows is decided inside setEntry, so validity is checked right after
        // it.
        EXPECT_EQ (panel.previewImage.isValid(), c.shows);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << "the watchdog allows more, a user doesn't";

        if (! c.shows)
        {
            EXPECT_TRUE (areaShowsText (paintedAlone (panel), pictureArea, theme::well, "NO PREVIEW", FontRole::label,
                                        theme::textDim, juce::Justification::centred, false));
        }
    }
}

TEST (BrowserDetailPreview, EachWalkLooksOnlyAsFarUpAsItMay)
{
    // A tree nine folders deep; the working directory sits at its bottom, the module
    // file in a parallel branch just as deep.
    struct Case
    {
        const char* description;
        std::vector<const char*> previewFolders; // below the tree's root, each holding x.png
        const char* expected;                    // "" for nothing found
    };

    // The working directory is seven folders down the tree and the module file's folder just as
    // deep in the other branch.
    const char* workingDirectory = "w/1/2/3/4/5/6";
    const char* moduleFile = "m/1/2/3/4/5/6/module.so";

    // From these cases the working-directory walk looks in the directory and its five nearest
    // ancestors, and the module walk in the file's first seven ancestors, its own folder being the
    // first.
    const Case cases[] = {
        { "in the working directory", { "w/1/2/3/4/5/6" }, "w/1/2/3/4/5/6" },
        { "five folders above it", { "w/1" }, "w/1" },
        { "six folders above it is too far, and the module walk finds nothing", { "w" }, "" },
        { "beside the module", { "m/1/2/3/4/5/6" }, "m/1/2/3/4/5/6" },
        { "two levels above the module's folder", { "m/1/2/3/4" }, "m/1/2/3/4" },
        { "the module's seventh ancestor", { "m" }, "m" },
        { "its eighth ancestor is too far", { "" }, "" },
        { "the working directory walk wins, however far up", { "w/1", "m/1/2/3/4/5/6" }, "w/1" },
        { "the nearest folder wins", { "w/1/2/3/4/5/6", "w/1/2" }, "w/1/2/3/4/5/6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryFolder tree;
        tree.root.getChildFile (workingDirectory).createDirectory();
        ASSERT_TRUE (tree.root.getChildFile (moduleFile).create());

        // An entry of "" makes getChildFile return the tree root itself, the module file's eighth
        // ancestor.
        for (const auto* folder : c.previewFolders)
            ASSERT_TRUE (writePng (tree.root.getChildFile (folder).getChildFile ("presets/previews/x.png"), 4, 4,
                                   juce::Colours::white));

        // Both starting points are given, so the walks never depend on the process's real working
        // directory.
        const auto found = findPreviewImage ("x.png", tree.root.getChildFile (workingDirectory),
                                             tree.root.getChildFile (moduleFile));

        if (juce::String (c.expected).isEmpty())
            EXPECT_EQ (found, juce::File()) << found.getFullPathName();
        else
            EXPECT_EQ (found, tree.root.getChildFile (c.expected).getChildFile ("presets/previews/x.png"));
    }
}

TEST (BrowserDetailPreview, DirectoriesAndMissingFoldersDoNotStopTheSearch)
{
    TemporaryFolder tree;
    const auto workingDirectory = tree.root.getChildFile ("w/1/2");
    // Creating this folder also creates w/1/2, so the working directory exists for the walk.
    workingDirectory.getChildFile ("presets/previews/x.png").createDirectory(); // a folder named like the picture
    ASSERT_TRUE (writePng (tree.root.getChildFile ("w/presets/previews/x.png"), 4, 4, juce::Colours::white));
    ASSERT_TRUE (writePng (tree.root.getChildFile ("m/presets/previews/x.png"), 4, 4, juce::Colours::white));
    const auto moduleFile = tree.root.getChildFile ("m/module.so");
    ASSERT_TRUE (moduleFile.create());

    // The folder is passed over and the walk goes on upwards; so is a FIFO, which
    // can't be opened to read without waiting for a writer.
    EXPECT_EQ (findPreviewImage ("x.png", workingDirectory, moduleFile),
               tree.root.getChildFile ("w/presets/previews/x.png"));
    // w/1 lies between w/1/2 and w, so the FIFO is met before the real picture in w.
    ASSERT_TRUE (tree.root.getChildFile ("w/1/presets/previews").createDirectory());
    ASSERT_TRUE (vestrel::testing::makeFifo (tree.root.getChildFile ("w/1/presets/previews/x.png")));
    EXPECT_EQ (findPreviewImage ("x.png", workingDirectory, moduleFile),
               tree.root.getChildFile ("w/presets/previews/x.png"));

    // A working directory that doesn't exist ends the first walk at once; an empty
    // path ends either walk.
    EXPECT_EQ (findPreviewImage ("x.png", tree.root.getChildFile ("gone/w/1/2"), moduleFile),
               tree.root.getChildFile ("m/presets/previews/x.png"));
    EXPECT_EQ (findPreviewImage ("x.png", juce::File(), moduleFile), tree.root.getChildFile ("m/presets/previews/x.png"));
    EXPECT_EQ (findPreviewImage ("x.png", juce::File(), juce::File()), juce::File());
    // An empty name finds nothing, although x.png exists on both walks.
    EXPECT_EQ (findPreviewImage ("", workingDirectory, moduleFile), juce::File());

    // The real starting points: the working directory first.
    WorkingDirectoryScope inTree (tree.root.getChildFile ("w"));
    // With no starting points given, the one-argument overload starts from the real working
    // directory, here w, whose own previews folder holds the picture.
    EXPECT_EQ (findPreviewImage ("x.png"), tree.root.getChildFile ("w/presets/previews/x.png"));
}

TEST (BrowserDetailPreview, NamesThatWouldLeaveThePreviewsFolderAreRefused)
{
    TemporaryFolder tree;
    const auto previews = tree.root.getChildFile ("presets/previews");
    ASSERT_TRUE (writePng (previews.getChildFile ("x.png"), 4, 4, juce::Colours::white));
    ASSERT_TRUE (writePng (previews.getChildFile ("sub/x.png"), 4, 4, juce::Colours::white));
    ASSERT_TRUE (writePng (tree.root.getChildFile ("presets/secret.png"), 4, 4, juce::Colours::white));
    ASSERT_TRUE (writePng (tree.root.getChildFile ("secret.png"), 4, 4, juce::Colours::white));
    // The absolute path of a picture that does exist, so refusing it is what keeps it out.
    const auto absolute = tree.root.getChildFile ("secret.png").getFullPathName();

    // Parent steps, subfolders with either separator, absolute and home-relative paths, the dot
    // names, a name starting with two dots and the empty name are all refused, though pictures
    // exist where several of them would lead.
    const juce::String refused[] = {
        "../secret.png", "../../secret.png", "./../secret.png", "sub/x.png", "sub\\x.png", absolute,
        "~/secret.png", "~", "..", ".", "..secret.png", "",
    };

    for (const auto& name : refused)
    {
        EXPECT_FALSE (widgets::isSafePreviewName (name)) << name;
        EXPECT_EQ (findPreviewImage (name, tree.root, juce::File()), juce::File()) << name;
    }

    for (const auto* name : { "x.png", "murk_line_preview.png", "a.b.png", "name with blanks.png" })
        EXPECT_TRUE (widgets::isSafePreviewName (name)) << name;

    // The plain name still finds the picture, so the refusals above come from the names alone.
    EXPECT_EQ (findPreviewImage ("x.png", tree.root, juce::File()), previews.getChildFile ("x.png"));
}

//==============================================================================
TEST (BrowserDetailButtons, LoadIsALimeButtonThatDarkensWhenPressed)
{
    struct Case
    {
        bool highlighted, down, enabled;
        juce::Colour fill, text;
    };

    // Hover changes the fill and pressing darkens it; when hovered and pressed, the pressed fill
    // wins.
    const Case cases[] = {
        { false, false, true, juce::Colour (0xFFC8F500), theme::background },
        { true, false, true, juce::Colour (0xFFCAF50C), theme::background },
        { false, true, true, juce::Colour (0xFFADD500), theme::background },
        { true, true, true, juce::Colour (0xFFADD500), theme::background },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlighted ? "highlighted " : "") + (c.down ? "down " : "") + (c.enabled ? "" : "disabled"));
        AccentButton button ("load");
        button.setBounds (0, 0, 178, 46);
        button.setEnabled (c.enabled);
        EXPECT_EQ (button.getTitle(), "load");

        auto image = blankImage (178, 46);
        {
            juce::Graphics g (image);
            button.paintButton (g, c.highlighted, c.down);
        }

        // The face is sampled with tolerance 0, while the left and top edge pixels stay accent
        // whatever the state.
        EXPECT_TRUE (pixelIs (image, 10, 23, c.fill, 0));
        EXPECT_TRUE (pixelIs (image, 0, 23, theme::accent));
        EXPECT_TRUE (pixelIs (image, 89, 0, theme::accent));
        // The text check skips a 3 px border so the outline does not count as ink.
        EXPECT_TRUE (areaShowsText (image, { 3, 3, 172, 40 }, { 0, 0, 178, 46 }, c.fill, "LOAD", FontRole::heading,
                                    c.text, juce::Justification::centred, false));
    }

    // Disabled, it is a plain card with dim text: nothing lime about it.
    AccentButton off ("load");
    off.setBounds (0, 0, 178, 46);
    off.setEnabled (false);
    auto image = blankImage (178, 46);
    {
        juce::Graphics g (image);
        off.paintButton (g, false, false);
    }

    // A disabled card is the surface with the strong shadow laid over it, whatever the state
    // passed to paintButton.
    const auto card = composite (theme::surface, { theme::shadowStrong });
    EXPECT_TRUE (pixelIs (image, 10, 23, card));
    EXPECT_TRUE (areaShowsText (image, { 3, 3, 172, 40 }, { 0, 0, 178, 46 }, card, "LOAD", FontRole::heading,
                                theme::textMuted, juce::Justification::centred, false));
}

TEST (BrowserDetailButtons, StarIsOutlinedWhenOffAndFilledWhenOn)
{
    StarButton star;
    star.setBounds (0, 0, 46, 46);
    // Toggleable, yet a click does not flip the state: only whoever keeps favourites sets it.
    EXPECT_EQ (star.getName(), "favourite");
    EXPECT_EQ (star.getTitle(), "Favourite preset");
    EXPECT_TRUE (star.isToggleable());
    EXPECT_FALSE (star.getClickingTogglesState());
    EXPECT_TRUE (star.getWantsKeyboardFocus());
    EXPECT_TRUE (star.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The tips point up and out (every 72 degrees from straight up); the notches lie
    // between them at the inner radius.
    const auto at = [] (float degreesFromUp, float radius)
    {
        const auto a = juce::degreesToRadians (degreesFromUp);
        return juce::Point<int> (juce::roundToInt (23.0f + radius * std::sin (a)), juce::roundToInt (23.0f - radius * std::cos (a)));
    };

    struct Case
    {
        bool on, highlighted, enabled;
        juce::Colour card, star;
    };

    // On, the card takes this fixed colour with the accent glow over it; disabled, the strong
    // shadow goes over that.
    const auto selectedCard = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);
    const Case cases[] = {
        { false, false, true, theme::surface, theme::text },
        { false, true, true, theme::surface.overlaidWith (theme::hoverWash), theme::textBright },
        { true, false, true, selectedCard, theme::accent },
        { true, false, false, selectedCard.overlaidWith (theme::shadowStrong), theme::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on " : "off ") + (c.highlighted ? "highlighted " : "") + (c.enabled ? "" : "disabled"));
        // dontSendNotification keeps the state change from raising a click or change callback.
        star.setToggleState (c.on, juce::dontSendNotification);
        star.setEnabled (c.enabled);

        auto image = blankImage (46, 46);
        {
            juce::Graphics g (image);
            star.paintButton (g, c.highlighted, false);
        }

        // (3, 40) is a corner away from the star, so it shows only the card.
        EXPECT_TRUE (pixelIs (image, 3, 40, c.card));

        for (int tip = 0; tip < 5; ++tip)
        {
            // Inside a tip (too narrow there to tell hollow from outline when off), and
            // past a notch, always the card.
            const auto inTip = at (72.0f * static_cast<float> (tip), 6.5f);
            const auto pastNotch = at (72.0f * static_cast<float> (tip) + 36.0f, 6.5f);

            if (c.on)
            {
                EXPECT_TRUE (pixelIs (image, inTip.x, inTip.y, c.star)) << "tip " << tip;
            }

            EXPECT_TRUE (pixelIs (image, pastNotch.x, pastNotch.y, c.card)) << "notch " << tip;
        }

        // The centre is filled only when on; off, the star is hollow there.
        EXPECT_TRUE (pixelIs (image, 23, 23, c.on ? c.star : c.card));

        // When off, the outline is drawn in the star colour: the most inked pixel near the
        // top tip leans towards it.
        if (! c.on)
        {
            // The box spans x 18 to 28 and y 10 to 19, the upper stretch of the top tip where the
            // outline runs.
            const auto ink = strongestInk (image, { 18, 10, 11, 10 }, c.card);
            EXPECT_LT (channelDistance (ink, c.star), channelDistance (c.card, c.star)) << hex (ink);
        }

        // The 4x scale transform paints the same button large for the saved snapshot.
        auto large = blankImage (46 * 4, 46 * 4);
        {
            juce::Graphics g (large);
            g.addTransform (juce::AffineTransform::scale (4.0f));
            star.paintButton (g, c.highlighted, false);
        }

        saveSnapshot (large, juce::String ("browser-star-") + (c.on ? "on" : "off") + (c.highlighted ? "-hover" : "")
                          + (c.enabled ? "" : "-disabled"));
    }
}

TEST (BrowserDetailButtons, KeyboardReachesLoadAndStarAndShowsTheFocus)
{
    // Keyboard focus and key presses need a real window, which needs a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    LookAndFeel lookAndFeel;
    DetailPanel panel;
    // Set so focus outlines are drawn by this LookAndFeel; it is cleared at the end, before either
    // local goes out of scope.
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (280, 680);
    const Catalogue catalogue;
    panel.setEntry (findEntry (catalogue, "murk line"), reeseCategory);
    int loads = 0, favouriteClicks = 0;
    panel.onLoad = [&] { ++loads; };
    panel.onFavouriteToggled = [&] { ++favouriteClicks; };
    // On the desktop the panel gets a peer, through which the test sends key presses.
    panel.addToDesktop (0);
    panel.setVisible (true);

    panel.loadButton->grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return panel.loadButton->hasKeyboardFocus (false); }));
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);

    // Return on the focused LOAD button clicks it; its outline turns bright lime.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return loads == 1; }));
    const auto focused = panel.loadButton->createComponentSnapshot (panel.loadButton->getLocalBounds());
    // The focused button's left edge pixel turns bright accent in place of the plain outline.
    EXPECT_TRUE (pixelIs (focused, 0, 23, theme::accentBright));

    // Tab moves on to the star; Return toggles nothing by itself, it reports.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (dispatchUntil ([&] { return panel.starButton->hasKeyboardFocus (false); }));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&] { return favouriteClicks == 1; }));
    // Return only reported the click; nothing set the favourite, so the star stays off.
    EXPECT_FALSE (panel.starButton->getToggleState());
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (pixelIs (panel.starButton->createComponentSnapshot (panel.starButton->getLocalBounds()), 0, 23,
                          theme::accentBright));

    // Only the button row, from y 370, is saved, at three times scale.
    saveSnapshot (panel.createComponentSnapshot ({ 0, 370, 280, 80 }, true, 3.0f), "browser-detail-buttons-focused-3x");
    panel.removeFromDesktop();
    panel.setLookAndFeel (nullptr);
}
