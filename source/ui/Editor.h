#pragma once

#include "presets/Catalogue.h"
#include "ui/binding/FocusKeeper.h"
#include "ui/Header.h"
#include "ui/platform/HostWindowWatch.h"
#include "ui/platform/PointerEntry.h"
#include "ui/LookAndFeel.h"
#include "ui/RevealInMatrixHook.h"
#include "ui/binding/OnScreenWatch.h"
#include "ui/widgets/MatrixSlideOut.h"
#include "ui/widgets/SettingsPanel.h"
#include "ui/widgets/StatusFooter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class VestrelAudioProcessor;

namespace vestrel::ui::views
{
class SingleCanvasView;
class BrowseView;
} // namespace vestrel::ui::views

namespace vestrel::ui
{
class SettingsFile;

// The plug-in's window. Everything lives on one logical canvas of 1100 x 680
// pixels, shown at one of the display scales: the header and the footer, the synth
// page, and three overlays (the preset browser, the settings panel, the modulation
// matrix), of which at most one shows. The window owns every view, wires their
// callbacks to its own operations and to the preset actions, answers a few keyboard
// shortcuts, keeps the footer and the preset title up to date from a 50 ms timer and
// lays a fine grain over everything. It is the drag-and-drop container in which the
// modulation-source chips start their drags, and what its knobs' "Reveal in matrix"
// opens.
//
// While nobody can see it (its window hidden by the host, which many hosts do when
// the user closes it), the editor and its displays stop their timers and draw
// nothing; when it can be seen again they catch up at once and the whole window is
// drawn anew.
//
// While any editor is open, the look-and-feel of the last one opened is also the
// process's default, so pop-up menus and alert windows, which don't take their
// owner's look-and-feel, are drawn in the plug-in's look too.
//
// Message thread only.
class Editor : public juce::AudioProcessorEditor,
               public juce::DragAndDropContainer,
               public juce::Timer,
               public MatrixRevealer
{
public:
    // The overlay states: which view covers the synth page.
    enum Overlay : int
    {
        synthPage = 0,
        browserOverlay = 1,
        settingsOverlay = 2,
        matrixOverlay = 3
    };

    // Snaps a window being dragged or resized by its host to the nearest display
    // scale, keeping the edge opposite the one dragged in place.
    class SnapScaleConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

    explicit Editor (VestrelAudioProcessor& processor);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    // Writes the grain straight into the window's image where the editor paints
    // through a WindowGraphicsContext (see LookAndFeel) at the window's scale and
    // paints the window's whole repaint; false, having drawn nothing, where it can't.
    bool layGrainIntoWindow (juce::Graphics&) const;
    // Escape closes an overlay; ctrl + '+' / '=', ctrl + '-' / '_' and ctrl + '0'
    // step the display scale up, down and back to 100 %.
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Every 50 ms while on screen: the footer's figures, and the preset title when
    // the processor's preset record (name, source, dirty flag) changed.
    void timerCallback() override;

    //==========================================================================
    // Shows the synth page alone or one overlay over it (see Overlay), and moves the
    // keyboard focus to what opened. Repeating the current state repeats its steps.
    void showOverlay (int state);
    int getOverlayState() const noexcept { return overlayState; }
    // A knob's "Reveal in matrix": the matrix overlay, whatever the destination.
    void revealInMatrix (int destination) override;

    // Shows the canvas at the scale step nearest to `scale`, resizes the window to
    // match and remembers the choice in the settings file.
    void setDisplayScale (float scale);
    float getDisplayScale() const noexcept { return displayScale; }
    // Writes the display scale to the settings file and saves it at once.
    void storeDisplayScale();
    // Places the logical canvas at the origin, scaled to the display scale.
    void applyContentTransform();

    //==========================================================================
    // Preset actions.

    // Saves the current sound as a user preset file named after the current preset as
    // the title shows it (or "untitled"); with `askForName`, a dialog asks for the
    // name first, suggesting that one. When the
    // file exists and is not the current preset's own, the user is asked whether to
    // replace it.
    void saveCurrentPreset (bool askForName);
    // Writes the current sound to `folder` as a preset file called `name` (cleaned as
    // every preset name is) and makes it the current preset, clean. A file that is a
    // link keeps being one: the file it points to gets the preset. False when the
    // file could not be written: an alert says why, a file already there is as it
    // was, and the current preset is left as it was, dirty marker included.
    bool writeUserPreset (const juce::File& folder, const juce::String& name);
    // Asks the user for a preset file and loads it.
    void loadPresetFromFile();
    // Loads a user preset file (the chooser's result) and makes it the current
    // preset. An empty path (a cancelled chooser) changes nothing and shows nothing;
    // a file that can't be read or isn't a preset changes nothing, and an alert says so.
    void loadUserPresetFile (const juce::File& file);
    // Shows the user preset folder in the system's file browser.
    void revealUserPresetFolder();
    // Loads the factory preset at catalogue position `position` (1-based; clamped to
    // the bank, never wrapping) and makes it the current preset. An entry that can't
    // be loaded only moves the position, so stepping goes on past it; the sound and
    // the current preset stay, and the log says why.
    void selectPresetIndex (int position);
    // Moves the catalogue position to the entry with this file name, if there is one;
    // nothing is loaded.
    void setPresetIndexForId (const juce::String& xmlFile);
    // Takes over a preset the browser has just loaded.
    void onBrowserPresetChosen (const juce::String& xmlFile);
    // Shows the counter (USER PRESET for a user's own preset, which has no place in the
    // bank) and the current preset's name, with " *" while it is edited.
    void refreshPresetTitle();

    int getCurrentPresetIndex() const noexcept { return currentPresetIndex; }

    //==========================================================================
    // The views, for tests and tools that look at them.
    juce::Component& getContent() noexcept { return content; }
    Header& getHeader() noexcept { return header; }
    widgets::StatusFooter& getFooter() noexcept { return footer; }
    widgets::SettingsPanel& getSettingsPanel() noexcept { return settingsPanel; }
    widgets::MatrixSlideOut& getMatrixSlideOut() noexcept { return matrixSlideOut; }
    views::SingleCanvasView* getCanvas() const noexcept { return canvas.get(); }
    views::BrowseView* getBrowser() const noexcept { return browser.get(); }
    const presets::Catalogue& getCatalogue() const noexcept { return catalogue; }
    SnapScaleConstrainer& getScaleConstrainer() noexcept { return scaleConstrainer; }
    // Whether the host lets the window be seen, as the editor last found out.
    bool isWindowShown() const noexcept { return windowWatch.isShown(); }

private:
    void wireCallbacks();
    // Shows the processor's preset record when it differs from the one last shown (or
    // none was shown yet): the title, and the place in the bank of a factory source
    // that changed.
    void followPresetRecord();
    // The catalogue entry at a 1-based position, or null when there is none.
    const presets::PresetEntry* entryAtPosition (int position) const;
    // Asks for a name in a dialog, then saves the preset into `folder`.
    void askForPresetName (const juce::File& folder, const juce::String& suggestedName);
    // Writes the preset, first asking whether to replace a file that is there and is
    // not the current preset's own.
    void savePreset (const juce::File& folder, const juce::String& name);
    bool isCurrentUserPreset (const juce::File& file) const;
    // The current preset's name as the title shows it, without the dirty marker.
    juce::String shownPresetName() const;
    // Shows `dialog` modal (without blocking), centred on the editor, in `slot`, which
    // holds one dialog at a time; `onAnswer` gets the button's result while the
    // editor and the dialog are still there. The dialog goes once answered, or with
    // the editor.
    void openDialog (juce::Component::SafePointer<juce::AlertWindow>& slot, juce::AlertWindow* dialog,
                     std::function<void (Editor&, juce::AlertWindow&, int)> onAnswer);
    // Tells the user something went wrong, with one OK button.
    void showNotice (const juce::String& title, const juce::String& message);
    // The host has hidden the window, or shows it again: the displays inside stop or
    // catch up, and a window shown again is drawn whole.
    void windowShownOrHidden (bool shown);
    // The timer runs while the editor is on screen.
    void onScreenChanged (bool onScreen);

    VestrelAudioProcessor& processor;
    LookAndFeel lookAndFeel;
    presets::Catalogue catalogue;
    // The tooltip window watches the mouse ten times a second, asking the X server
    // where it is: it is there only while the window is shown.
    std::optional<juce::TooltipWindow> tooltipWindow;
    juce::Component content;
    Header header;
    widgets::StatusFooter footer;
    widgets::SettingsPanel settingsPanel;
    widgets::MatrixSlideOut matrixSlideOut;
    std::unique_ptr<views::SingleCanvasView> canvas;
    std::unique_ptr<views::BrowseView> browser;
    int overlayState = synthPage;
    int currentPresetIndex = 1;
    // The preset record as the title last showed it.
    bool recordShown = false;
    bool lastDirtyFlag = false;
    juce::String lastPresetName;
    juce::String lastPresetSource;
    juce::Image grainImage;
    float displayScale = 1.0f;
    std::shared_ptr<SettingsFile> settingsFile;
    SnapScaleConstrainer scaleConstrainer;
    // The pull-back to the snapped size: whether one is on its way, and the last
    // off-snap size the window was asked to leave (a host that refuses the snapped
    // size puts the window back to it, and is not asked again).
    bool snapRequestPending = false;
    juce::Rectangle<int> sizeLeftForSnap;
    // The open dialogs, if any: the name for a save, whether to replace a file, and a
    // notice of a failure. They go with the editor that opened them, so none outlives
    // the plug-in's window.
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    juce::Component::SafePointer<juce::AlertWindow> replaceDialog;
    juce::Component::SafePointer<juce::AlertWindow> noticeDialog;
    // Keeps the keyboard focus where clicks put it, whatever the window manager does.
    FocusKeeper focusKeeper { *this };
    // Whether the host shows the window, and whether the editor is on screen at all.
    bool windowCheckPosted = false;
    HostWindowWatch windowWatch { *this, [this] (bool shown) { windowShownOrHidden (shown); },
                                  [this] (juce::Point<int> pointer, bool buttonHeld)
                                  { claimPointerOnEntry (*this, pointer, buttonHeld); } };
    OnScreenWatch onScreen { *this, [this] (bool on) { onScreenChanged (on); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

//==============================================================================
// The display scale step nearest to `x`; a tie goes to the smaller step
// (0.875 -> 0.75, 1.375 -> 1.25).
float snapDisplayScale (float x) noexcept;

// The window's size at a display scale: the logical canvas times the scale, rounded.
juce::Rectangle<int> windowBoundsForScale (float scale) noexcept;

//==============================================================================
// User preset files.

// The folder user presets are saved to and loaded from: "Vestrel/User" in the
// per-user application-data folder (~/.config on Linux), unless a test has pointed
// it elsewhere. An empty path when there is no application-data folder.
juce::File getUserPresetFolder();

// A preset name as a file name (without ".xml"): trimmed, every character other than
// a letter, a digit, space, '-', '.' or '_' replaced by '_', and a '.' at the start
// too, so the file is never hidden; "preset" when nothing is left; cut to `longestPresetFileStemBytes` bytes of UTF-8 (whole characters), so the
// file and the temporary file written beside it fit every file system's name limit.
juce::String sanitisePresetFileName (const juce::String& name);

// Most file systems take 255 bytes in a name; the hidden temporary file a save writes
// first adds a dot, ".vestrel-tmp-", eight hex digits and ".xml", with room to spare.
constexpr int longestPresetFileStemBytes = 200;

// Points the user preset folder elsewhere for as long as it lives, so tests never
// touch a real user's presets. An empty path puts the real folder back.
class ScopedUserPresetFolderOverride
{
public:
    explicit ScopedUserPresetFolderOverride (const juce::File& folder);
    ~ScopedUserPresetFolderOverride();

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserPresetFolderOverride)
};

// What the editor asks for when it wants a user preset file.
struct PresetFileRequest
{
    juce::String title;
    juce::File startingFolder;
    juce::String pattern;
    int flags = 0;
    // What the dialog opens centred on (the editor), when anything.
    juce::Component::SafePointer<juce::Component> centredOn;
};

// Asks the user for a file without blocking and hands the choice (an empty path
// when cancelled) to `onChosen` once made. By default a juce::FileChooser, native
// where the desktop offers one.
using PresetFileChooser = std::function<void (const PresetFileRequest&, std::function<void (const juce::File&)> onChosen)>;

// The default chooser: the desktop's own dialog where it offers one, else the
// framework's, centred on the request's component.
void showNativeFileChooser (const PresetFileRequest&, std::function<void (const juce::File&)> onChosen);

// Replaces the file dialog for as long as it lives, so tests never open one.
class ScopedPresetFileChooserOverride
{
public:
    explicit ScopedPresetFileChooserOverride (PresetFileChooser chooser);
    ~ScopedPresetFileChooserOverride();

private:
    PresetFileChooser previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedPresetFileChooserOverride)
};
} // namespace vestrel::ui
