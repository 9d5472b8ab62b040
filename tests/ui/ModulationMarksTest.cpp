#include <gtest/gtest.h>

#include "ui/EditorTestSupport.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/OscCard.h"
#include "ui/widgets/ValueChip.h"

#include <thread>
#include <tuple>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// The marks of two destinations as the page shows them: the strip under the CUTOFF
// chip, and oscillator 1's LEVEL, a chip and a knob above it.
using Marks = std::tuple<juce::String, juce::String, bool>;

struct ModulationMarks : public EditorFixture
{
    void SetUp() override
    {
        auto& e = openEditor();

        for (auto* chip : componentsOfType<ValueChip> (e))
            if (chip->getParameterID() == "filterCutoff")
                cutoffChip = chip;

        for (auto* card : componentsOfType<OscCard> (e))
            if (card->getOscillatorIndex() == 1)
                oscCard = card;

        ASSERT_NE (cutoffChip, nullptr);
        ASSERT_NE (oscCard, nullptr);
    }

    Marks marks() const
    {
        return { cutoffChip->getSourceKey(), oscCard->getColumnChip (OscCard::levelColumn).getSourceKey(),
                 oscCard->getKnob (OscCard::levelColumn).isModulated() };
    }

    // The marks settle once the changes have been heard, on whatever thread they came.
    ::testing::AssertionResult marksBecome (const Marks& expected)
    {
        if (dispatchUntil ([&] { return marks() == expected; }, 3000))
            return ::testing::AssertionSuccess();

        const auto& [cutoff, level, ring] = marks();
        return ::testing::AssertionFailure() << "cutoff strip \"" << cutoff << "\", level strip \"" << level
                                             << "\", level ring " << (ring ? "on" : "off");
    }

    int positionOf (const juce::String& xmlFile) const
    {
        const auto& entries = editor->getCatalogue().allEntries();

        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->xmlFile == xmlFile)
                return static_cast<int> (i) + 1;

        ADD_FAILURE() << "no factory preset " << xmlFile;
        return 1;
    }

    // Automation as a host sends it, from a thread of its own.
    void automate (const char* id, float real)
    {
        std::thread ([&] { changeFromHost (id, real); }).join();
    }

    ValueChip* cutoffChip = nullptr;
    OscCard* oscCard = nullptr;
};

juce::DragAndDropTarget::SourceDetails dragOf (const juce::String& key) { return { key, nullptr, { 10, 10 } }; }
} // namespace

TEST_F (ModulationMarks, FollowTheMatrixAfterEveryKindOfChange)
{
    ASSERT_TRUE (marksBecome ({ "", "", false }));

    // Sources dropped on the chips: LFO 1 on the cutoff, velocity on the level.
    cutoffChip->itemDropped (dragOf ("lfo1"));
    oscCard->getColumnChip (OscCard::levelColumn).itemDropped (dragOf ("velocity"));
    EXPECT_TRUE (marksBecome ({ "lfo1", "velocity", true }));
    juce::MemoryBlock routed;
    processor.getStateInformation (routed);

    // A preset that routes neither takes every mark away; one that routes the cutoff
    // from the mod wheel shows that.
    editor->selectPresetIndex (positionOf ("init_clean.xml"));
    EXPECT_TRUE (marksBecome ({ "", "", false }));
    editor->selectPresetIndex (positionOf ("murk_line.xml"));
    EXPECT_TRUE (marksBecome ({ "modwheel", "", false }));

    // The host restores a project's state.
    processor.setStateInformation (routed.getData(), static_cast<int> (routed.getSize()));
    EXPECT_TRUE (marksBecome ({ "lfo1", "velocity", true }));

    // The host automates the slots: the level's slot turned off, the cutoff's given
    // another source.
    automate ("mod3Source", 0.0f);
    automate ("mod2Source", 2.0f);
    EXPECT_TRUE (marksBecome ({ "key", "", false }));

    // The level's routing back from the knob's menu, then undone.
    oscCard->getKnob (OscCard::levelColumn).handleMenuResult (KnobWidget::modulateFromBase + 1);
    EXPECT_TRUE (marksBecome ({ "key", "velocity", true }));
    // (The tree records changes into the undo list when it copies the parameters
    // into its state, which copyState does at once.)
    auto& undo = *processor.apvts.undoManager;
    processor.apvts.copyState();
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    oscCard->getKnob (OscCard::levelColumn).handleMenuResult (KnobWidget::removeModulation);
    EXPECT_TRUE (marksBecome ({ "key", "", false }));
    processor.apvts.copyState();
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_TRUE (marksBecome ({ "key", "velocity", true }));
}
