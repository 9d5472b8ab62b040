#include "ui/Editor.h"

#include "processor/PluginProcessor.h"
#include "ui/DisplayScale.h"
#include "ui/Grain.h"
#include "ui/SettingsFile.h"
#include "ui/binding/ReadingOrderTraverser.h"
#include "ui/binding/SharedTick.h"
#include "ui/Theme.h"
#include "ui/platform/XErrorFilter.h"
#include "ui/views/BrowseView.h"
#include "ui/views/SingleCanvasView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vestrel::ui
{
namespace
{
// The logical canvas every view is laid out on, before the display scale.
constexpr int logicalWidth = 1100;
constexpr int logicalHeight = 680;
constexpr double logicalAspectRatio = static_cast<double> (logicalWidth) / static_cast<double> (logicalHeight);

// Where the views sit on the canvas.
const juce::Rectangle<int> headerBounds { 0, 0, 1100, 64 };
const juce::Rectangle<int> footerBounds { 0, 648, 1100, 32 };
const juce::Rectangle<int> canvasBounds { 0, 72, 1100, 568 };
const juce::Rectangle<int> browserBounds { 0, 0, 1100, 680 };
const juce::Rectangle<int> settingsPanelBounds { 740, 72, 360, 568 };
const juce::Rectangle<int> matrixSlideOutBounds { 8, 320, 1084, 320 };

// The footer's size until the first layout.
constexpr int initialFooterHeight = 28;

// The footer and the title follow the processor this often: quick enough that the
// dirty marker appears while the hand is still on the knob, slow enough to cost nothing.
constexpr int refreshIntervalMs = 50;
// A tooltip waits this long under a still mouse.
constexpr int tooltipDelayMs = 600;

// The audio has only one voice, so the footer always counts one.
constexpr int voiceCountShown = 1;

bool sameScale (float a, float b) noexcept { return juce::approximatelyEqual (a, b); }

//==============================================================================
// JUCE 7 draws a pop-up menu or an alert window in the process's default
// look-and-feel, not in that of the component it belongs to. While editors are
// open, the default is the look-and-feel of the one opened last; when that one
// closes, the default goes back to the editor opened before it, and when the last
// editor closes, to whatever the default was before the first one opened.
struct DefaultLookAndFeelRecord
{
    std::vector<juce::LookAndFeel*> openEditors; // oldest first
    juce::WeakReference<juce::LookAndFeel> defaultBeforeEditors;
};

DefaultLookAndFeelRecord& defaultLookAndFeelRecord()
{
    static DefaultLookAndFeelRecord record;
    return record;
}

void makeDefaultWhileOpen (juce::LookAndFeel& editorLookAndFeel)
{
    auto& record = defaultLookAndFeelRecord();

    if (record.openEditors.empty())
        record.defaultBeforeEditors = &juce::LookAndFeel::getDefaultLookAndFeel();

    record.openEditors.push_back (&editorLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&editorLookAndFeel);
}

void stopBeingDefault (juce::LookAndFeel& editorLookAndFeel)
{
    auto& record = defaultLookAndFeelRecord();
    auto& open = record.openEditors;
    open.erase (std::remove (open.begin(), open.end(), &editorLookAndFeel), open.end());

    // Someone else may have chosen a default since; only ours is handed back.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &editorLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (open.empty() ? record.defaultBeforeEditors.get() : open.back());

    if (open.empty())
        record.defaultBeforeEditors = nullptr;
}
} // namespace

//==============================================================================
float snapDisplayScale (float x) noexcept
{
    auto best = displayScaleSteps.front();
    auto bestDistance = std::abs (x - best);

    for (const auto step : displayScaleSteps)
    {
        if (const auto distance = std::abs (x - step); distance < bestDistance)
        {
            best = step;
            bestDistance = distance;
        }
    }

    return best;
}

juce::Rectangle<int> windowBoundsForScale (float scale) noexcept
{
    return { juce::roundToInt (static_cast<float> (logicalWidth) * scale),
             juce::roundToInt (static_cast<float> (logicalHeight) * scale) };
}

//==============================================================================
void Editor::SnapScaleConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                                const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    const auto scale = snapDisplayScale ((static_cast<float> (bounds.getWidth()) / static_cast<float> (logicalWidth)
                                          + static_cast<float> (bounds.getHeight()) / static_cast<float> (logicalHeight))
                                         * 0.5f);
    const auto snapped = windowBoundsForScale (scale);
    bounds.setSize (snapped.getWidth(), snapped.getHeight());

    // The edge held by the hand moves; the opposite one stays put.
    if (isStretchingLeft && ! isStretchingRight)
        bounds.setX (previousBounds.getRight() - bounds.getWidth());

    if (isStretchingTop && ! isStretchingBottom)
        bounds.setY (previousBounds.getBottom() - bounds.getHeight());
}

//==============================================================================
Editor::Editor (VestrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      header (p.apvts),
      matrixSlideOut (p)
{
    keepOwnXErrorsFromHost();
    tooltipWindow.emplace (this, tooltipDelayMs);

    // The page's background fills the whole window: what lies behind the editor (the
    // host's wrapper) is never drawn for a repaint.
    setOpaque (true);

    footer.setInterceptsMouseClicks (false, false);
    footer.setSize (logicalWidth, initialFooterHeight);

    setLookAndFeel (&lookAndFeel);
    makeDefaultWhileOpen (lookAndFeel);

    // The page itself takes the keyboard focus when the focus comes back to the editor
    // and no control is meant to have it (a rename ends, a menu opened from the preset
    // name closes): its keys go on to the editor's shortcuts, where the framework would
    // otherwise hand the focus to the first control that takes it (an arrow that Return
    // presses, a knob that the arrow keys turn).
    content.setWantsKeyboardFocus (true);

    addAndMakeVisible (content);
    content.addAndMakeVisible (header);
    content.addAndMakeVisible (footer);

    canvas = std::make_unique<views::SingleCanvasView> (processor);
    canvas->onOpenMatrix = [this] { showOverlay (matrixOverlay); };
    browser = std::make_unique<views::BrowseView> (processor, catalogue);

    content.addAndMakeVisible (*canvas);
    content.addChildComponent (*browser);
    content.addChildComponent (matrixSlideOut);
    matrixSlideOut.onClose = [this] { showOverlay (synthPage); };
    content.addChildComponent (settingsPanel);
    settingsPanel.onClose = [this] { showOverlay (synthPage); };
    settingsPanel.onScaleChosen = [this] (float scale) { setDisplayScale (scale); };
    settingsPanel.onRevealUserFolder = [this] { revealUserPresetFolder(); };

    settingsFile = sharedSettingsFile();
    displayScale = snapDisplayScale (static_cast<float> (readDisplayScale (*settingsFile)));

    const auto smallest = windowBoundsForScale (displayScaleSteps.front());
    const auto largest = windowBoundsForScale (displayScaleSteps.back());
    scaleConstrainer.setSizeLimits (smallest.getWidth(), smallest.getHeight(), largest.getWidth(), largest.getHeight());
    scaleConstrainer.setFixedAspectRatio (logicalAspectRatio);
    setConstrainer (&scaleConstrainer);
    setResizable (true, true);

    const auto size = windowBoundsForScale (displayScale);
    setSize (size.getWidth(), size.getHeight());
    applyContentTransform();

    wireCallbacks();

    followPresetRecord();

    showOverlay (synthPage);

    // The controls' shared tick rests while every editor's window is hidden.
    SharedTick::setWindowShown (this, windowWatch.isShown());

    // The timer starts once the editor is on screen.
    if (onScreen.isOnScreen())
        onScreenChanged (true);
}

Editor::~Editor()
{
    // Their callbacks, when they come, find the dialogs gone and do nothing.
    for (auto* dialog : { &saveDialog, &replaceDialog, &noticeDialog })
        delete dialog->getComponent();

    setLookAndFeel (nullptr);
    stopBeingDefault (lookAndFeel);
    OnScreenWatch::forgetWindow (*this);
    SharedTick::forgetWindow (this);
}

void Editor::wireCallbacks()
{
    header.onBrowse = [this] { showOverlay (browserOverlay); };
    header.onOpenSettings = [this] { showOverlay (settingsOverlay); };
    header.onPreviousPreset = [this] { selectPresetIndex (currentPresetIndex - 1); };
    header.onNextPreset = [this] { selectPresetIndex (currentPresetIndex + 1); };

    auto& strip = header.presetStrip;
    strip.onRename = [this] (const juce::String& name)
    {
        // A rename keeps the preset as edited or clean as it was.
        processor.setPresetName (name);
        refreshPresetTitle();
    };
    // The title may carry the dirty marker; a rename starts from the name alone.
    strip.nameToEdit = [this] { return shownPresetName(); };
    strip.onSave = [this] { saveCurrentPreset (false); };
    strip.onSaveAs = [this] { saveCurrentPreset (true); };
    strip.onLoadFromFile = [this] { loadPresetFromFile(); };
    strip.onRevealFolder = [this] { revealUserPresetFolder(); };

    browser->onClose = [this] { showOverlay (synthPage); };
    browser->onPresetChosen = [this] (juce::String xmlFile) { onBrowserPresetChosen (xmlFile); };
}

//==============================================================================
void Editor::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);

    // Drawn while the window was thought hidden: it may have been shown, with the
    // server's word of it still on its way. It is asked at once, after this frame.
    if (! windowWatch.isShown() && ! windowCheckPosted)
    {
        windowCheckPosted = true;
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<Editor> (this)]
                                         {
                                             if (editor != nullptr)
                                             {
                                                 editor->windowCheckPosted = false;
                                                 editor->windowWatch.check();
                                             }
                                         });
    }
}

void Editor::paintOverChildren (juce::Graphics& g)
{
    // In the window's own pixels, so the grain is as fine at every display scale.
    const bool windowPixels = juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);

    if (windowPixels && layGrainIntoWindow (g))
        return;

    if (grainImage.isNull())
        grainImage = grain::makeTileImage();

    g.setOpacity (1.0f);

    // Where the editor's pixels are the window's, the tiles are laid one by one over
    // the area being repainted: the same blend as a tiled fill, pixel for pixel,
    // without the wrap-around it works out for every pixel.
    if (windowPixels)
    {
        const auto area = g.getClipBounds();
        const auto firstTile = [] (int edge) { return edge - juce::negativeAwareModulo (edge, grain::tileSize); };

        for (int y = firstTile (area.getY()); y < area.getBottom(); y += grain::tileSize)
            for (int x = firstTile (area.getX()); x < area.getRight(); x += grain::tileSize)
                g.drawImageAt (grainImage, x, y);

        return;
    }

    g.setTiledImageFill (grainImage, 0, 0, 1.0f);
    g.fillRect (getLocalBounds());
}

bool Editor::layGrainIntoWindow (juce::Graphics& g) const
{
    // Only where the editor paints the window's whole repaint, so that what is being
    // repainted of it is exactly the window's repainted area: its own window, or the
    // host's wrapper holding nothing else. Any other case takes the tiles above.
    auto* window = dynamic_cast<WindowGraphicsContext*> (&g.getInternalContext());
    auto* parent = getParentComponent();

    if (window == nullptr || window->target.getFormat() != juce::Image::ARGB || isTransformed()
        || (parent != nullptr && (parent->getParentComponent() != nullptr || parent->getNumChildComponents() != 1 || parent->isTransformed())))
        return false;

    // A window's own component stands at (0, 0) of the window, wherever it is on screen.
    const auto topLeft = window->origin + (parent != nullptr ? getPosition() : juce::Point<int>());
    const juce::Rectangle<int> editorArea { topLeft.x, topLeft.y, getWidth(), getHeight() };

    for (const auto& area : window->repainted)
        grain::layOver (window->target, area.getIntersection (editorArea), topLeft);

    return true;
}

std::unique_ptr<juce::ComponentTraverser> Editor::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrderTraverser> (content);
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
        && ! modifiers.isAltDown() && overlayState != synthPage)
    {
        showOverlay (synthPage);
        return true;
    }

    constexpr auto lastStep = displayScaleSteps.size() - 1;

    switch (zoomShortcutFor (key))
    {
        case ZoomShortcut::scaleUp:
            for (size_t i = 0; i < lastStep; ++i)
            {
                if (sameScale (displayScale, displayScaleSteps[i]))
                {
                    setDisplayScale (displayScaleSteps[i + 1]);
                    break;
                }
            }

            return true;

        case ZoomShortcut::scaleDown:
            for (size_t i = lastStep; i > 0; --i)
            {
                if (sameScale (displayScale, displayScaleSteps[i]))
                {
                    setDisplayScale (displayScaleSteps[i - 1]);
                    break;
                }
            }

            return true;

        case ZoomShortcut::scaleReset:
            setDisplayScale (1.0f);
            return true;

        case ZoomShortcut::none:
            break;
    }

    return false;
}

void Editor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto scale = snapDisplayScale ((static_cast<float> (width) / static_cast<float> (logicalWidth)
                                          + static_cast<float> (height) / static_cast<float> (logicalHeight))
                                         * 0.5f);

    if (! sameScale (scale, displayScale))
    {
        displayScale = scale;
        storeDisplayScale();
        settingsPanel.setScale (scale);
    }

    // A host that sized the window freely gets it back at the snapped size, once the
    // host's own resizing has finished. One request at a time, and only for a size the
    // window hasn't been asked to leave already: a host that refuses the snapped size
    // puts the window back where it was, and asking again would go on for ever.
    if (const juce::Rectangle<int> size { width, height }; size != windowBoundsForScale (displayScale) && size != sizeLeftForSnap)
    {
        sizeLeftForSnap = size;

        if (! snapRequestPending)
        {
            snapRequestPending = true;
            juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<Editor> (this)]
                                             {
                                                 if (editor != nullptr)
                                                 {
                                                     editor->snapRequestPending = false;
                                                     editor->setDisplayScale (editor->displayScale);
                                                 }
                                             });
        }
    }

    applyContentTransform();

    header.setBounds (headerBounds);
    footer.setBounds (footerBounds);

    if (canvas != nullptr)
        canvas->setBounds (canvasBounds);

    if (browser != nullptr)
        browser->setBounds (browserBounds);

    settingsPanel.setBounds (settingsPanelBounds);
    matrixSlideOut.setBounds (matrixSlideOutBounds);
}

void Editor::windowShownOrHidden (bool shown)
{
    // The controls first, then the displays: all catch up before the next frame.
    SharedTick::setWindowShown (this, shown);
    OnScreenWatch::setWindowHidden (*this, ! shown);

    if (! shown)
        tooltipWindow.reset();
    else if (! tooltipWindow.has_value())
        tooltipWindow.emplace (this, tooltipDelayMs);

    // Whatever the host's exposure of the window said, all of it is drawn anew: the
    // moving parts alone, drawn while it was hidden, must never be all there is.
    if (shown)
        if (auto* window = getTopLevelComponent())
            window->repaint();
}

void Editor::onScreenChanged (bool on)
{
    if (runTimerWhileOnScreen (*this, refreshIntervalMs, on))
        timerCallback();
}

void Editor::timerCallback()
{
    footer.setSampleRate (processor.getSampleRate());
    footer.setVoiceCount (voiceCountShown);
    footer.setCpuLoad (processor.getCpuLoadPercent());

    followPresetRecord();
}

void Editor::followPresetRecord()
{
    // The record changes behind the editor's back too: a host restores its project
    // while the editor is open, with another name, source or dirty flag.
    const auto dirty = processor.isPresetDirty();
    const auto name = processor.getPresetName();
    const auto source = processor.getPresetSource();

    if (recordShown && dirty == lastDirtyFlag && name == lastPresetName && source == lastPresetSource)
        return;

    // A factory preset named by a new record puts the strip at its place in the bank;
    // nothing is loaded.
    static const juce::String factoryPrefix { "factory:" };

    if ((! recordShown || source != lastPresetSource) && source.startsWith (factoryPrefix))
        setPresetIndexForId (source.substring (factoryPrefix.length()));

    recordShown = true;
    lastDirtyFlag = dirty;
    lastPresetName = name;
    lastPresetSource = source;
    refreshPresetTitle();
}

//==============================================================================
void Editor::showOverlay (int state)
{
    state = juce::jlimit (static_cast<int> (synthPage), static_cast<int> (matrixOverlay), state);
    const bool synthPageShows = state != browserOverlay;

    if (canvas != nullptr)
        canvas->setVisible (synthPageShows);

    if (browser != nullptr)
        browser->setVisible (state == browserOverlay);

    settingsPanel.setVisible (state == settingsOverlay);
    matrixSlideOut.setVisible (state == matrixOverlay);
    footer.setVisible (synthPageShows);

    switch (state)
    {
        case browserOverlay:
            if (browser != nullptr)
                browser->grabKeyboardFocus();
            break;

        case settingsOverlay:
            settingsPanel.toFront (false);
            settingsPanel.setScale (displayScale);
            settingsPanel.grabKeyboardFocus();
            break;

        case matrixOverlay:
            matrixSlideOut.toFront (false);
            matrixSlideOut.grabKeyboardFocus();
            break;

        default:
            break;
    }

    overlayState = state;
    settingsPanel.setBounds (settingsPanelBounds);
    repaint();
}

void Editor::revealInMatrix (int)
{
    showOverlay (matrixOverlay);
}

void Editor::setDisplayScale (float scale)
{
    displayScale = snapDisplayScale (scale);
    storeDisplayScale();

    const auto size = windowBoundsForScale (displayScale);
    setSize (size.getWidth(), size.getHeight());

    applyContentTransform();
    settingsPanel.setScale (displayScale);
}

void Editor::storeDisplayScale()
{
    if (settingsFile != nullptr)
        writeDisplayScale (*settingsFile, static_cast<double> (displayScale));
}

void Editor::applyContentTransform()
{
    content.setBounds (0, 0, logicalWidth, logicalHeight);
    content.setTransform (juce::AffineTransform::scale (displayScale));
}
} // namespace vestrel::ui
