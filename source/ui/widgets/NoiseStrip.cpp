#include "ui/widgets/NoiseStrip.h"

#include "ui/Theme.h"
#include "ui/ValueFormatting.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/StripLayout.h"
#include "ui/widgets/ValueChip.h"

namespace vestrel::ui::widgets
{
namespace
{
const juce::String colourID { "noiseColour" };
const juce::String routingID { "noiseRouting" };
const juce::String levelID { "noiseLevel" };

const juce::String title { "NOISE" };
const juce::String preText { "PRE" };
const juce::String postText { "POST" };

constexpr int titleWidth = 56;
constexpr int dropdownHeight = 20;
constexpr int leastDropdownWidth = 96;
constexpr int routingBarHeight = 16;

// The routing bar: a well with the fill 2 px inside it and its end captions 4 px in.
constexpr float barCorner = 2.0f;
constexpr float fillInset = 2.0f;
constexpr float fillCorner = 1.0f;
constexpr int captionInset = 4;
// Room the bar's two captions need between them to read as two words.
constexpr int captionSpace = 8;
// The routing's percentage sits under the bar, a line of the value face high.
constexpr int readoutGap = 2;
constexpr int readoutHeight = 11;

// How far each slot may close up on a narrow strip: the title keeps a little air
// after its text, the gaps halve, and the knob shrinks to a size whose dial still
// reads.
constexpr int closedTitleAir = 4;
constexpr int closedGap = 4;
constexpr int closedKnobSize = 32;
// The combo box's text label is 30 px narrower than the box and keeps 5 px either
// side of its text; 2 px more so the widest item is never cut.
constexpr int dropdownTextMargins = 30 + 2 * 5 + 2;
// A level chip with no room for its caption: the value, 4 px in from each side,
// and 2 px to spare. Every level between −90 and 0 dB reads like this one or
// narrower (the value face is monospaced).
constexpr double widestLevel = -88.8;
constexpr int chipTextMargins = 2 * 4 + 2;

// The widths of the strip's slots: the title, each of the four gaps, the dropdown,
// the knob and the chip. The routing bar takes what they leave.
struct Slots
{
    int title, gap, dropdown, knob, chip;

    int total() const noexcept { return title + 4 * gap + dropdown + knob + chip; }
};
} // namespace

//==============================================================================
NoiseStrip::RoutingBar::RoutingBar (NoiseStrip& owner) : strip (owner)
{
    setTitle ("Noise routing");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void NoiseStrip::RoutingBar::mouseDown (const juce::MouseEvent& e)
{
    if (auto* parameter = strip.tree.getParameter (routingID))
        strip.routingEdit.begin (*parameter);

    mouseDrag (e);
}

void NoiseStrip::RoutingBar::mouseDrag (const juce::MouseEvent& e)
{
    strip.routingEdit.write (e.position.x / static_cast<float> (juce::jmax (getWidth(), 1)));
}

void NoiseStrip::RoutingBar::mouseUp (const juce::MouseEvent&)
{
    strip.routingEdit.end();
}

void NoiseStrip::RoutingBar::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, barCorner);

    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), barCorner, 1.0f);

    // The fill grows from the pre end: all noise before the drive and filter at 0,
    // all of it after them at 1.
    const juce::Rectangle<float> fill { fillInset, fillInset, juce::jmax (width - 2.0f * fillInset, 0.0f) * shownValue,
                                        juce::jmax (height - 2.0f * fillInset, 0.0f) };
    juce::Path fillShape;
    fillShape.addRoundedRectangle (fill, fillCorner);
    g.setColour (theme::accent);
    g.fillPath (fillShape);

    // The captions read in the caption colour on the well and in the well's colour
    // on the lime, cut out of the fill, so the fill can run under them at any value.
    const juce::Rectangle<int> captions { captionInset, 0, juce::jmax (getWidth() - 2 * captionInset, 0), getHeight() };
    const auto drawCaptions = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (makeFont (fontSpecFor (FontRole::label)));
        g.drawText (textForRole (FontRole::label, preText), captions, juce::Justification::centredLeft, true);
        g.drawText (textForRole (FontRole::label, postText), captions, juce::Justification::centredRight, true);
    };

    if (fill.isEmpty())
    {
        drawCaptions (theme::text);
        return;
    }

    {
        juce::Graphics::ScopedSaveState onWell (g);
        juce::Path outsideFill;
        outsideFill.addRectangle (getLocalBounds().toFloat());
        outsideFill.addPath (fillShape);
        outsideFill.setUsingNonZeroWinding (false);
        g.reduceClipRegion (outsideFill);
        drawCaptions (theme::text);
    }

    juce::Graphics::ScopedSaveState onFill (g);
    g.reduceClipRegion (fillShape);
    drawCaptions (theme::well);
}

//==============================================================================
NoiseStrip::NoiseStrip (juce::AudioProcessorValueTreeState& parameterTree) : tree (parameterTree)
{
    colourDropdown = std::make_unique<ChoiceDropdown> (tree, colourID, "Noise colour");
    addAndMakeVisible (*colourDropdown);

    routingBar = std::make_unique<RoutingBar> (*this);
    addAndMakeVisible (*routingBar);

    levelKnob = std::make_unique<KnobWidget> (KnobWidget::compact, false, false);
    // The chip beside it already names and shows the level.
    levelKnob->hideLabel();
    levelKnob->setLabel ("LEVEL");
    addAndMakeVisible (*levelKnob);
    levelAttachment = makeSliderAttachment (tree, levelID, *levelKnob);

    levelChip = std::make_unique<ValueChip> (tree, levelID, "LVL");
    addAndMakeVisible (*levelChip);

    routingWatch.watch (tree, routingID);
    refreshRouting();
}

NoiseStrip::~NoiseStrip()
{
    routingWatch.unwatchAll();
    levelAttachment.reset();
    levelChip.reset();
    levelKnob.reset();
    routingBar.reset();
    colourDropdown.reset();
}

void NoiseStrip::refreshRouting()
{
    const auto* raw = tree.getRawParameterValue (routingID);

    if (raw == nullptr || routingBar == nullptr)
        return;

    routingBar->shownValue = juce::jlimit (0.0f, 1.0f, raw->load());
    routingBar->repaint();
    repaint (routingReadoutArea());
}

// Just under the bar: on the page the bar itself has room for its two captions only.
juce::Rectangle<int> NoiseStrip::routingReadoutArea() const
{
    const auto bar = routingBar->getBounds();
    const auto top = bar.getBottom() + readoutGap;
    // Never over the panel's outline, however low the strip.
    const auto bottom = juce::jmin (top + readoutHeight, getHeight() - 1);
    return { bar.getX(), top, bar.getWidth(), juce::jmax (bottom - top, 0) };
}

//==============================================================================
void NoiseStrip::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds());

    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, title),
                juce::Rectangle<int> (stripInset, 0, juce::jmin (stripContentArea (getLocalBounds()).getWidth(), titleWidth),
                                      getHeight()),
                juce::Justification::centredLeft, true);

    // How much of the noise goes after the drive and filter, as a percentage.
    g.setColour (theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::value)));
    g.drawText (formatParameterValue (routingID, routingBar->shownValue), routingReadoutArea(),
                juce::Justification::centred, true);
}

void NoiseStrip::resized()
{
    auto content = stripContentArea (getLocalBounds());

    // The routing bar is worth having only while both its captions show.
    const auto leastBarWidth = textWidthForRole (FontRole::label, preText) + textWidthForRole (FontRole::label, postText)
                             + 2 * captionInset + captionSpace;

    Slots slots { titleWidth, stripGap, juce::jmax (leastDropdownWidth, colourDropdown->getIdealWidth()), stripKnobSize,
                  juce::jmax (stripChipWidth, levelChip->getIdealWidth()) };

    // Too narrow for every slot at its full width and a bar that shows both its
    // captions: every slot closes up by the same share of what it can give, just
    // enough for the bar, or all the way when even that is not enough.
    if (const auto shortfall = slots.total() + leastBarWidth - content.getWidth(); shortfall > 0)
    {
        auto widestItem = 0;

        for (int i = 0; i < colourDropdown->comboBox.getNumItems(); ++i)
            widestItem = juce::jmax (widestItem, textWidthForRole (FontRole::value, colourDropdown->comboBox.getItemText (i)));

        const Slots closed { textWidthForRole (FontRole::heading, title) + closedTitleAir, closedGap,
                             widestItem + dropdownTextMargins, closedKnobSize,
                             textWidthForRole (FontRole::value, formatParameterValue (levelID, widestLevel)) + chipTextMargins };

        const Slots slack { juce::jmax (slots.title - closed.title, 0), juce::jmax (slots.gap - closed.gap, 0),
                            juce::jmax (slots.dropdown - closed.dropdown, 0), juce::jmax (slots.knob - closed.knob, 0),
                            juce::jmax (slots.chip - closed.chip, 0) };

        if (slack.total() > 0)
        {
            const auto share = juce::jmin (1.0, static_cast<double> (shortfall) / slack.total());
            const auto close = [share] (int& width, int give) { width -= juce::roundToInt (share * give); };
            close (slots.title, slack.title);
            close (slots.gap, slack.gap);
            close (slots.dropdown, slack.dropdown);
            close (slots.knob, slack.knob);
            close (slots.chip, slack.chip);
        }
    }

    content.removeFromLeft (slots.title);
    content.removeFromLeft (slots.gap);

    // Kept at its full width even when less than that is left: it then stands out
    // on both sides of its slot rather than cutting its items short.
    const auto dropdownSlice = content.removeFromLeft (slots.dropdown);
    colourDropdown->setBounds (dropdownSlice.withSizeKeepingCentre (slots.dropdown, dropdownHeight));
    content.removeFromLeft (slots.gap);

    levelChip->setBounds (centredInStrip (content.removeFromRight (slots.chip), stripChipHeight));
    content.removeFromRight (slots.gap);

    levelKnob->setBounds (knobInStrip (content, slots.knob));
    content.removeFromRight (slots.knob + slots.gap);

    routingBar->setBounds (centredInStrip (content, routingBarHeight));
}
} // namespace vestrel::ui::widgets
