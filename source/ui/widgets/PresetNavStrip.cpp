#include "ui/widgets/PresetNavStrip.h"

#include "ui/Theme.h"

#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// The strip's size in the header.
constexpr int stripWidth = 372;
constexpr int stripHeight = 36;

// Layout across the strip: the previous arrow, a gap, the text column, then the next
// arrow and the BROWSE button in the last 132 pixels.
constexpr int arrowWidth = 28;
constexpr int textColumnLeft = 36;
constexpr int rightBlockWidth = 132;
constexpr int browseWidth = 96;
constexpr int browseInsetY = 4;
// The rename editor spans the text column less the gaps on both sides of it.
constexpr int renameEditorWidthReserve = 168;

// The inline rename editor's text sits just off its left edge, at its top.
constexpr int renameIndentLeft = 2;
constexpr int renameIndentTop = 0;
// The selection is the accent at about 30 % so the selected name stays readable.
constexpr juce::uint8 renameSelectionAlpha = 76;

// An idle arrow is a faint card: barely lifted fill and a soft hairline.
constexpr juce::uint8 idleArrowFillAlpha = 26;
constexpr juce::uint8 idleArrowOutlineAlpha = 89;
constexpr float arrowCornerSize = 2.0f;
// The chevron sits inside the button with this margin on every side.
constexpr float chevronInset = 8.0f;
constexpr float chevronThickness = 1.25f;
constexpr float chevronThicknessHovered = 1.5f;

constexpr float browseCornerSize = 4.0f;
constexpr float browseFillAlphaDown = 0.22f;
constexpr float browseFillAlphaHovered = 0.16f;
constexpr float browseOutlineThickness = 1.5f;
constexpr float focusOutlineThickness = 2.0f;

// Menu item ids, as handleMenuResult takes them.
enum MenuItem
{
    saveItem = 1,
    saveAsItem = 2,
    loadFromFileItem = 3,
    revealFolderItem = 4
};

void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// The outline of a rounded box drawn half a pixel in, so a 1 px line lands on whole pixels.
juce::Rectangle<float> outlineBounds (int w, int h)
{
    return { 0.5f, 0.5f, static_cast<float> (juce::jmax (0, w - 1)), static_cast<float> (juce::jmax (0, h - 1)) };
}
} // namespace

//==============================================================================
PresetNavStrip::ArrowButton::ArrowButton (bool pointsRightIn, const juce::String& name)
    : juce::Button (name), pointsRight (pointsRightIn)
{
    setButtonText (name);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (pointsRight ? "Next preset" : "Previous preset");
}

void PresetNavStrip::ArrowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const bool focused = hasKeyboardFocus (false);

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || focused)
    {
        drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, false, focused,
                  isEnabled());
    }
    else
    {
        g.setColour (theme::surface.withAlpha (idleArrowFillAlpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), arrowCornerSize);
        g.setColour (theme::hairline.withAlpha (idleArrowOutlineAlpha));
        g.drawRoundedRectangle (outlineBounds (w, h), arrowCornerSize, 1.0f);
    }

    if (! isEnabled())
        g.setColour (theme::textMuted);
    else
        g.setColour (shouldDrawButtonAsHighlighted ? theme::textBright : theme::text);

    const auto iw = static_cast<float> (juce::jmax (0, w - 16));
    const auto ih = static_cast<float> (juce::jmax (0, h - 16));
    const auto left = chevronInset;
    const auto right = chevronInset + iw;
    const auto tipX = pointsRight ? right : left;
    const auto tailX = pointsRight ? left : right;

    juce::Path chevron;
    chevron.startNewSubPath (tailX, chevronInset);
    chevron.lineTo (tipX, chevronInset + ih * 0.5f);
    chevron.lineTo (tailX, chevronInset + ih);

    g.strokePath (chevron, juce::PathStrokeType (shouldDrawButtonAsHighlighted ? chevronThicknessHovered : chevronThickness,
                                                 juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
PresetNavStrip::BrowseButton::BrowseButton() : juce::Button ("browse")
{
    setButtonText ("browse");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Browse presets");
}

void PresetNavStrip::BrowseButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds();

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        g.setColour (theme::accent.withAlpha (shouldDrawButtonAsDown ? browseFillAlphaDown : browseFillAlphaHovered));
        g.fillRoundedRectangle (bounds.toFloat(), browseCornerSize);
    }

    const bool focused = hasKeyboardFocus (false);
    g.setColour (focused ? theme::accentBright : theme::accent);
    g.drawRoundedRectangle (outlineBounds (getWidth(), getHeight()), browseCornerSize,
                            focused ? focusOutlineThickness : browseOutlineThickness);

    // Always this word, whatever the button's text: the text names the button for tests and tools.
    g.setColour (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted ? theme::textBright : theme::accentPale);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText ("BROWSE", bounds, juce::Justification::centred, true);
}

//==============================================================================
PresetNavStrip::PresetNavStrip()
{
    addAndMakeVisible (previousArrow);
    addAndMakeVisible (nextArrow);
    addAndMakeVisible (browseButton);

    previousArrow.onClick = [this] { call (onPreviousPreset); };
    nextArrow.onClick = [this] { call (onNextPreset); };
    browseButton.onClick = [this] { call (onBrowse); };

    // A click on the text column moves no focus by itself: the framework would hand it
    // to the strip's first button, the previous arrow, which Return or space would then
    // press. The rename editor takes the focus it needs.
    setMouseClickGrabsKeyboardFocus (false);

    // The buttons carry no tip of their own, so this shows over the text column only.
    setTooltip (juce::String::fromUTF8 ("Click name to rename \xc2\xb7 right-click for Save / Load / Reveal folder"));

    setSize (stripWidth, stripHeight);
}

// An open rename editor goes first (it is the last member), then the buttons.
PresetNavStrip::~PresetNavStrip() = default;

void PresetNavStrip::setPresetName (const juce::String& name)
{
    presetName = name;
    repaint();
}

void PresetNavStrip::setPresetCounter (int index, int total)
{
    presetIndex = index;
    presetTotal = total;
    repaint();
}

void PresetNavStrip::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    previousArrow.setBounds (0, 0, juce::jmin (w, arrowWidth), h);

    if (auto* editor = renameEditor.get())
        editor->setBounds (renameEditorBounds());

    nextArrow.setBounds (w - rightBlockWidth, 0, arrowWidth, h);
    browseButton.setBounds (w - browseWidth, browseInsetY, browseWidth, juce::jmax (0, h - 2 * browseInsetY));
}

void PresetNavStrip::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // No background: the header shows through.
    const auto x0 = juce::jmin (w, textColumnLeft);
    const auto textWidth = (w - x0) - rightBlockWidth;
    const auto topHeight = h / 2;

    g.setColour (theme::textDim);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    const auto counter = presetIndex < 1 ? juce::String ("USER PRESET")
                                         : juce::String::formatted ("PRESET %02d / %02d", presetIndex, presetTotal);
    g.drawText (counter.toUpperCase(), x0, 0, textWidth, topHeight, juce::Justification::centredLeft, true);

    // While renaming, the editor stands in for the name.
    if (renameEditor.get() == nullptr)
    {
        // The edited mark always shows: a name too long for the column gives way to
        // it, not the other way round.
        const auto font = makeFont (fontSpecFor (FontRole::body));
        const auto split = presetName.endsWith (editedMark) && font.getStringWidthFloat (presetName) > (float) textWidth;
        const auto name = split ? presetName.dropLastCharacters (editedMark.length()) : presetName;
        const auto markWidth = split ? juce::roundToInt (std::ceil (font.getStringWidthFloat (editedMark))) : 0;
        const auto nameWidth = juce::jmax (0, textWidth - markWidth);

        g.setColour (theme::textBright);
        g.setFont (font);
        g.drawText (name, x0, topHeight, nameWidth, h - topHeight, juce::Justification::centredLeft, true);

        if (split)
            g.drawText (editedMark, x0 + nameWidth, topHeight, markWidth, h - topHeight, juce::Justification::centredLeft,
                        false);
    }
}

bool PresetNavStrip::isOnTextColumn (juce::Point<int> position) const noexcept
{
    const auto w = getWidth();
    return position.x >= juce::jmin (w, textColumnLeft) && position.x < w - rightBlockWidth && position.y >= 0
        && position.y < getHeight();
}

bool PresetNavStrip::isOnNameLine (juce::Point<int> position) const noexcept
{
    const auto h = getHeight();
    return isOnTextColumn (position) && position.y >= h - h / 2;
}

void PresetNavStrip::mouseDown (const juce::MouseEvent& e)
{
    // The counter and the name read as one label, and the tip that offers the menu
    // shows over both: a right click on either opens it.
    if (e.mods.isRightButtonDown())
    {
        if (! isOnTextColumn (e.getPosition()))
            return;

        createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                          [strip = juce::Component::SafePointer<PresetNavStrip> (this)] (int result)
                                          {
                                              if (strip != nullptr)
                                                  strip->handleMenuResult (result);
                                          });
        return;
    }

    if (isOnNameLine (e.getPosition()))
        beginRename();
}

juce::PopupMenu PresetNavStrip::createPresetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (saveItem, "Save preset");
    menu.addItem (saveAsItem, juce::String::fromUTF8 ("Save preset as\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (loadFromFileItem, juce::String::fromUTF8 ("Load preset from file\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (revealFolderItem, "Reveal user preset folder");
    return menu;
}

void PresetNavStrip::handleMenuResult (int result)
{
    switch (result)
    {
        case saveItem: call (onSave); break;
        case saveAsItem: call (onSaveAs); break;
        case loadFromFileItem: call (onLoadFromFile); break;
        case revealFolderItem: call (onRevealFolder); break;
        default: break; // dismissed
    }
}

//==============================================================================
juce::Rectangle<int> PresetNavStrip::renameEditorBounds() const
{
    const auto h = getHeight();
    return { textColumnLeft, h - h / 2, getWidth() - renameEditorWidthReserve, h / 2 };
}

void PresetNavStrip::beginRename()
{
    auto editor = std::make_unique<juce::TextEditor>();

    // Styled before the text goes in: a text editor's font applies only to text added
    // after it is set, and the name must show in the name's own face.
    styleTextEditor (*editor, makeFont (fontSpecFor (FontRole::body)), theme::panel, theme::accent, theme::accent,
                     theme::textBright, theme::accent.withAlpha (renameSelectionAlpha));
    editor->setIndents (renameIndentLeft, renameIndentTop);
    editor->setText (nameToEdit ? nameToEdit() : presetName, true);
    editor->selectAll();
    editor->setBounds (renameEditorBounds());

    // Replaces an editor left open.
    renameEditor.open (std::move (editor), [this] { commitRename(); }, [this] { cancelRename(); });
    repaint();
}

void PresetNavStrip::commitRename()
{
    auto* editor = renameEditor.get();

    if (editor == nullptr)
        return;

    const auto text = editor->getText().trim();

    if (text.isNotEmpty())
    {
        presetName = text;

        if (onRename)
            onRename (presetName);
    }

    closeRenameEditor();
}

void PresetNavStrip::cancelRename()
{
    closeRenameEditor();
}

void PresetNavStrip::closeRenameEditor()
{
    renameEditor.close();
    repaint();
}
} // namespace vestrel::ui::widgets
