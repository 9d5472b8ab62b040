/*
 * Builds the synth page's eleven children from one processor and its parameter tree, and shows
 * them in a fixed Tab order. It lays them out in three fixed-width columns and tears them down in
 * reverse order of creation. The page's only state besides the child pointers is onOpenMatrix,
 * which the matrix button looks up on each click. MatrixButton draws itself from the theme's
 * colours and also treats space as a click.
 */
#include "ui/views/SingleCanvasView.h"

#include "processor/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/widgets/DetuneBar.h"
#include "ui/widgets/DriveCard.h"
#include "ui/widgets/EnvelopeSourceList.h"
#include "ui/widgets/LfoCard.h"
#include "ui/widgets/MidiSourceGrid.h"
#include "ui/widgets/NoiseStrip.h"
#include "ui/widgets/OscCard.h"
#include "ui/widgets/SubStrip.h"
#include "ui/widgets/VoiceFilterPanel.h"

namespace vestrel::ui::views
{
namespace
{
// The three columns and the gaps between everything, in logical pixels.
constexpr int sideMargin = 8;
constexpr int gap = 8;
constexpr int leftColumnWidth = 280;
constexpr int middleColumnWidth = 568;
constexpr int rightColumnWidth = 220;

constexpr int oscCardHeight = 200;
constexpr int detuneBarHeight = 32;
constexpr int stripHeight = 52;
constexpr int driveCardHeight = 68;
constexpr int lfoCardHeight = 204;
constexpr int sourceListHeight = 128;
constexpr int matrixButtonHeight = 44;

constexpr float buttonCorner = 4.0f;
constexpr float pressedDarkening = 0.12f;
constexpr float hoverBrightening = 0.06f;
constexpr int buttonTextInset = 8;
} // namespace

SingleCanvasView::SingleCanvasView (VestrelAudioProcessor& processor)
{
    auto& tree = processor.apvts;

    osc1Card = std::make_unique<widgets::OscCard> (processor, 1);
    osc2Card = std::make_unique<widgets::OscCard> (processor, 2);
    detuneBar = std::make_unique<widgets::DetuneBar> (tree);
    subStrip = std::make_unique<widgets::SubStrip> (tree);
    noiseStrip = std::make_unique<widgets::NoiseStrip> (tree);
    filterPanel = std::make_unique<widgets::VoiceFilterPanel> (tree, processor);
    driveCard = std::make_unique<widgets::DriveCard> (tree);
    lfoCard = std::make_unique<widgets::LfoCard> (tree);
    // The lambda holds a reference to the processor, so the preview asks for the tempo afresh on
    // each call; the processor must outlive this page.
    lfoCard->preview.setTempoSource ([&processor] { return processor.getLastTempo(); });
    envelopeSources = std::make_unique<widgets::EnvelopeSourceList> (&tree);
    midiSources = std::make_unique<widgets::MidiSourceGrid> (&tree);
    matrixButton = std::make_unique<MatrixButton>();

    // Looks the callback up when clicked, so the owner may set it at any time.
    matrixButton->onClick = [this]
    {
        if (onOpenMatrix)
            onOpenMatrix();
    };

    // The sections in the order Tab goes through them: down one column before the
    // next, as the page reads (within a section it goes row by row).
    int focusOrder = 0;

    for (auto* section : std::initializer_list<juce::Component*> { osc1Card.get(), detuneBar.get(), osc2Card.get(),
                                                                   subStrip.get(), noiseStrip.get(), filterPanel.get(),
                                                                   driveCard.get(), lfoCard.get(), envelopeSources.get(),
                                                                   midiSources.get(), matrixButton.get() })
    {
        addAndMakeVisible (section);
        // Pre-increment numbers the sections 1 to 11, because an explicit focus order of 0 means
        // none is set.
        section->setExplicitFocusOrder (++focusOrder);
    }

    // It fills its whole area, so what lies behind it is never drawn for a repaint
    // within it (the scope's thirty frames a second, say).
    setOpaque (true);
}

SingleCanvasView::~SingleCanvasView()
{
    // The reverse of construction: the matrix button first, oscillator 1 last.
    matrixButton.reset();
    midiSources.reset();
    envelopeSources.reset();
    lfoCard.reset();
    driveCard.reset();
    filterPanel.reset();
    noiseStrip.reset();
    subStrip.reset();
    detuneBar.reset();
    osc2Card.reset();
    osc1Card.reset();
    onOpenMatrix = nullptr;
}

void SingleCanvasView::paint (juce::Graphics& g)
{
    // Fills every pixel with the background, which keeps the promise that setOpaque makes.
    g.fillAll (theme::background);
}

void SingleCanvasView::resized()
{
    // On a zero or negative size the children keep their last bounds instead of collapsing.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Margins come off the sides only, so the columns run the full height of the page.
    auto area = getLocalBounds().withTrimmedLeft (sideMargin).withTrimmedRight (sideMargin);

    // Each size is taken as far as the space allows, so a small page shrinks the
    // children laid out last.
    const auto takeLeft = [] (juce::Rectangle<int>& from, int width) { return from.removeFromLeft (juce::jmin (width, from.getWidth())); };
    const auto takeTop = [] (juce::Rectangle<int>& from, int height) { return from.removeFromTop (juce::jmin (height, from.getHeight())); };
    const auto takeBottom = [] (juce::Rectangle<int>& from, int height) { return from.removeFromBottom (juce::jmin (height, from.getHeight())); };

    // A full layout needs 8+280+8+568+8+220+8 = 1100 px of width. At 1000 px, 984 remain after the
    // margins: left gets 280 and middle 568, with gaps at 288 and 864, so right gets only 120.
    auto left = takeLeft (area, leftColumnWidth);
    takeLeft (area, gap);
    auto middle = takeLeft (area, middleColumnWidth);
    takeLeft (area, gap);
    auto right = takeLeft (area, rightColumnWidth);

    // The left column stacks 568 px in all. On a 500 px page the substrip gets 44 of its 52 px and
    // the noise strip gets 0.
    osc1Card->setBounds (takeTop (left, oscCardHeight));
    takeTop (left, gap);
    detuneBar->setBounds (takeTop (left, detuneBarHeight));
    takeTop (left, gap);
    osc2Card->setBounds (takeTop (left, oscCardHeight));
    takeTop (left, gap);
    subStrip->setBounds (takeTop (left, stripHeight));
    takeTop (left, gap);
    noiseStrip->setBounds (takeTop (left, stripHeight));

    driveCard->setBounds (takeBottom (middle, driveCardHeight));
    takeBottom (middle, gap);
    // The filter panel takes whatever the drive card and its gap leave, so it absorbs every change
    // in height.
    filterPanel->setBounds (middle);

    // Taken from the bottom before the cards above it, so the button stays pinned to the foot of
    // the column. The MIDI grid gets at most what remains, with no gap guaranteed above the
    // button.
    matrixButton->setBounds (takeBottom (right, matrixButtonHeight));
    lfoCard->setBounds (takeTop (right, lfoCardHeight));
    takeTop (right, gap);
    envelopeSources->setBounds (takeTop (right, sourceListHeight));
    takeTop (right, gap);
    midiSources->setBounds (takeTop (right, sourceListHeight));
}

//==============================================================================
SingleCanvasView::MatrixButton::MatrixButton() : juce::Button (juce::String::fromUTF8 ("EXPAND MATRIX  \xe2\x86\x97"))
{
    // The label was passed to the base constructor as the component name; this copies it into the
    // drawn text.
    setButtonText (getName());
    setTooltip ("Open the modulation matrix");
    setHelpText ("Open the modulation matrix.");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool SingleCanvasView::MatrixButton::keyPressed (const juce::KeyPress& key)
{
    // Space clicks only while enabled; every other key, Return included, goes to the base
    // handling.
    if (isEnabled() && key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return juce::Button::keyPressed (key);
}

void SingleCanvasView::MatrixButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // Pressed wins over hover: down darkens by 0.12 even while highlighted, and hover alone
    // brightens by 0.06.
    auto fill = theme::surface;
    if (down)
        fill = fill.darker (pressedDarkening);
    else if (highlighted)
        fill = fill.brighter (hoverBrightening);

    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, buttonCorner);

    // Only focus on the button itself counts, not on any child. A focused button gets a 2 px
    // bright outline instead of the 1 px hairline.
    const bool focused = hasKeyboardFocus (false);
    g.setColour (focused ? theme::accentBright : theme::hairline);
    // The half-pixel inset centres the 1 px stroke on whole pixels, and jmax keeps the size
    // non-negative for a button narrower than 1 px.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), buttonCorner,
                            focused ? 2.0f : 1.0f);

    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.setColour (theme::textBright);
    // The text sits 8 px in from each side; the final true shortens text that does not fit with an
    // ellipsis rather than overflowing.
    g.drawText (getButtonText(), juce::Rectangle<int> (buttonTextInset, 0, juce::jmax (0, getWidth() - 2 * buttonTextInset),
                                                      juce::jmax (0, getHeight())),
                juce::Justification::centred, true);
}
} // namespace vestrel::ui::views
