/*
 * Tests how the processor saves and loads its whole state. The host chunk written by
 * getStateInformation and read by setStateInformation is magic, a length, one line of XML and a
 * zero byte; the preset tree is handled by copyStateXml and loadStateXml. Helpers from the support
 * header build chunks and parameter texts and take snapshots that compare the full state. Tests
 * cover round trips, chunks that must change nothing, cleaning of values, bindings and names, size
 * limits, dirty tracking, and loads, saves and knob drags running on two threads.
 */
#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"

#include "processor/XmlNesting.h"
#include "ui/widgets/Attachments.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>

namespace
{
using namespace vestrel::testing;

// Collects direct children with the given tag in document order; the pointers stay owned by xml.
std::vector<const juce::XmlElement*> childrenNamed (const juce::XmlElement& xml, const char* tag)
{
    std::vector<const juce::XmlElement*> result;
    for (const auto* child : xml.getChildIterator())
        if (child->hasTagName (tag))
            result.push_back (child);
    return result;
}

// Keeps attribute names in stored order, so a comparison checks both which attributes there are
// and their order.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

// Values pass through the parameter's normalised range on the way in, which may
// move them by a few parts in ten million.
#define EXPECT_VALUE(actual, expected) EXPECT_NEAR ((actual), (expected), std::abs (expected) * 1.0e-5 + 1.0e-6)

// Gives null when the chunk's text does not parse.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
{
    return juce::parseXML (textOf (chunk));
}

TEST (ProcessorState, TheChunkIsMagicLengthOneLineOfXmlAndAZeroByte)
{
    InspectableProcessor processor;
    const auto chunk = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    const auto size = chunk.getSize();

    // The layout is 4 magic bytes, a 4-byte length, the text, then a zero byte, so the length
    // equals size - 9. The size check keeps the reads below in bounds.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length is read as little-endian: byte 4 is the lowest.
    const auto length = static_cast<size_t> (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24));
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, length);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // The explicit length 3 puts the zero character into the search set along with CR and LF.
    EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos) << "one line, no zero inside";
    EXPECT_NE (text.find ("<PARAMS>"), std::string::npos);
}

TEST (ProcessorState, AFreshProcessorSavesEveryParameterAndACleanEmptyRecord)
{
    InspectableProcessor processor;
    const auto xml = xmlOf (saveState (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));

    // Expects 82 entries, each holding its parameter's default in real units, which is the
    // normalised default converted through the parameter's range.
    const auto params = childrenNamed (*xml, "PARAM");
    ASSERT_EQ (params.size(), 82u);
    std::set<juce::String> ids;
    for (const auto* param : params)
    {
        ids.insert (param->getStringAttribute ("id"));
        auto& parameter = processor.parameter (param->getStringAttribute ("id").toRawUTF8());
        EXPECT_FLOAT_EQ (static_cast<float> (param->getDoubleAttribute ("value")),
                         parameter.convertFrom0to1 (parameter.getDefaultValue()))
            << param->getStringAttribute ("id");
    }
    // 82 distinct ids means no parameter is written twice.
    EXPECT_EQ (ids.size(), 82u);

    // With no bindings the MIDILEARN element is left out, not written empty.
    EXPECT_TRUE (childrenNamed (*xml, "MIDILEARN").empty());
    const auto uiStates = childrenNamed (*xml, "UISTATE");
    ASSERT_EQ (uiStates.size(), 1u);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), uiStates[0]) << "the record comes last";
    // A fresh record holds only presetDirty and activeView, in that order; it has no name or
    // source attributes.
    EXPECT_EQ (attributeNames (*uiStates[0]), juce::StringArray ("presetDirty", "activeView"));
    EXPECT_EQ (uiStates[0]->getStringAttribute ("presetDirty"), "0");
    EXPECT_EQ (uiStates[0]->getStringAttribute ("activeView"), "0");
}

TEST (ProcessorState, BindingsAndTheRecordAreWrittenInTheirFixedOrder)
{
    InspectableProcessor processor;
    makeEverythingNonDefault (processor);
    // makeEverythingNonDefault already binds controllers 1 and 7, so adding 74 checks that
    // bindings are written in rising controller order.
    learnController (processor, "filterCutoff", 74);

    const auto text = textOf (saveState (processor));
    EXPECT_TRUE (text.contains ("<MIDILEARN><MAP cc=\"1\" param=\"octave\"/><MAP cc=\"7\" param=\"filterReso\"/>"
                                "<MAP cc=\"74\" param=\"filterCutoff\"/></MIDILEARN>"))
        << text;
    EXPECT_TRUE (text.endsWith ("<UISTATE presetName=\"Lead\" presetSource=\"user:lead\" presetDirty=\"1\" "
                                "activeView=\"2\"/></PARAMS>"))
        << text;
}

TEST (ProcessorState, AHostLoadRestoresEverythingAndRequestsAReset)
{
    InspectableProcessor original;
    makeEverythingNonDefault (original);
    const auto expected = snapshotOf (original);

    InspectableProcessor restored;
    // A learn started before the load is still pending after it, as the check on pendingLearn
    // below shows.
    restored.beginMidiLearn ("legato"); // a pending learn is no part of the state
    loadState (restored, saveState (original));
    auto got = snapshotOf (restored);

    EXPECT_TRUE (got.resetRequested);
    EXPECT_EQ (got.pendingLearn, restored.indexOfParameter ("legato"));
    // The two fields a load is expected to differ in are copied over, so the whole-snapshot
    // comparison covers everything else.
    got.resetRequested = expected.resetRequested;
    got.pendingLearn = expected.pendingLearn;
    EXPECT_TRUE (got == expected);
    EXPECT_EQ (got.raw, expected.raw);
    EXPECT_EQ (got.bindings, expected.bindings);
    EXPECT_EQ (got.name, "Lead");
    EXPECT_EQ (got.source, "user:lead");
    EXPECT_TRUE (got.dirty);
    EXPECT_EQ (got.activeView, 2);
}

TEST (ProcessorState, SavingWhatWasLoadedKeepsOneCurrentRecord)
{
    InspectableProcessor first;
    makeEverythingNonDefault (first);

    InspectableProcessor second;
    // Save, load, rename, save, then load and save again: the name must survive, and there must be
    // exactly one record and one binding element each time.
    loadState (second, saveState (first));
    second.setPresetName ("Renamed");
    const auto secondChunk = saveState (second);

    InspectableProcessor third;
    loadState (third, secondChunk);
    const auto thirdChunk = saveState (third);

    for (const auto* chunk : { &secondChunk, &thirdChunk })
    {
        const auto xml = xmlOf (*chunk);
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (childrenNamed (*xml, "UISTATE").size(), 1u);
        EXPECT_EQ (childrenNamed (*xml, "MIDILEARN").size(), 1u);
        EXPECT_EQ (childrenNamed (*xml, "PARAM").size(), 82u);
        EXPECT_EQ (childrenNamed (*xml, "UISTATE")[0]->getStringAttribute ("presetName"), "Renamed");
    }
    // Byte equality shows a load followed by a save neither adds to nor reorders anything.
    EXPECT_EQ (secondChunk, thirdChunk) << "a load followed by a save gives back the same bytes";
}

TEST (ProcessorState, RejectedChunksChangeNothingAtAll)
{
    InspectableProcessor source;
    setParameter (source, "filterCutoff", 123.0f);
    learnController (source, "legato", 20);
    source.setPresetInfo ("Other", "factory:other");
    const auto valid = saveState (source);
    const auto validText = textOf (valid);

    // withLength wraps the valid text under a forced length field. nested puts `levels` nested <a>
    // elements inside PARAMS, so 32 levels makes a depth of 33, one past what is accepted.
    const auto withLength = [&] (juce::int64 length) { return chunkAround (validText, length); };
    const auto nested = [] (int levels)
    {
        return chunkAround (paramsXml ({ { "filterCutoff", "100" } },
                                      juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels)));
    };

    struct Case { const char* what; juce::MemoryBlock chunk; };
    std::vector<Case> cases {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", chunkAround (validText, {}, 0x21324357) },
        { "length zero", withLength (0) },
        { "negative length", withLength (-5) },
        { "most negative length", withLength (std::numeric_limits<juce::int32>::min()) },
        { "length cutting the text short", withLength (static_cast<juce::int64> (validText.getNumBytesAsUTF8() / 2)) },
        { "unparsable XML", chunkAround ("<PARAMS><PARAM id=\"filterCutoff\" value=\"100\"") },
        { "not XML", chunkAround ("just some words") },
        { "nested a level too deep", nested (32) },
        { "nested deep enough to overflow the parser", nested (100000) },
        { "text too long to parse quickly",
          chunkAround (paramsXml ({ { "filterCutoff", "100" } },
                                  "<UISTATE presetName=\"" + juce::String::repeatedString ("&amp;", 210000) + "\"/>")) },
        { "an instruction inside the state, which the parser never finishes",
          chunkAround (paramsXml ({ { "filterCutoff", "100" } }, "<?pi?>text")) },
        { "a reference without its semicolon, which the parser never finishes",
          chunkAround (paramsXml ({ { "filterCutoff", "100" } }, "&amp")) },
        { "entities from a document type",
          chunkAround ("<!DOCTYPE PARAMS [<!ENTITY e \"x\">]>" + paramsXml ({ { "filterCutoff", "100" } }).fromFirstOccurrenceOf ("?>", false, false)) },
    };

    for (const auto& c : cases)
    {
        InspectableProcessor processor;
        makeEverythingNonDefault (processor);
        const auto before = snapshotOf (processor);

        // Each case goes in through the host entry point on a processor whose every value differs
        // from the defaults, so any partial load would show in the snapshot.
        processor.setStateInformation (c.chunk.getData(), static_cast<int> (c.chunk.getSize()));

        EXPECT_TRUE (snapshotOf (processor) == before) << c.what;
    }

    // The same processor takes the valid chunk, so the cases above were refused for
    // what is wrong with them, not for something they share.
    InspectableProcessor processor;
    makeEverythingNonDefault (processor);
    loadState (processor, valid);
    EXPECT_VALUE (processor.rawValue ("filterCutoff"), 123.0f);

    InspectableProcessor shallow;
    makeEverythingNonDefault (shallow);
    // The accepted depth limit is 32: PARAMS plus 31 levels loads.
    loadState (shallow, nested (31)); // 32 levels in all: PARAMS, then 31 more
    EXPECT_VALUE (shallow.rawValue ("filterCutoff"), 100.0f);
}

TEST (ProcessorState, TheTextEndsAtItsLengthOrAtTheDataWhicheverComesFirst)
{
    const auto text = paramsXml ({ { "filterCutoff", "321" } });

    struct Case { const char* what; juce::MemoryBlock chunk; };
    // The text ends at whichever comes first, the declared length or the end of the data. So a
    // length far past the data still loads, and bytes after the zero terminator are ignored.
    std::vector<Case> cases { { "a length far past the data", chunkAround (text, 0x7fffffff) },
                              { "the wrapper's block behind the chunk", chunkAround (text) } };
    const char trailer[] = "\0\0\0\0\0\0\0\0JUCEPrivateData";
    cases[1].chunk.append (trailer, sizeof (trailer));

    for (const auto& c : cases)
    {
        InspectableProcessor processor;
        loadState (processor, c.chunk);
        EXPECT_VALUE (processor.rawValue ("filterCutoff"), 321.0f) << c.what;
    }
}

TEST (ProcessorState, NonFiniteValuesLoadAsTheParametersDefault)
{
    // Besides the literal infinities and NaNs, 1e39 overflows float and 1e400 overflows double.
    // Each loads as the parameter's default (cutoff 20000, resonance 0) through both the host and
    // the preset path.
    for (const auto* value : { "inf", "-inf", "nan", "NaN", "1e39", "-1e39", "1e400" })
    {
        const auto text = paramsXml ({ { "filterCutoff", value }, { "filterReso", value } });

        InspectableProcessor hostLoaded;
        setParameter (hostLoaded, "filterCutoff", 500.0f);
        setParameter (hostLoaded, "filterReso", 0.5f);
        loadState (hostLoaded, chunkAround (text));
        EXPECT_VALUE (hostLoaded.rawValue ("filterCutoff"), 20000.0f) << value;
        EXPECT_VALUE (hostLoaded.rawValue ("filterReso"), 0.0f) << value;

        InspectableProcessor presetLoaded;
        setParameter (presetLoaded, "filterCutoff", 500.0f);
        presetLoaded.loadStateXml (*juce::parseXML (text));
        EXPECT_VALUE (presetLoaded.rawValue ("filterCutoff"), 20000.0f) << value;
    }

    // Huge but finite values are the parameter's business: it clamps them.
    InspectableProcessor processor;
    // Finite values beyond the range are clamped by the parameter: -1e30 becomes the cutoff
    // minimum of 20, and 77 becomes the octave maximum of 4.
    loadState (processor, chunkAround (paramsXml ({ { "filterCutoff", "-1e30" }, { "octave", "77" } })));
    EXPECT_VALUE (processor.rawValue ("filterCutoff"), 20.0f);
    EXPECT_VALUE (processor.rawValue ("octave"), 4.0f);
}

TEST (ProcessorState, RepairLeavesWhatItCannotPlaceAlone)
{
    InspectableProcessor processor;
    // Children in order: 0 is filterCutoff=nan, 1 is ghost=nan, 2 is octave=3, and 3 is the
    // appended entry with no id.
    auto tree = juce::ValueTree::fromXml (paramsXml ({ { "filterCutoff", "nan" }, { "ghost", "nan" }, { "octave", "3" } }));
    tree.appendChild (juce::ValueTree ("PARAM", { { "value", "inf" } }), nullptr);

    processor.repairNonFiniteValues (tree);

    EXPECT_EQ (static_cast<float> (tree.getChild (0)["value"]), 20000.0f);
    EXPECT_EQ (tree.getChild (1)["value"].toString(), "nan") << "no parameter, no default";
    EXPECT_EQ (tree.getChild (2)["value"].toString(), "3");
    EXPECT_EQ (tree.getChild (3)["value"].toString(), "inf") << "no id";
}

TEST (ProcessorState, OnlyValidMapEntriesBindAndALaterOneWins)
{
    InspectableProcessor processor;
    // Controllers 1 and 7 are bound before the load, and the loaded bindings replace them all.
    makeEverythingNonDefault (processor); // controllers 1 and 7 bound before the load

    const juce::String learnt = "<MIDILEARN>"
                                "<MAP cc=\"128\" param=\"filterReso\"/>"
                                "<MAP cc=\"-1\" param=\"filterReso\"/>"
                                "<MAP param=\"filterReso\"/>"
                                "<MAP cc=\"5\" param=\"noSuchParameter\"/>"
                                "<MAP cc=\"7\" param=\"filterReso\"/>"
                                "<MAP cc=\"7\" param=\"octave\"/>"
                                "<MAP cc=\"9\" param=\"filterCutoff\"/>"
                                "<SOMETHING cc=\"10\" param=\"filterCutoff\"/>"
                                // Only a plain number of a controller that can be learnt:
                                // not exponents, hexadecimal, signs, spaces, fractions, nor
                                // the channel-mode messages.
                                "<MAP cc=\"1e3\" param=\"legato\"/>"
                                "<MAP cc=\"0x7f\" param=\"legato\"/>"
                                "<MAP cc=\"+7\" param=\"legato\"/>"
                                "<MAP cc=\" 9\" param=\"legato\"/>"
                                "<MAP cc=\"9.0\" param=\"legato\"/>"
                                "<MAP cc=\"\" param=\"legato\"/>"
                                "<MAP cc=\"0009\" param=\"legato\"/>"
                                "<MAP cc=\"121\" param=\"legato\"/>"
                                "<MAP cc=\"127\" param=\"legato\"/>"
                                "<MAP cc=\"119\" param=\"legato\"/>"
                                "</MIDILEARN>";
    // Kept entries: cc 7 ends bound to octave because a later entry for the same controller wins;
    // cc 9 to filterCutoff; and cc 119, the highest learnable one, to legato. Entries with
    // out-of-range, malformed or missing numbers, unknown parameters or another tag are dropped.
    loadState (processor, chunkAround (paramsXml ({ { "octave", "0" } }, learnt)));

    std::array<int, 128> expected;
    expected.fill (-1);
    expected[7] = processor.indexOfParameter ("octave");
    expected[9] = processor.indexOfParameter ("filterCutoff");
    expected[119] = processor.indexOfParameter ("legato");
    EXPECT_EQ (processor.bindings(), expected);

    // A chunk with no MIDILEARN element clears every binding, rather than keeping the previous
    // ones.
    loadState (processor, chunkAround (paramsXml ({ { "octave", "0" } })));
    expected.fill (-1);
    EXPECT_EQ (processor.bindings(), expected) << "a chunk without bindings leaves none";
}

TEST (ProcessorState, AChunkWithoutARecordLeavesAnEmptyCleanOne)
{
    InspectableProcessor processor;
    makeEverythingNonDefault (processor);
    // A chunk with no UISTATE record resets the name, source, dirty flag and view to their empty
    // values.
    loadState (processor, chunkAround (paramsXml ({ { "filterCutoff", "440" } })));

    EXPECT_EQ (processor.getPresetName(), "");
    EXPECT_EQ (processor.getPresetSource(), "");
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_EQ (processor.activeViewIndex.load(), 0);
}

TEST (ProcessorState, ParametersALoadDoesNotListKeepTheirValues)
{
    const auto text = paramsXml ({ { "filterCutoff", "440" }, { "ghost", "1" } });

    for (const bool viaHost : { true, false })
    {
        InspectableProcessor processor;
        // filterEnabled and osc1Wave are not in the loaded text, so they must keep these values.
        // The ghost id must not be stored: the saved tree still has 82 children.
        setParameter (processor, "filterEnabled", 0.0f);
        setParameter (processor, "osc1Wave", 3.0f);

        if (viaHost)
            loadState (processor, chunkAround (text));
        else
            processor.loadStateXml (*juce::parseXML (text));

        EXPECT_VALUE (processor.rawValue ("filterCutoff"), 440.0f) << viaHost;
        EXPECT_VALUE (processor.rawValue ("filterEnabled"), 0.0f) << viaHost;
        EXPECT_VALUE (processor.rawValue ("osc1Wave"), 3.0f) << viaHost;
        EXPECT_EQ (processor.copyStateXml()->getNumChildElements(), 82) << "the unknown entry is not kept";
    }
}

// Whatever a loaded state or preset carried besides the processor's own entries
// (other elements, attributes, text, ids of no parameter, more entries for one
// parameter) is dropped on the way in. Kept, it rode along in every later host chunk
// and preset file: a text just under the readers' size limit loaded, and the host
// chunk and the preset saved after it were past the limit, so the project reopened at
// the defaults and the preset could not be opened again.
TEST (ProcessorState, ALoadKeepsOnlyWhatTheProcessorWritesSoItsSavesLoadBack)
{
    InspectableProcessor source;
    makeEverythingNonDefault (source);
    const auto own = textOf (saveState (source));
    const auto expected = snapshotOf (source);
    // Each case's text is checked below to stay within maximumXmlTextBytes, so it can load. What
    // the processor saves afterwards must be far smaller (under 32768 bytes).
    constexpr size_t justUnderTheLimit = 1048000;

    const std::pair<const char*, juce::String> cases[] = {
        { "one foreign element", withForeignElement (own, justUnderTheLimit) },
        { "25 000 more entries for one parameter",
          filledUpTo (own, "<PARAM id=\"filterCutoff\" value=\"55\"/>", justUnderTheLimit) },
        { "entries for parameters it doesn't have", filledUpTo (own, "<PARAM id=\"ghost\" value=\"1\"/>", justUnderTheLimit) },
        { "junk children", filledUpTo (own, "<junk><more a=\"b\"/></junk>", justUnderTheLimit) },
        { "attributes on the root and on the entries, and text between them",
          own.replace ("<PARAMS>", "<PARAMS colour=\"" + juce::String::repeatedString ("x", 400000) + "\">")
              .replace ("<PARAM id=", "<PARAM note=\"" + juce::String::repeatedString ("y", 5000) + "\" id=")
              .replace ("/><PARAM", "/>some words<PARAM") },
    };

    const auto isOwnTreeOnly = [] (const juce::XmlElement& xml)
    {
        if (! xml.hasTagName ("PARAMS") || xml.getNumAttributes() != 0)
            return ::testing::AssertionFailure() << "the root is not as written";

        std::set<juce::String> ids;
        for (const auto* child : xml.getChildIterator())
        {
            if (! child->hasTagName ("PARAM"))
                continue;
            if (child->getNumAttributes() != 2 || ! child->hasAttribute ("id") || ! child->hasAttribute ("value")
                || child->getFirstChildElement() != nullptr || ! ids.insert (child->getStringAttribute ("id")).second)
                return ::testing::AssertionFailure() << "an entry not as written: " << child->toString (juce::XmlElement::TextFormat().singleLine()).substring (0, 200);
        }
        for (const auto* child : xml.getChildIterator())
            if (! child->hasTagName ("PARAM") && ! child->hasTagName ("MIDILEARN") && ! child->hasTagName ("UISTATE"))
                return ::testing::AssertionFailure() << "a foreign element " << child->getTagName().substring (0, 50);
        if (ids.size() != 82)
            return ::testing::AssertionFailure() << ids.size() << " entries";
        return ::testing::AssertionSuccess();
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        ASSERT_LE (text.getNumBytesAsUTF8(), static_cast<size_t> (vestrel::maximumXmlTextBytes));

        // Through the host: the project saved after the load opens as it was.
        InspectableProcessor hostLoaded;
        loadState (hostLoaded, chunkAround (text));
        const auto chunk = saveState (hostLoaded);
        EXPECT_LT (chunk.getSize(), 32768u);
        const auto savedXml = juce::parseXML (textOf (chunk));
        ASSERT_NE (savedXml, nullptr);
        EXPECT_TRUE (isOwnTreeOnly (*savedXml));

        InspectableProcessor reopened;
        loadState (reopened, chunk);
        auto got = snapshotOf (reopened);
        // A load sets the reset request, so it is copied over before comparing with the source
        // snapshot.
        got.resetRequested = expected.resetRequested;
        EXPECT_TRUE (got == expected) << "the project reopened with another sound";

        // Through a preset file: what Save writes after the load opens again.
        InspectableProcessor presetLoaded;
        // The preset path reads through parseUntrustedXml, so the resaved file below must also get
        // past that reader's limits.
        ASSERT_TRUE (presetLoaded.loadStateXml (*vestrel::parseUntrustedXml (text)));
        auto preset = presetLoaded.copyStateXml();
        EXPECT_TRUE (isOwnTreeOnly (*preset));
        // Adds the displayName attribute the way a saved preset file carries it, so the size and
        // reread checks cover it.
        preset->setAttribute ("displayName", "Saved again");
        const auto file = preset->toString();
        EXPECT_LT (file.getNumBytesAsUTF8(), 32768u);
        const auto reread = vestrel::parseUntrustedXml (file);
        ASSERT_NE (reread, nullptr) << "the saved preset is refused";
        InspectableProcessor presetReopened;
        ASSERT_TRUE (presetReopened.loadStateXml (*reread));
        EXPECT_EQ (snapshotOf (presetReopened).raw, expected.raw);
    }
}

TEST (ProcessorState, OnlyTheTreeTheProcessorWritesLoads)
{
    const std::pair<const char*, juce::String> strangers[] = {
        { "the plug-in's settings file",
          "<PROPERTIES><VALUE name=\"displayScale\" val=\"1.25\"/><VALUE name=\"fav_murk_line.xml\" val=\"1\"/></PROPERTIES>" },
        { "a picture whose rectangle looks like a parameter",
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"filterReso\" value=\"1\" width=\"4\" height=\"4\"/></svg>" },
        { "another root holding parameters", "<SOMETHING><PARAM id=\"filterCutoff\" value=\"99\"/></SOMETHING>" },
        { "the root in other letter case", "<params><PARAM id=\"filterCutoff\" value=\"99\"/></params>" },
        { "no parameter at all", "<PARAMS/>" },
        { "only parameters it doesn't have", "<PARAMS><PARAM id=\"ghost\" value=\"1\"/><PARAM value=\"1\"/></PARAMS>" },
        { "a known id on another element", "<PARAMS><VALUE id=\"filterCutoff\" value=\"99\"/></PARAMS>" },
        { "records without parameters",
          "<PARAMS><MIDILEARN><MAP cc=\"3\" param=\"octave\"/></MIDILEARN>"
          "<UISTATE presetName=\"Stranger\" presetSource=\"user:/x.xml\" presetDirty=\"0\" activeView=\"1\"/></PARAMS>" },
    };

    for (const auto& [what, text] : strangers)
    {
        SCOPED_TRACE (what);

        // A tree refused through the host path must leave the state exactly as it was, with the
        // root type still PARAMS.
        InspectableProcessor hostLoaded;
        makeEverythingNonDefault (hostLoaded);
        const auto beforeHost = snapshotOf (hostLoaded);
        loadState (hostLoaded, chunkAround (text));
        EXPECT_TRUE (snapshotOf (hostLoaded) == beforeHost) << "a host chunk";
        EXPECT_TRUE (hostLoaded.apvts.state.hasType ("PARAMS"));

        InspectableProcessor presetLoaded;
        makeEverythingNonDefault (presetLoaded);
        const auto beforePreset = snapshotOf (presetLoaded);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        // loadStateXml reports the refusal by returning false and, like the host path, changes
        // nothing.
        EXPECT_FALSE (presetLoaded.loadStateXml (*xml));
        EXPECT_TRUE (snapshotOf (presetLoaded) == beforePreset) << "a preset";
        EXPECT_TRUE (presetLoaded.apvts.state.hasType ("PARAMS"));
    }

    // One parameter the processor knows is enough, whatever else is there.
    const auto enough = "<PARAMS><PARAM id=\"ghost\" value=\"1\"/><PARAM id=\"filterCutoff\" value=\"99\"/></PARAMS>";
    // One known id is enough for a load; the ghost entry alongside it is ignored.
    InspectableProcessor hostLoaded;
    loadState (hostLoaded, chunkAround (enough));
    EXPECT_VALUE (hostLoaded.rawValue ("filterCutoff"), 99.0f);

    InspectableProcessor presetLoaded;
    EXPECT_TRUE (presetLoaded.loadStateXml (*juce::parseXML (enough)));
    EXPECT_VALUE (presetLoaded.rawValue ("filterCutoff"), 99.0f);
}

TEST (ProcessorState, PresetNamesAreCleanedAndCutWhereverTheyComeFrom)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const auto emoji = utf8 ("\xf0\x9f\x8e\xb9");
    const juce::String cut (juce::String::repeatedString ("a", 128));

    // Names lose control characters and the text-direction marks and keep ordinary spaces, joiners
    // and right-to-left letters. They are cut to 128 characters after the removal: 5000 tabs, then
    // 128 letters and a tail, leave just the 128 letters. The cut counts characters, not bytes, as
    // the 200 emoji cut to 128 show.
    const std::pair<juce::String, juce::String> cases[] = {
        { "Dusk Lead", "Dusk Lead" },
        { "  spaced  ", "  spaced  " },
        { "Bass\x01\tLead\r\n\x7f", "BassLead" },
        { utf8 ("next\xc2\x85line \xef\xbf\xbe\xef\xbf\xbf" "end"), "nextline end" },
        { utf8 ("Caf\xc3\xa9 \xe2\x88\x92 2"), utf8 ("Caf\xc3\xa9 \xe2\x88\x92 2") },
        { juce::String::repeatedString ("a", 5000), cut },
        { juce::String::repeatedString ("\t", 5000) + cut + "tail", cut },
        { juce::String::repeatedString (emoji, 200), juce::String::repeatedString (emoji, 128) },
        // The invisible characters that steer the direction of text: an override makes
        // "gpj.xml" read as "lmx.jpg", and one left open carries on past the name.
        { utf8 ("Lead \xe2\x80\xae" "gpj.xml"), "Lead gpj.xml" },
        { utf8 ("\xe2\x80\xaa" "a\xe2\x80\xab" "b\xe2\x80\xac" "c\xe2\x80\xad" "d\xe2\x80\xae" "e"), "abcde" },
        { utf8 ("\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9" "d"), "abcd" },
        { utf8 ("\xe2\x80\x8e" "a\xe2\x80\x8f" "b\xd8\x9c" "c"), "abc" },
        // Letters of a script that reads from right to left stay, and so do the
        // joiners, which sit beside the marks.
        { utf8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2"), utf8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2") },
        { utf8 ("a\xe2\x80\x8d" "b\xe2\x80\x8c" "c"), utf8 ("a\xe2\x80\x8d" "b\xe2\x80\x8c" "c") },
        { juce::String::repeatedString (utf8 ("\xe2\x80\xae"), 5000) + cut + "tail", cut },
    };

    for (const auto& [given, kept] : cases)
    {
        SCOPED_TRACE (given.substring (0, 40));
        EXPECT_EQ (vestrel::cleanPresetName (given), kept);

        InspectableProcessor processor;
        // The same cleaning applies on rename, on setPresetInfo, and on a host restore of the
        // record.
        processor.setPresetName (given);
        EXPECT_EQ (processor.getPresetName(), kept) << "renamed";

        processor.setPresetInfo (given, "user:/x.xml");
        EXPECT_EQ (processor.getPresetName(), kept) << "loaded or saved";

        juce::XmlElement ui ("UISTATE");
        ui.setAttribute ("presetName", given);
        // The record is written as a headerless single line so it can sit inside the PARAMS text.
        loadState (processor, chunkAround (paramsXml ({ { "octave", "0" } }, ui.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()))));
        EXPECT_EQ (processor.getPresetName(), kept) << "restored by the host";
    }
}

TEST (ProcessorState, EveryStateItWritesLoadsBackWhateverTheRecordHolds)
{
    // The characters JUCE writes at greatest length (a numeric reference each),
    // with markup and controls among them, as long as the state loader would take.
    const auto widest = juce::String::charToString (static_cast<juce::juce_wchar> (0x10fffd));
    // hostileName is 100000 repetitions of five characters, which cleaning reduces to 128
    // characters. longestPath is 6 + 32760 + 5 = 32771 characters and must be within the source
    // limit.
    const auto hostileName = juce::String::repeatedString (widest + "&<\x01\"", 100000);
    const auto longestPath = "user:/" + juce::String::repeatedString ("d/", 16380) + "x.xml";
    ASSERT_LE (longestPath.length(), vestrel::maximumPresetSourceLength);

    struct Case
    {
        const char* what;
        std::function<void (InspectableProcessor&)> arrange;
        juce::String name, source;
    };
    // A source over the limit is dropped to empty, not cut. The host-restore case checks that the
    // loaded name is cut to 128 characters and that its over-long source is dropped.
    const Case cases[] = {
        { "named by a save", [&] (InspectableProcessor& p) { p.setPresetInfo (hostileName, longestPath); },
          vestrel::cleanPresetName (hostileName), longestPath },
        { "renamed", [&] (InspectableProcessor& p) { p.setPresetName (hostileName); },
          vestrel::cleanPresetName (hostileName), "user:lead" },
        { "a source longer than any path",
          [&] (InspectableProcessor& p) { p.setPresetInfo ("Long", longestPath + juce::String::repeatedString ("x", 40000)); },
          "Long", "" },
        { "restored from a host chunk as large as it may be",
          [&] (InspectableProcessor& p)
          {
              // Written as raw UTF-8, four bytes a character; JUCE would write ten.
              const auto text = paramsXml ({ { "octave", "0" } },
                                           "<UISTATE presetName=\"" + juce::String::repeatedString (widest, 60000)
                                               + "\" presetSource=\"user:" + juce::String::repeatedString (widest, 180000)
                                               + "\" presetDirty=\"1\"/>");
              ASSERT_LT (text.getNumBytesAsUTF8(), static_cast<size_t> (vestrel::maximumXmlTextBytes));
              loadState (p, chunkAround (text));
          },
          juce::String::repeatedString (widest, 128), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InspectableProcessor source;
        makeEverythingNonDefault (source);
        c.arrange (source);
        ASSERT_EQ (source.getPresetName(), c.name);
        ASSERT_EQ (source.getPresetSource(), c.source);

        const auto chunk = saveState (source);
        // Even at these extremes the chunk stays under a quarter of the reader's limit.
        EXPECT_LT (chunk.getSize(), static_cast<size_t> (vestrel::maximumXmlTextBytes) / 4);

        InspectableProcessor restored;
        loadState (restored, chunk);
        EXPECT_EQ (restored.getPresetName(), c.name);
        EXPECT_EQ (restored.getPresetSource(), c.source);
        // The reset request shows the chunk was taken, not refused.
        EXPECT_TRUE (restored.resetRequested.load()) << "the chunk was taken";
        EXPECT_VALUE (restored.rawValue ("filterCutoff"), source.rawValue ("filterCutoff"));
        EXPECT_EQ (restored.bindings(), source.bindings());

        // And the preset file's tree, named the same way, loads too.
        auto preset = source.copyStateXml();
        preset->setAttribute ("displayName", source.getPresetName());
        InspectableProcessor presetLoaded;
        EXPECT_TRUE (presetLoaded.loadStateXml (*vestrel::parseUntrustedXml (preset->toString())));
    }
}

// Why a clean state always loads back: everything in it is bounded. 82 parameters, at
// most one binding per learnable controller, a name of at most 128 characters and a
// source of at most the longest path, each character written by JUCE at its longest
// (a numeric reference of ten bytes).
TEST (ProcessorState, TheLargestStateItWritesIsFarUnderTheReadersLimit)
{
    const auto widest = juce::String::charToString (static_cast<juce::juce_wchar> (0x10fffd));
    InspectableProcessor largest;
    makeEverythingNonDefault (largest);

    // All 120 learnable controllers (0..119) are bound to a parameter with the longest id, which
    // gives the longest MAP entries. When several ids share that length, each controller ends on
    // the last of them.
    size_t longestId = 0;
    for (auto* parameter : largest.parameterList)
        longestId = juce::jmax (longestId, static_cast<size_t> (parameter->paramID.length()));
    for (auto* parameter : largest.parameterList)
        if (static_cast<size_t> (parameter->paramID.length()) == longestId)
            for (int controller = 0; controller < 120; ++controller)
                learnController (largest, parameter->paramID.toRawUTF8(), controller);

    // The name and source are at their maximum lengths and built from the widest character. The
    // assertion confirms the source was kept rather than dropped.
    largest.setPresetInfo (juce::String::repeatedString (widest, vestrel::maximumPresetNameLength),
                           "user:" + juce::String::repeatedString (widest, vestrel::maximumPresetSourceLength - 5));
    ASSERT_EQ (largest.getPresetSource().length(), vestrel::maximumPresetSourceLength);

    const auto chunk = saveState (largest);
    EXPECT_LT (chunk.getSize(), static_cast<size_t> (vestrel::maximumXmlTextBytes) / 2);
    std::cout << "the largest host chunk: " << chunk.getSize() << " bytes\n";

    InspectableProcessor reopened;
    loadState (reopened, chunk);
    EXPECT_EQ (reopened.getPresetSource(), largest.getPresetSource());
    EXPECT_EQ (reopened.bindings(), largest.bindings());

    auto preset = largest.copyStateXml();
    preset->setAttribute ("displayName", largest.getPresetName());
    // The preset tree holds only the parameters plus displayName, so it stays under 32768 bytes.
    EXPECT_LT (preset->toString().getNumBytesAsUTF8(), 32768u);
}

TEST (ProcessorState, EditsMarkThePresetDirtyAndLoadsNever)
{
    InspectableProcessor processor;
    EXPECT_FALSE (processor.isPresetDirty());

    // An edit through a parameter marks the preset dirty, and setPresetInfo clears the flag.
    setParameter (processor, "filterReso", 0.5f);
    EXPECT_TRUE (processor.isPresetDirty());

    processor.setPresetInfo ("Pad", "factory:pad");
    EXPECT_FALSE (processor.isPresetDirty());
    processor.setPresetName ("Pad 2");
    EXPECT_FALSE (processor.isPresetDirty()) << "renaming is not an edit";
    EXPECT_EQ (processor.getPresetName(), "Pad 2");
    EXPECT_EQ (processor.getPresetSource(), "factory:pad");

    // A preset load changes many parameters and leaves the preset clean.
    setParameter (processor, "filterReso", 0.9f);
    ASSERT_TRUE (processor.isPresetDirty());
    // The preset load changes four parameters yet leaves the flag clean.
    processor.loadStateXml (*juce::parseXML (paramsXml ({ { "filterCutoff", "200" }, { "filterReso", "0.1" },
                                                         { "octave", "0" }, { "osc1Wave", "5" } })));
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_VALUE (processor.rawValue ("osc1Wave"), 5.0f);

    setParameter (processor, "filterCutoff", 300.0f);
    EXPECT_TRUE (processor.isPresetDirty());

    // A host load restores the flag it saved, whatever it changed on the way.
    loadState (processor, chunkAround (paramsXml ({ { "filterCutoff", "1000" }, { "octave", "4" } },
                                                  "<UISTATE presetDirty=\"0\" activeView=\"0\"/>")));
    EXPECT_FALSE (processor.isPresetDirty());
    loadState (processor, chunkAround (paramsXml ({ { "filterCutoff", "1000" } }, "<UISTATE presetDirty=\"1\"/>")));
    EXPECT_TRUE (processor.isPresetDirty());
}

TEST (ProcessorState, APresetLoadTouchesOnlyParameters)
{
    InspectableProcessor processor;
    makeEverythingNonDefault (processor);
    const auto before = snapshotOf (processor);

    // A preset that carries records of its own: they are not taken.
    const auto preset = juce::parseXML (paramsXml ({ { "filterCutoff", "2000" } },
                                                   "<MIDILEARN><MAP cc=\"9\" param=\"osc1Wave\"/></MIDILEARN>"
                                                   "<UISTATE presetName=\"Stranger\" presetDirty=\"1\" activeView=\"5\"/>"));
    // The tree carries its own bindings and record, but a preset load takes only its parameters:
    // bindings, name, source and view stay. The flag ends clean, and no reset is requested, so a
    // sounding note goes on.
    processor.loadStateXml (*preset);
    const auto after = snapshotOf (processor);

    EXPECT_VALUE (processor.rawValue ("filterCutoff"), 2000.0f);
    EXPECT_EQ (after.bindings, before.bindings);
    EXPECT_EQ (after.name, "Lead");
    EXPECT_EQ (after.source, "user:lead");
    EXPECT_EQ (after.activeView, 2);
    EXPECT_FALSE (after.resetRequested) << "a sounding note goes on";
    EXPECT_FALSE (after.dirty);

    // The bindings still work.
    processor.handleLearnableController (7, 127);
    EXPECT_VALUE (processor.rawValue ("filterReso"), 1.0f);

    // A copy holds only parameters, never the bindings or record.
    const auto saved = processor.copyStateXml();
    EXPECT_TRUE (childrenNamed (*saved, "MIDILEARN").empty());
    EXPECT_TRUE (childrenNamed (*saved, "UISTATE").empty());
}

TEST (ProcessorState, APresetTreeNestedTooDeeplyIsRefused)
{
    // Depth counts PARAMS itself, with depth - 1 nested <a> elements below it. 32 loads; 33 and
    // 2000 are refused, so the cutoff stays at its default of 20000.
    const auto treeOfDepth = [] (int depth)
    {
        auto root = std::make_unique<juce::XmlElement> ("PARAMS");
        auto* param = root->createNewChildElement ("PARAM");
        param->setAttribute ("id", "filterCutoff");
        param->setAttribute ("value", 100.0);
        auto* tip = root.get();
        for (int level = 1; level < depth; ++level)
            tip = tip->createNewChildElement ("a");
        return root;
    };

    for (const auto& [depth, accepted] : { std::pair { 32, true }, std::pair { 33, false }, std::pair { 2000, false } })
    {
        InspectableProcessor processor;
        processor.loadStateXml (*treeOfDepth (depth));
        EXPECT_VALUE (processor.rawValue ("filterCutoff"), accepted ? 100.0f : 20000.0f) << depth;
    }

    InspectableProcessor processor;
    // A root that is a text element, not a PARAMS element, is refused.
    const std::unique_ptr<juce::XmlElement> text (juce::XmlElement::createTextElement ("PARAMS"));
    EXPECT_FALSE (processor.loadStateXml (*text));
    EXPECT_VALUE (processor.rawValue ("filterCutoff"), 20000.0f);
}

TEST (ProcessorState, CopyStateXmlIsTheCurrentParameterTreeAlone)
{
    InspectableProcessor processor;
    makeEverythingNonDefault (processor);
    // After a host load, the copy still has exactly the 82 parameter entries; nothing loaded from
    // the record is added.
    loadState (processor, saveState (processor));
    setParameter (processor, "filterCutoff", 777.0f);

    const auto xml = processor.copyStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getNumChildElements(), 82);
    EXPECT_EQ (childrenNamed (*xml, "PARAM").size(), 82u);
    EXPECT_VALUE (xml->getChildByAttribute ("id", "filterCutoff")->getDoubleAttribute ("value"), 777.0);
}

// A host may load and save a project on a thread of its own while the editor loads
// presets on the message thread, where the tree's timer also writes values (and
// undo steps) into the tree. The loads take turns, whole: no load ends another's
// pause of the dirty tracking (nothing here is an edit, so the preset never shows as
// edited), and what ends up loaded is one sound or the other, never a mixture. Run
// under ThreadSanitizer too (see the README): none of it may race.
TEST (ProcessorStateConcurrency, LoadsFromTwoThreadsTakeTurnsWhole)
{
    InspectableProcessor project;
    makeEverythingNonDefault (project);
    project.setPresetInfo ("Project", "user:/project.xml"); // saved clean
    const auto projectChunk = saveState (project);
    const auto projectValues = snapshotOf (project).raw;

    InspectableProcessor other;
    for (auto* parameter : other.parameterList)
        parameter->setValueNotifyingHost (1.0f - parameter->getDefaultValue() * 0.5f);
    const auto preset = other.copyStateXml();
    const auto presetValues = snapshotOf (other).raw;
    ASSERT_NE (projectValues, presetValues);

    InspectableProcessor processor;
    constexpr int rounds = 300;
    std::atomic<int> mixedSaves { 0 };

    std::thread host ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            loadState (processor, projectChunk);

            // Each round saves into a fresh reader, so a save taken halfway through a preset load
            // would show up as a mixture of values.
            InspectableProcessor reader;
            loadState (reader, saveState (processor));
            const auto saved = snapshotOf (reader).raw;
            if (saved != projectValues && saved != presetValues)
                ++mixedSaves;
        }
    });

    int seenEdited = 0;
    for (int round = 0; round < rounds; ++round)
    {
        processor.loadStateXml (*preset);
        // The dirty flag is polled right after each load; any true reading means a load showed as
        // an edit.
        for (int look = 0; look < 20; ++look)
            if (processor.isPresetDirty())
                ++seenEdited;
        // Runs the message loop for 1 ms so the tree's timer writes values between loads.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the tree's timer
    }
    host.join();

    EXPECT_EQ (seenEdited, 0) << "a load showed the preset as edited";
    EXPECT_EQ (mixedSaves.load(), 0) << "a save held parts of two loads";
    const auto loaded = snapshotOf (processor).raw;
    EXPECT_TRUE (loaded == projectValues || loaded == presetValues);
}
// A host thread saves in a loop while the message thread performs 300 gestures of four value steps
// each on a knob attached to filterCutoff. The final save must hold the last drag's last value.
TEST (ProcessorStateConcurrency, AKnobDragAndAHostSaveTakeTurnsWithTheUndoHistory)
{
    // A host saves its project on a thread of its own while the user drags a knob:
    // the save's copy of the parameters records into the undo history that each drag
    // starts a new step of. Under ThreadSanitizer a race between the two fails the run.
    InspectableProcessor processor;
    juce::Slider knob;
    const auto attachment = vestrel::ui::widgets::makeSliderAttachment (processor.apvts, "filterCutoff", knob);
    ASSERT_NE (attachment, nullptr);

    std::atomic<bool> dragging { true };
    std::atomic<int> saves { 0 };
    std::thread host ([&]
    {
        while (dragging.load())
        {
            saveState (processor);
            ++saves;
        }
    });

    // Waits for the first save so the drags overlap with saves already running.
    while (saves.load() == 0)
        std::this_thread::yield();

    constexpr int drags = 300;
    for (int drag = 0; drag < drags; ++drag)
    {
        // Each scoped drag notification brackets its four steps as one gesture.
        const juce::Slider::ScopedDragNotification gesture (knob);
        for (int step = 0; step < 4; ++step)
            knob.setValue (200.0 + drag * 10.0 + step, juce::sendNotificationSync);
    }

    dragging = false;
    host.join();

    // Every drag reached the parameter, and the project saved last holds where it ended.
    InspectableProcessor reopened;
    loadState (reopened, saveState (processor));
    // The last drag is number 299 and its last step 3: 200 + 2990 + 3 = 3193.
    EXPECT_VALUE (reopened.rawValue ("filterCutoff"), 200.0f + (drags - 1) * 10.0f + 3.0f);
    EXPECT_GT (saves.load(), 1);
}
} // namespace
