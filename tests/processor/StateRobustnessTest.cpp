/*
 * Feeds thousands of generated chunks and preset trees to the processor's two loaders,
 * setStateInformation and loadStateXml, and after each one checks that parameters stay finite and
 * in range and that bindings stay valid. The fixture prepares one processor, moves it off its
 * defaults, and saves a second, differently set processor to get the valid chunk that most inputs
 * are damaged from. feed and feedPreset snapshot the processor before and after a load and demand
 * equality when the input must be refused. Both then run checkInvariants and countAndListen, which
 * plays a note through every hundredth state. Whether an input must be refused is predicted by
 * parsedChunk, which applies the framing rules, and isOwnTree, which applies the root rules; the
 * seeded generator repeats the same inputs on every run.
 */
#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"
#include "processor/XmlNesting.h"

#include <cmath>
#include <functional>

// Thousands of damaged, hostile and odd states, fed to both loaders. Whatever comes
// in: no crash, no hang, every parameter finite and inside its range, only valid
// bindings, audio without NaN afterwards; and a chunk the format refuses changes
// nothing at all. Deterministic, so a failure names the input that caused it.
namespace
{
using namespace vestrel::testing;

class StateRobustness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        // Preparing here lets countAndListen call processBlock on this processor later.
        processor.prepareToPlay (sampleRate, blockSize);
        // Non-default state means any reset performed by a load that should have been refused
        // shows up in the snapshot comparison.
        makeEverythingNonDefault (processor);

        InspectableProcessor source;
        makeEverythingNonDefault (source);
        // The source differs from the fixture's processor (cutoff 4321 against 1000), so accepting
        // the valid chunk visibly changes state.
        setParameter (source, "filterCutoff", 4321.0f);
        validChunk = saveState (source);
        validText = textOf (validChunk);
        // rfind gives the offset of the last "</PARAMS>" and 9 is that tag's length, so a tag
        // found at offset 700 gives 709 bytes of text needed for a complete tree.
        closingEnd = static_cast<int> (validText.toStdString().rfind ("</PARAMS>")) + 9;
    }

    // Feeds one chunk. `refused` says the format must turn it away.
    void feed (const juce::MemoryBlock& chunk, bool refused, const juce::String& what)
    {
        // The before snapshot then always holds false, so a refused chunk that sets the flag fails
        // the comparison, and an accepted one can be counted.
        processor.resetRequested = false; // every accepted chunk raises it
        const auto before = snapshotOf (processor);
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        const auto after = snapshotOf (processor);

        if (refused)
        {
            // Every field is compared, including resetRequested, so a refused chunk may not touch
            // parameters, bindings, preset info or view.
            ASSERT_TRUE (after == before) << what << " (input " << inputs << ") was not refused";
        }
        // Acceptance is read from the raised flag rather than predicted, and feeds the final check
        // that some damaged chunks still load.
        if (after.resetRequested)
            ++accepted;

        checkInvariants (what);
        countAndListen (what);
    }

    void feedPreset (const juce::XmlElement& xml, bool refused, const juce::String& what)
    {
        const auto before = snapshotOf (processor);
        const auto loaded = processor.loadStateXml (xml);
        const auto after = snapshotOf (processor);
        // The preset loader reports its outcome, and that outcome must match the prediction
        // exactly in both directions.
        ASSERT_EQ (loaded, ! refused) << what;

        if (refused)
            ASSERT_TRUE (after == before) << what << " (input " << inputs << ") was not refused";
        else
        {
            // An accepted preset must leave the preset clean and must keep the MIDI bindings and
            // preset name it had before.
            ASSERT_FALSE (after.dirty) << what;
            ASSERT_EQ (after.bindings, before.bindings) << what;
            ASSERT_EQ (after.name, before.name) << what;
        }

        checkInvariants (what);
        countAndListen (what);
    }

    void checkInvariants (const juce::String& what)
    {
        const auto& parameters = processor.parameterList;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& range = parameters[i]->getNormalisableRange();
            // Both the engine's raw value and the host-facing normalised value are checked, since
            // a load could leave one valid and the other not.
            const float raw = processor.apvts.getRawParameterValue (parameters[i]->paramID)->load();
            ASSERT_TRUE (std::isfinite (raw)) << parameters[i]->paramID << " after " << what;
            ASSERT_GE (raw, range.start) << parameters[i]->paramID << " after " << what;
            ASSERT_LE (raw, range.end) << parameters[i]->paramID << " after " << what;
            const float normalised = parameters[i]->getValue();
            ASSERT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << parameters[i]->paramID << " after " << what;
        }
        // Each of the 128 bindings must be -1 or an index into parameterList.
        for (const int binding : processor.bindings())
            ASSERT_TRUE (binding >= -1 && binding < static_cast<int> (parameters.size())) << what;
    }

    // Every so often a note is played through whatever state is loaded.
    void countAndListen (const juce::String& what)
    {
        // Only every hundredth input is played, which keeps thousands of loads quick while audio
        // is still checked across many states.
        if (++inputs % 100 != 0)
            return;

        juce::AudioBuffer<float> block (2, blockSize);
        // Four blocks: a note-on at sample 5 of the first, all notes off at sample 100 of the
        // fourth, with the note cycling through 40 to 79 as inputs grows.
        for (int b = 0; b < 4; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (inputs / 100) % 40, 1.0f), 5);
            if (b == 3)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
            processor.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (channel, i))) << "audio after " << what;
        }
        ++notesPlayed;
    }

    // Whether a parsed state is the processor's own tree: the root "PARAMS" with a
    // "PARAM" child naming one of its parameters. Anything else must be refused.
    bool isOwnTree (const juce::XmlElement* xml) const
    {
        // A null tree, from a failed frame or parse, counts as foreign.
        if (xml == nullptr || xml->getTagName() != "PARAMS")
            return false;

        // One PARAM with a known id is enough; a PARAMS root holding only unknown ids must still
        // be refused.
        for (const auto* child : xml->getChildIterator())
            if (child->getTagName() == "PARAM" && processor.indexOfParameter (child->getStringAttribute ("id")) != -1)
                return true;

        return false;
    }

    // The text a chunk frames, parsed as the processor parses it; null when the
    // framing or the text is refused.
    static std::unique_ptr<juce::XmlElement> parsedChunk (const juce::MemoryBlock& chunk)
    {
        // Swapped on big-endian machines so the in-memory bytes match the little-endian magic that
        // chunkAround appends raw.
        const auto magic = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x21324356));
        juce::int32 length = 0;

        // At least one text byte must follow the 8-byte header, so a chunk of exactly 8 bytes is
        // refused.
        if (chunk.getSize() <= 8 || std::memcmp (chunk.getData(), &magic, 4) != 0)
            return {};

        std::memcpy (&length, static_cast<const char*> (chunk.getData()) + 4, 4);
        // The length is read signed, so any field with its top bit set counts as non-positive and
        // is refused.
        if (length <= 0)
            return {};

        // An overlong length field is clipped to the bytes actually present, so the text never
        // reads past the chunk.
        const auto textBytes = juce::jmin (static_cast<int> (chunk.getSize()) - 8, static_cast<int> (length));
        return vestrel::parseUntrustedXml (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, textBytes));
    }

    juce::MemoryBlock withBytes (const juce::MemoryBlock& chunk, int offset, const void* bytes, size_t size)
    {
        auto copy = chunk;
        copy.copyFrom (bytes, offset, size);
        return copy;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    InspectableProcessor processor;
    juce::MemoryBlock validChunk;
    juce::String validText;
    int closingEnd = 0; // bytes of text up to and including "</PARAMS>"
    int inputs = 0, accepted = 0, notesPlayed = 0;
    // A fixed seed makes every run produce the same inputs, so a failure message's input number
    // identifies one case.
    juce::Random random { 20261212 };
};

TEST_F (StateRobustness, RandomBytesAndDamagedChunks)
{
    const auto magic = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x21324356));

    // Random bytes, half of them behind the right magic.
    for (int n = 0; n < 1500; ++n)
    {
        // Every third chunk is under 12 bytes, so sizes around the 8-byte header limit come up
        // often.
        juce::MemoryBlock chunk (static_cast<size_t> (random.nextInt (n % 3 == 0 ? 12 : 400)));
        for (size_t i = 0; i < chunk.getSize(); ++i)
            chunk[i] = static_cast<char> (random.nextInt (256));
        if (n % 2 == 0 && chunk.getSize() >= 4)
            chunk.copyFrom (&magic, 0, 4);

        juce::int32 length = 0;
        if (chunk.getSize() >= 8)
            std::memcpy (&length, static_cast<const char*> (chunk.getData()) + 4, 4);
        // Only the framing checks are predicted here; random text behind a valid header gets no
        // refusal assertion, only the invariants.
        const bool refused = chunk.getSize() <= 8 || std::memcmp (chunk.getData(), &magic, 4) != 0 || length <= 0;
        ASSERT_NO_FATAL_FAILURE (feed (chunk, refused, "random bytes " + juce::String (n)));
    }

    // A valid chunk cut short anywhere: without its closing tag it can't parse.
    for (int n = 0; n < 800; ++n)
    {
        const auto size = static_cast<size_t> (random.nextInt (static_cast<int> (validChunk.getSize())));
        // Subtracting the header gives the text bytes kept; with closingEnd 709, a cut to 716
        // bytes keeps 708 and loses the closing tag.
        const bool refused = static_cast<int> (size) - 8 < closingEnd;
        ASSERT_NO_FATAL_FAILURE (feed (juce::MemoryBlock (validChunk.getData(), size), refused, "cut to " + juce::String (size)));
    }

    // Length fields of every kind in front of the valid text.
    const juce::int64 lengths[] = { 0, -1, -1000, std::numeric_limits<juce::int32>::min(), 1, 8, closingEnd - 1,
                                    closingEnd, closingEnd + 1, 1 << 20, std::numeric_limits<juce::int32>::max(),
                                    0xffffffffLL };
    for (const auto length : lengths)
    {
        // Each value is cut to 32 bits and read signed as the loader reads it, so 0xffffffff
        // becomes -1 and is refused, while 1 << 20 is clipped to the text present.
        const auto asSigned = static_cast<juce::int32> (static_cast<juce::uint32> (length));
        const bool refused = asSigned <= 0 || asSigned < closingEnd;
        ASSERT_NO_FATAL_FAILURE (feed (chunkAround (validText, length), refused, "length " + juce::String (length)));
    }

    // A few bytes of a valid chunk overwritten: anything may happen but a crash or a
    // parameter out of its range, and a chunk that no longer holds the processor's own
    // tree (a damaged root tag still parses, as JUCE doesn't match close tags) is refused.
    for (int n = 0; n < 1500; ++n)
    {
        auto chunk = validChunk;
        for (int flips = 1 + random.nextInt (6); --flips >= 0;)
        {
            // Every fourth chunk is damaged only in its first 12 bytes, hitting the magic, the
            // length field and the start of the text.
            const auto at = static_cast<size_t> (n % 4 == 0 ? random.nextInt (12) : random.nextInt (static_cast<int> (chunk.getSize())));
            // Even inputs get an arbitrary byte, odd ones an XML punctuation character or a NUL,
            // which damages the markup more often.
            chunk[at] = static_cast<char> (n % 2 == 0 ? random.nextInt (256) : "<>\"'&/=;!?-[]\0"[random.nextInt (14)]);
        }
        // The refusal prediction comes from parsing the damaged chunk the same way the loader
        // does.
        ASSERT_NO_FATAL_FAILURE (feed (chunk, ! isOwnTree (parsedChunk (chunk).get()), "corrupted " + juce::String (n)));
    }

    // The same damage aimed at the root's name, which random bytes seldom hit.
    const auto rootName = 8 + static_cast<int> (validText.toStdString().find ("<PARAMS")) + 1;
    for (int n = 0; n < 200; ++n)
    {
        auto chunk = validChunk;
        // The offset falls within the six characters after the root's "<", so only the root's name
        // changes.
        chunk[static_cast<size_t> (rootName + random.nextInt (6))] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz_-."[random.nextInt (35)];
        const auto parsed = parsedChunk (chunk);
        // Changing a name character leaves the text parseable, so the prediction depends only on
        // whether the root is still "PARAMS".
        ASSERT_NE (parsed, nullptr);
        ASSERT_NO_FATAL_FAILURE (feed (chunk, ! isOwnTree (parsed.get()), "root renamed " + parsed->getTagName()));
    }

    std::cout << inputs << " chunks, " << accepted << " accepted, " << notesPlayed << " notes played\n";
    EXPECT_GT (accepted, 100) << "the damaged chunks should not all be refused";
}

// Well-formed XML with hostile content: everything here parses, so it is loaded,
// and every value must be repaired, clamped or ignored on the way.
TEST_F (StateRobustness, HostileValuesInWellFormedStates)
{
    const char* numbers[] = { "nan", "-nan", "NaN", "inf", "-inf", "Infinity", "1e39", "-1e39", "1e308", "1e-320",
                              "-0", "", " ", "abc", "0x10", "   5", "5abc", "1e", "--1", "99999999999999999999",
                              "3.4028236e38", "-3.4028236e38", "0.5", "17", "-17" };
    const auto anyNumber = [&] { return juce::String (numbers[random.nextInt (static_cast<int> (std::size (numbers)))]); };
    const auto longText = [&] (int length)
    {
        std::vector<juce::juce_wchar> characters;
        for (int i = 0; i < length; ++i)
            characters.push_back (static_cast<juce::juce_wchar> (1 + random.nextInt (0x2fff)));
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.data())));
    };
    const auto& parameters = processor.parameterList;

    for (int n = 0; n < 1500; ++n)
    {
        // Every fiftieth tree has a foreign root name and must be refused whatever it holds.
        juce::XmlElement root (n % 50 == 0 ? "NOTPARAMS" : "PARAMS");

        for (int count = random.nextInt (90); --count >= 0;)
        {
            auto* param = root.createNewChildElement ("PARAM");
            // Kind 0 gives no id, 1 a long random id, the rest a real id; kind 2 drops the value,
            // kinds under 10 use the odd number strings, and kind 3 adds a stray base64 attribute.
            const int kind = random.nextInt (20);
            if (kind != 0)
                param->setAttribute ("id", kind == 1 ? longText (random.nextInt (3000))
                                                     : parameters[static_cast<size_t> (random.nextInt (static_cast<int> (parameters.size())))]->paramID);
            if (kind != 2)
                param->setAttribute ("value", kind < 10 ? anyNumber() : juce::String (random.nextDouble() * 40000.0 - 20000.0));
            if (kind == 3)
                param->setAttribute ("base64:value", "AAAA");
        }

        if (random.nextBool())
        {
            auto* learnt = root.createNewChildElement ("MIDILEARN");
            for (int count = random.nextInt (200); --count >= 0;)
            {
                auto* map = learnt->createNewChildElement (random.nextInt (10) == 0 ? "PAM" : "MAP");
                if (random.nextInt (10) != 0)
                    map->setAttribute ("cc", random.nextBool() ? juce::String (random.nextInt (400) - 100) : anyNumber());
                if (random.nextInt (10) != 0)
                    map->setAttribute ("param", random.nextInt (5) == 0 ? longText (20)
                                                                        : parameters[static_cast<size_t> (random.nextInt (static_cast<int> (parameters.size())))]->paramID);
            }
        }

        // Zero to two UISTATE elements, so duplicates are also fed.
        for (int count = random.nextInt (3); --count >= 0;)
        {
            auto* ui = root.createNewChildElement ("UISTATE");
            if (random.nextBool())
                ui->setAttribute ("presetName", longText (random.nextInt (n % 100 == 0 ? 20000 : 200)));
            if (random.nextBool())
                ui->setAttribute ("presetSource", longText (30));
            ui->setAttribute ("presetDirty", anyNumber());
            ui->setAttribute ("activeView", anyNumber());
        }

        if (random.nextInt (10) == 0)
            root.createNewChildElement ("PARAM")->addTextElement (longText (50));

        // Another root, or no parameter the processor knows: refused.
        const bool refused = ! isOwnTree (&root);

        // Even inputs go through a host chunk, odd ones straight to the preset loader.
        if (n % 2 == 0)
        {
            const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
            ASSERT_NO_FATAL_FAILURE (feed (chunkAround (text), refused, "hostile state " + juce::String (n)));

            // What was taken in is what a save gives back, cleaned as every name is,
            // and that loads again.
            const auto chunk = saveState (processor);
            const auto saved = juce::parseXML (textOf (chunk));
            ASSERT_NE (saved, nullptr);
            // The saved name must equal the first UISTATE's name passed through cleanPresetName,
            // checked only when the state was accepted.
            if (const auto* ui = root.getChildByName ("UISTATE"); ui != nullptr && ! refused)
            {
                ASSERT_EQ (saved->getChildByName ("UISTATE")->getStringAttribute ("presetName"),
                           vestrel::cleanPresetName (ui->getStringAttribute ("presetName")));
            }
            InspectableProcessor reloaded;
            // A fresh processor loading the saved chunk must end with the same preset name,
            // proving the cleaned state loads again.
            loadState (reloaded, chunk);
            ASSERT_EQ (reloaded.getPresetName(), processor.getPresetName());
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE (feedPreset (root, refused, "hostile preset " + juce::String (n)));
        }
    }

    std::cout << inputs << " states, " << accepted << " host chunks accepted, " << notesPlayed << " notes played\n";
}

TEST_F (StateRobustness, NestingAndEntityTricksAreRefused)
{
    const auto nestedText = [] (int levels, const juce::String& where)
    {
        const auto deep = juce::String::repeatedString ("<x>", levels) + juce::String::repeatedString ("</x>", levels);
        return paramsXml ({ { "filterCutoff", "100" } },
                          where == "MIDILEARN" ? "<MIDILEARN>" + deep + "</MIDILEARN>"
                          : where == "PARAM"   ? "<PARAM id=\"octave\" value=\"0\">" + deep + "</PARAM>"
                                               : deep);
    };

    const char* places[] = { "MIDILEARN", "PARAM", "root" };
    for (int n = 0; n < 60; ++n)
    {
        // The first thirty depths lie between 31 and 130, the rest between 1000 and 150999.
        const int levels = n < 30 ? 31 + random.nextInt (100) : 1000 + random.nextInt (150000);
        const juce::String where = places[n % 3];
        // The depth counts the PARAMS root, plus the wrapping element in MIDILEARN or PARAM; 31
        // levels inside PARAM make 33 and are refused, 31 at the root make 32 and load.
        const int depthInAll = levels + (where == "root" ? 1 : 2);
        const auto text = nestedText (levels, where);
        ASSERT_NO_FATAL_FAILURE (feed (chunkAround (text), depthInAll > 32, "nesting " + juce::String (levels) + " in " + where));
    }

    const juce::String tricks[] = {
        "<!DOCTYPE PARAMS [<!ENTITY a \"<PARAM id='filterCutoff' value='55'/>\">]><PARAMS>&a;</PARAMS>",
        "<!DOCTYPE PARAMS SYSTEM \"/etc/passwd\"><PARAMS>&x;</PARAMS>",
        "<!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]><PARAMS><PARAM id=\"filterCutoff\" value=\"&a;\"/></PARAMS>",
        "<PARAMS>&<PARAM id=\"filterCutoff\" value=\"55\"/>;</PARAMS>",
        "<PARAMS><PARAM id=\"filterCutoff\" value=\"&#x;55\"/></PARAMS>",
    };
    // Each doctype, entity or malformed reference text must be refused outright.
    for (const auto& trick : tricks)
        ASSERT_NO_FATAL_FAILURE (feed (chunkAround (trick), true, trick));

    // Parsed trees handed to the preset loader, deep in random places.
    for (int n = 0; n < 40; ++n)
    {
        juce::XmlElement root ("PARAMS");
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", "filterCutoff");
        param->setAttribute ("value", 100 + n);
        const int depth = 2 + random.nextInt (60);
        auto* tip = n % 2 == 0 ? &root : param;
        // Starting at level 1 under the root or 2 under PARAM makes the tree's total depth equal
        // depth either way, so more than 32 must be refused.
        for (int level = (n % 2 == 0 ? 1 : 2); level < depth; ++level)
            tip = tip->createNewChildElement ("x");
        ASSERT_NO_FATAL_FAILURE (feedPreset (root, depth > 32, "preset nested " + juce::String (depth)));
    }
}
} // namespace
