#include "ui/views/BrowseView.h"

#include "presets/Catalogue.h"
#include "processor/PluginProcessor.h"
#include "ui/FactoryPresetLoad.h"
#include "ui/SettingsFile.h"
#include "ui/Theme.h"
#include "ui/widgets/DetailPanel.h"
#include "ui/widgets/PresetList.h"
#include "ui/widgets/Sidebar.h"

#include <algorithm>

namespace vestrel::ui::views
{
namespace
{
using widgets::DetailPanel;
using widgets::PresetList;
using widgets::Sidebar;

// The category selected when the page opens, if the bank has it; otherwise "ALL".
constexpr const char* initialCategoryId = "reese-jungle-dnb";

// The three columns sit at fixed places whatever the page's size.
const juce::Rectangle<int> sidebarArea { 0, 0, 220, 680 };
const juce::Rectangle<int> listArea { 220, 0, 600, 680 };
const juce::Rectangle<int> detailArea { 820, 0, 280, 680 };

juce::String sortLabel (bool alphabetical)
{
    return juce::String (juce::CharPointer_UTF8 (alphabetical ? "SORT \xc2\xb7 A\xe2\x86\x92Z" : "SORT \xc2\xb7 RECENT"));
}
} // namespace

//==============================================================================
class BrowseView::Impl : public juce::Component
{
public:
    Impl (BrowseView& owner, VestrelAudioProcessor& processorToUse, const presets::Catalogue& catalogueToUse)
        : view (owner), processor (processorToUse), catalogue (catalogueToUse)
    {
        favouritesFile = sharedSettingsFile();

        sidebar = std::make_unique<Sidebar>();
        presetList = std::make_unique<PresetList>();
        detailPanel = std::make_unique<DetailPanel>();
        addAndMakeVisible (*sidebar);
        addAndMakeVisible (*presetList);
        addAndMakeVisible (*detailPanel);

        sidebar->rows = widgets::buildSidebarCategories (catalogue);
        const auto initial = std::find_if (sidebar->rows.begin(), sidebar->rows.end(),
                                           [] (const widgets::SidebarCategory& row) { return row.id == initialCategoryId; });
        sidebar->selectedRow = initial != sidebar->rows.end() ? static_cast<int> (initial - sidebar->rows.begin()) : 0;

        sidebar->onCategoryChanged = [this] (int row)
        {
            sidebar->selectedRow = row;
            rebuildList();
        };
        presetList->onSelect = [this] (int row)
        {
            presetList->selectedRow = row;
            updateDetail();
        };
        presetList->onLoad = [this] (int row) { loadAndClose (row); };
        presetList->onAudition = [this] (int row)
        {
            if (const auto* entry = entryAt (row); entry != nullptr && entry->available)
                auditionEntry (*entry);
        };
        presetList->onSearchChanged = [this] (juce::String text)
        {
            searchText = text;
            rebuildList();
        };
        presetList->onSortToggled = [this] { toggleSort(); };
        // The search box takes the keys a text box needs, but Esc still leaves the
        // browser from there as from anywhere else on the page; the search stays.
        presetList->searchEditor->onEscapeKey = [this]
        {
            if (view.onClose)
                view.onClose();
        };
        detailPanel->onLoad = [this]
        {
            if (presetList->selectedRow >= 0)
                loadAndClose (presetList->selectedRow);
        };
        detailPanel->onFavouriteToggled = [this] { toggleFavourite(); };

        // JUCE hands the keyboard focus of a click on a component that doesn't want
        // it to the first child that does: a click on a category or a preset row
        // would land the focus in the search box, which swallows the arrows, Return
        // and Escape. Clicks on the rows give the focus back to the page instead.
        for (juce::Component* column : { static_cast<juce::Component*> (sidebar.get()),
                                         static_cast<juce::Component*> (presetList.get()) })
        {
            column->setMouseClickGrabsKeyboardFocus (false);
            column->addMouseListener (this, false);
        }

        presetList->setSortLabel (sortLabel (sortAlphabetical));
        rebuildList();
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    void resized() override
    {
        sidebar->setBounds (sidebarArea);
        presetList->setBounds (listArea);
        detailPanel->setBounds (detailArea);
    }

    // Clicks on the two columns' rows (see the constructor), and on any bare page area.
    void mouseDown (const juce::MouseEvent&) override
    {
        if (view.isShowing())
            view.grabKeyboardFocus();
    }

    //==========================================================================
    // The entries of the selected category that pass the search, in name or
    // catalogue order; the selection goes back to the first of them.
    void rebuildList()
    {
        std::vector<const presets::PresetEntry*> shown;

        if (juce::isPositiveAndBelow (sidebar->selectedRow, static_cast<int> (sidebar->rows.size())))
            shown = sidebar->rows[static_cast<size_t> (sidebar->selectedRow)].entries;

        // Name first, then the description; nothing else is searched.
        if (const auto query = searchText.trim().toLowerCase(); query.isNotEmpty())
            shown.erase (std::remove_if (shown.begin(), shown.end(),
                                         [&query] (const presets::PresetEntry* entry)
                                         {
                                             return ! entry->displayName.toLowerCase().contains (query)
                                                    && ! entry->description.toLowerCase().contains (query);
                                         }),
                         shown.end());

        // Digits compare as numbers ("pad 9" before "pad 10"); names that compare
        // equal keep their catalogue order. Nothing records recent use, so the
        // other mode is catalogue order.
        if (sortAlphabetical)
            std::stable_sort (shown.begin(), shown.end(),
                              [] (const presets::PresetEntry* a, const presets::PresetEntry* b)
                              { return a->displayName.compareNatural (b->displayName, false) < 0; });

        presetList->entries = std::move (shown);
        presetList->selectedRow = presetList->entries.empty() ? -1 : 0;
        presetList->auditionRow = -1;
        presetList->scrollOffset = 0;
        presetList->repaint();
        updateDetail();
    }

    void updateDetail()
    {
        selectedEntry = entryAt (presetList->selectedRow);

        if (selectedEntry == nullptr)
        {
            // The star keeps whatever it showed last.
            detailPanel->setEntry (nullptr, {});
            return;
        }

        detailPanel->setEntry (selectedEntry, categoryNameOf (*selectedEntry));
        detailPanel->setFavourite (readFavourite (*favouritesFile, selectedEntry->xmlFile));
    }

    // The arrow keys: the selection moves and scrolls into view; no click is reported.
    void moveSelection (int delta)
    {
        const auto count = static_cast<int> (presetList->entries.size());

        if (count == 0)
            return;

        const auto target = juce::jlimit (0, count - 1, presetList->selectedRow + delta);

        if (target == presetList->selectedRow)
            return;

        presetList->selectedRow = target;
        presetList->ensureRowVisible (target);
        presetList->repaint();
        updateDetail();
    }

    // The audition: the sound changes, the preset's name, source and catalogue
    // position do not, and the page stays open. The sound is no longer the named
    // preset's, so the preset counts as edited: a quick save can't pass the
    // auditioned sound off as the preset the title names.
    void auditionEntry (const presets::PresetEntry& entry)
    {
        if (loadFactoryPreset (processor, entry))
            processor.markPresetDirty();
    }

    // A load that didn't happen is not reported, and the page stays open, as for an
    // entry that isn't there.
    void loadAndClose (int row)
    {
        const auto* entry = entryAt (row);

        if (entry == nullptr || ! entry->available || ! loadFactoryPreset (processor, *entry))
            return;

        presetList->auditionRow = -1;
        presetList->repaint();

        // The editor's reaction may rebuild a good deal; stop if it took the page away.
        const juce::Component::SafePointer<BrowseView> alive (&view);

        if (view.onPresetChosen)
            view.onPresetChosen (entry->xmlFile);

        if (alive != nullptr && view.onClose)
            view.onClose();
    }

    void toggleSort()
    {
        sortAlphabetical = ! sortAlphabetical;
        presetList->setSortLabel (sortLabel (sortAlphabetical));
        rebuildList();
    }

    void toggleFavourite()
    {
        if (selectedEntry == nullptr)
            return;

        const auto isFavourite = ! readFavourite (*favouritesFile, selectedEntry->xmlFile);
        writeFavourite (*favouritesFile, selectedEntry->xmlFile, isFavourite);
        detailPanel->setFavourite (isFavourite);
    }

    int selectedRow() const { return presetList->selectedRow; }

private:
    const presets::PresetEntry* entryAt (int row) const
    {
        if (! juce::isPositiveAndBelow (row, static_cast<int> (presetList->entries.size())))
            return nullptr;

        return presetList->entries[static_cast<size_t> (row)];
    }

    // The name of the category that holds this very record, not just an equal one.
    juce::String categoryNameOf (const presets::PresetEntry& entry) const
    {
        for (const auto& category : catalogue.categories)
            for (const auto& candidate : category.presets)
                if (&candidate == &entry)
                    return category.name;

        return {};
    }

    BrowseView& view;
    VestrelAudioProcessor& processor;
    const presets::Catalogue& catalogue;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<PresetList> presetList;
    std::unique_ptr<DetailPanel> detailPanel;
    juce::String searchText;
    bool sortAlphabetical = true;
    const presets::PresetEntry* selectedEntry = nullptr;
    // Declared last so it goes first: the store writes anything unsaved when the
    // last handle goes, before the columns are taken down.
    std::shared_ptr<SettingsFile> favouritesFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

//==============================================================================
BrowseView::BrowseView (VestrelAudioProcessor& processor, const presets::Catalogue& catalogue)
{
    impl = std::make_unique<Impl> (*this, processor, catalogue);
    addAndMakeVisible (*impl);
    setWantsKeyboardFocus (true);
}

BrowseView::~BrowseView() = default;

void BrowseView::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);
}

bool BrowseView::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (! onClose)
            return false;

        onClose();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey))
    {
        impl->moveSelection (-1);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        impl->moveSelection (1);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (impl->selectedRow() >= 0)
            impl->loadAndClose (impl->selectedRow());

        return true;
    }

    return false;
}

void BrowseView::resized()
{
    impl->setBounds (getLocalBounds());
}
} // namespace vestrel::ui::views
