/*
 * Tests the synth page view: where its eleven children land, how it paints, and how its matrix
 * button behaves. The fixture builds a real processor and the project's look-and-feel, and
 * constructs the page bound to that processor. One test lays the page out at the editor's size,
 * checks exact bounds and background pixels, and saves snapshots. Another checks how a smaller
 * page or a zero-width page is laid out. The last two check the matrix button's callback, its keys
 * and its painted states.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/DetuneBar.h"
#include "ui/widgets/DriveCard.h"
#include "ui/widgets/EnvelopeSourceList.h"
#include "ui/widgets/LfoCard.h"
#include "ui/widgets/MidiSourceGrid.h"
#include "ui/widgets/NoiseStrip.h"
#include "ui/widgets/OscCard.h"
#include "ui/widgets/SubStrip.h"
#include "ui/widgets/VoiceFilterPanel.h"
#include "ui/UiTestSupport.h"

namespace
{
using vestrel::ui::views::SingleCanvasView;
using namespace vestrel::ui::testing;
namespace theme = vestrel::ui::theme;

struct Page : public ::testing::Test
{
    // The look-and-feel is cleared in the destructor body, which runs while both members still
    // exist.
    Page() { page.setLookAndFeel (&lookAndFeel); }
    ~Page() override { page.setLookAndFeel (nullptr); }

    // The order is fixed, column by column, and the tests index into it. The left column is osc 1,
    // detune, osc 2, sub and noise. The middle holds the filter and drive. The right holds the
    // LFO, the envelope list, the MIDI grid and the matrix button. So [3] is the sub strip, [5]
    // the filter and [7] the LFO.
    std::vector<juce::Rectangle<int>> childBounds() const
    {
        return { page.osc1Card->getBounds(),   page.detuneBar->getBounds(),  page.osc2Card->getBounds(),
                 page.subStrip->getBounds(),   page.noiseStrip->getBounds(), page.filterPanel->getBounds(),
                 page.driveCard->getBounds(),  page.lfoCard->getBounds(),    page.envelopeSources->getBounds(),
                 page.midiSources->getBounds(), page.matrixButton->getBounds() };
    }

    // Declaration order is construction order, so the processor exists before page is built from
    // it.
    VestrelAudioProcessor processor;
    vestrel::ui::LookAndFeel lookAndFeel;
    SingleCanvasView page { processor };
};

TEST_F (Page, ElevenCardsInThreeColumnsAtTheEditorsSize)
{
    page.setSize (1100, 568);

    // The three columns start at x 8, 296 (8 + 280 + 8) and 872 (296 + 568 + 8); the right column
    // ends at 1092, leaving 8 px. The left stack, 200 + 8 + 32 + 8 + 200 + 8 + 52 + 8 + 52, fills
    // exactly 568. The right column's third card ends at 476 and the button starts at 524.
    const std::vector<juce::Rectangle<int>> expected {
        { 8, 0, 280, 200 },   { 8, 208, 280, 32 },   { 8, 248, 280, 200 }, { 8, 456, 280, 52 },
        { 8, 516, 280, 52 },  { 296, 0, 568, 492 },  { 296, 500, 568, 68 }, { 872, 0, 220, 204 },
        { 872, 212, 220, 128 }, { 872, 348, 220, 128 }, { 872, 524, 220, 44 },
    };
    EXPECT_EQ (childBounds(), expected);
    EXPECT_EQ (page.getNumChildComponents(), 11);
    for (auto* child : page.getChildren())
        EXPECT_TRUE (child->isVisible());

    // The 48 pixels between the MIDI grid and the matrix button are bare background.
    const auto image = page.createComponentSnapshot (page.getLocalBounds());
    // (980, 500) lies in that 476 to 524 gap; (4, 300) lies in the 8-px left margin.
    EXPECT_TRUE (pixelIs (image, 980, 500, theme::background));
    EXPECT_TRUE (pixelIs (image, 4, 300, theme::background));

    // Saves the image at 1x and 2x scale under the given names.
    saveSnapshot (image, "synth-page");
    saveSnapshot (page.createComponentSnapshot (page.getLocalBounds(), true, 2.0f), "synth-page-2x");
}

TEST_F (Page, ASmallerPageShrinksTheChildrenLaidOutLast)
{
    page.setSize (1000, 500);
    const auto bounds = childBounds();

    EXPECT_EQ (bounds[0].getWidth(), 280) << "the left column keeps its width";
    EXPECT_EQ (bounds[5].getWidth(), 568) << "so does the middle one";
    // 1000 - 16 - 280 - 8 - 568 - 8 = 120 px for the right column.
    EXPECT_EQ (bounds[7].getWidth(), 1000 - 16 - 280 - 8 - 568 - 8) << "the right column narrows first";
    // The left stack above the sub strip takes 200 + 8 + 32 + 8 + 200 + 8 = 456, so the sub strip
    // gets 500 - 456 = 44.
    EXPECT_EQ (bounds[3].getHeight(), 44) << "the sub strip gets what is left";
    EXPECT_EQ (bounds[4].getHeight(), 0) << "and the noise strip nothing";
    EXPECT_EQ (bounds[5].getHeight(), 500 - 68 - 8) << "the filter panel takes what the drive card leaves";

    // A page with no area leaves the children where they were.
    const auto before = childBounds();
    // Zero width: the layout is skipped, so the earlier bounds must survive unchanged.
    page.setSize (0, 500);
    EXPECT_EQ (childBounds(), before);
}

TEST_F (Page, TheMatrixButtonOpensTheMatrixOnceTheOwnerAsks)
{
    page.setSize (1100, 568);
    auto& button = *page.matrixButton;
    EXPECT_EQ (button.getButtonText(), juce::String::fromUTF8 ("EXPAND MATRIX  \xe2\x86\x97"));
    EXPECT_EQ (button.getTooltip(), "Open the modulation matrix");
    EXPECT_TRUE (button.getWantsKeyboardFocus());

    // triggerClick posts its click; running the loop for 20 ms lets it be handled while
    // onOpenMatrix is still unset.
    button.triggerClick(); // nobody listening yet: nothing happens
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    int opened = 0;
    page.onOpenMatrix = [&] { ++opened; };
    button.triggerClick();
    // The click arrives asynchronously, so the test waits for the counter instead of checking it
    // at once.
    EXPECT_TRUE (dispatchUntil ([&] { return opened == 1; }));

    // Return and space on the focused button click it.
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        EXPECT_TRUE (static_cast<juce::Component&> (button).keyPressed (juce::KeyPress (key)));
    // Each of the two keys clicks once, so the count goes from 1 to 3.
    EXPECT_TRUE (dispatchUntil ([&] { return opened == 3; }));
}

TEST_F (Page, TheMatrixButtonShowsHoverPressAndFocus)
{
    auto& button = *page.matrixButton;
    button.setSize (220, 44);

    // Paints the face into a fresh transparent 220 x 44 image and samples near the left edge at
    // mid-height, clear of the caption.
    const auto faceAt = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 220, 44, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image.getPixelAt (4, 22);
    };

    EXPECT_LE (channelDistance (faceAt (false, false), theme::surface), 1);
    EXPECT_LE (channelDistance (faceAt (true, false), theme::surface.brighter (0.06f)), 1);
    EXPECT_LE (channelDistance (faceAt (false, true), theme::surface.darker (0.12f)), 1);

    juce::Image plain (juce::Image::ARGB, 220, 44, true);
    {
        juce::Graphics g (plain);
        button.paintButton (g, false, false);
    }
    // The top-centre pixel lies on the outline, so it should be close to the hairline colour.
    EXPECT_LE (channelDistance (plain.getPixelAt (110, 0), theme::hairline), 40) << "a hairline outline";
    EXPECT_LE (channelDistance (strongestInk (plain, { 30, 10, 160, 24 }, theme::surface), theme::textBright), 24)
        << "the caption is drawn in bright text";
}
} // namespace
