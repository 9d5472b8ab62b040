#include <gtest/gtest.h>

#include "processor/XmlNesting.h"
#include "processor/StateTestSupport.h"

#include <cstring>

namespace
{
using vestrel::xmlNestingWithin;

juce::String nest (int levels, const juce::String& inside = {})
{
    return juce::String::repeatedString ("<a>", levels) + inside + juce::String::repeatedString ("</a>", levels);
}

TEST (XmlNesting, CountsElementLevelsAgainstTheLimit)
{
    struct Case { juce::String text; int limit; bool within; };
    const Case cases[] = {
        { nest (3), 3, true },
        { nest (4), 3, false },
        { nest (32), 32, true },
        { nest (33), 32, false },
        { "<a/><a/><a/>" + nest (2, "<b x='1'/><b/>"), 3, true }, // self-closing tags close themselves
        { nest (2, "<b x='1'/><b/>"), 2, false },
        { "<a><b></b><b></b><b></b></a>", 2, true },               // siblings don't add up
        { "</a></a></a>" + nest (3), 3, true },                     // stray closes don't buy depth
        { "</a></a></a>" + nest (4), 3, false },
        { "", 1, true },
        { "no markup at all", 1, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlNestingWithin (c.text, c.limit), c.within) << c.text;
}

// What the parser reads as text must not be counted, and what it reads as elements
// must not be missed.
TEST (XmlNesting, SkipsWhatTheParserSkips)
{
    struct Case { const char* what; juce::String text; bool within; };
    const Case cases[] = {
        { "comment", "<a><!-- <b><c><d> --></a>", true },
        { "CDATA", "<a><![CDATA[<b><c><d>]]></a>", true },
        { "declaration", "<?xml version=\"1.0\"?><a><b/></a><?after <b><c><d> ?>", true },
        { "double-quoted value", "<a x=\"<b><c><d>\"></a>", true },
        { "single-quoted value", "<a x='<b><c><d>' y=\"'\"></a>", true },
        { "escaped markup", "<a>&lt;b&gt;&lt;c&gt;&lt;d&gt;&amp;&quot;&apos;&#60;&#x3C;</a>", true },
        { "quote in text is text", "<a>\"<b><c><d></d></c></b>\"</a>", false },
        { "comment ends at its first close", "<a><!-- --> <b><c><d></d></c></b> --></a>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlNestingWithin (c.text, 2), c.within) << c.what;
}

// Text whose depth the scan can't vouch for is refused: each of these hides
// elements from a naive count, or the parser would read it differently.
TEST (XmlNesting, RefusesWhatCouldHideElements)
{
    const juce::String deep = nest (40);
    const char* cases[] = {
        "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>",          // entity expanding to markup
        "<a>&unknown;</a>",                                             // unknown names expand to themselves
        "<a>&<b x=\";\">;</a>",                                           // an entity name running over markup
        "<a>&#x<!--</a>",                                                // a bad reference eats the comment's '<'
        "<a>&#12345678901234;</a>",                                      // past the parser's digit limit
        "<a>&#xFFFFFFFFF;</a>",
        "<a x=\"&foo\"></a>",
        "< a></a>",                                                       // space after '<'
        "<a <!-- x -->></a>",                                            // comment inside a tag
        "<a x></a>",                                                      // attribute without a value
        "<a x=y></a>",                                                    // unquoted value
        "<a><!-- never closed",
        "<a><![CDATA[ never closed",
        "<?never closed",
        "<a x=\"never closed></a>",
        "<a><!ELEMENT b ANY></a>",
        "<a><?pi?>text</a>",                                             // the parser loops forever on it
        "<a>&amp</a>",                                                   // so it does on a reference without ';'

    };

    for (const auto* text : cases)
        EXPECT_FALSE (xmlNestingWithin (juce::String::fromUTF8 (text) + deep, 100)) << text;
    for (const auto* text : cases)
        EXPECT_FALSE (xmlNestingWithin (juce::String::fromUTF8 (text), 100)) << text;
    EXPECT_FALSE (xmlNestingWithin ("<a></a", 100)) << "a close tag that never ends";
}

// JUCE steps over a UTF-8 character by its first byte, trusting it: a lead byte
// without its continuation bytes at the end of the text would carry the parser past
// the end. Such text is refused; real multi-byte characters are fine.
TEST (XmlNesting, RefusesMalformedUtf8AndAcceptsRealCharacters)
{
    const auto fromBytes = [] (const char* bytes) { return juce::String::fromUTF8 (bytes, static_cast<int> (std::strlen (bytes))); };

    EXPECT_TRUE (xmlNestingWithin (fromBytes ("<a x=\"d\xc3\xa9j\xc3\xa0 \xe2\x88\x92 \xf0\x9f\x8e\xb9\">\xc3\xa9</a>"), 1));
    for (const auto* malformed : { "<a x=\"\xf0", "<a>\xe2\x88", "<a>\xc3</a>", "<a>\x80</a>", "<a x='\xf8\x88\x80\x80\x80'/>",
                                   "<a>\xe2<b></b></a>" })
        EXPECT_FALSE (xmlNestingWithin (fromBytes (malformed), 10)) << juce::String (malformed).toStdString();
}

TEST (XmlNesting, AcceptsEverythingTheProcessorAndJuceWrite)
{
    vestrel::testing::InspectableProcessor processor;
    vestrel::testing::makeEverythingNonDefault (processor);
    processor.setPresetInfo (juce::String::fromUTF8 ("Déjà \"vu\" <& ' \xe2\x88\x92 \n\t\x01"), "user:a/b&c");

    const auto text = vestrel::testing::textOf (vestrel::testing::saveState (processor));
    EXPECT_TRUE (xmlNestingWithin (text, 3)) << text;
    EXPECT_FALSE (xmlNestingWithin (text, 2));

    juce::XmlElement preset ("PARAMS");
    preset.setAttribute ("note", "multi\nline & <odd>");
    preset.createNewChildElement ("PARAM")->addTextElement ("text <with> markup & stuff");
    EXPECT_TRUE (xmlNestingWithin (preset.toString(), 3)) << preset.toString();
    EXPECT_TRUE (xmlNestingWithin (preset.toString (juce::XmlElement::TextFormat().singleLine()), 3));
}

TEST (XmlNesting, WalksParsedTreesWithoutRecursion)
{
    juce::XmlElement root ("PARAMS");
    auto* tip = &root;
    for (int level = 1; level < 32; ++level)
    {
        tip->createNewChildElement ("sibling");
        tip = tip->createNewChildElement ("a");
    }
    EXPECT_TRUE (xmlNestingWithin (root, 32));
    EXPECT_FALSE (xmlNestingWithin (root, 31));

    tip->addTextElement ("text is a level too");
    EXPECT_FALSE (xmlNestingWithin (root, 32));

    // An element checked on its own is not judged by its siblings.
    juce::XmlElement parent ("p");
    auto* first = parent.createNewChildElement ("first");
    auto* deepSibling = parent.createNewChildElement ("second");
    for (int level = 0; level < 10; ++level)
        deepSibling = deepSibling->createNewChildElement ("a");
    EXPECT_TRUE (xmlNestingWithin (*first, 1));
}

TEST (XmlNesting, UntrustedTextIsParsedOnlyWithinTheLimits)
{
    EXPECT_NE (vestrel::parseUntrustedXml ("<a><b/></a>"), nullptr);
    EXPECT_EQ (vestrel::parseUntrustedXml ("<a><b>"), nullptr) << "unparsable";
    EXPECT_NE (vestrel::parseUntrustedXml (nest (32)), nullptr);
    EXPECT_EQ (vestrel::parseUntrustedXml (nest (33)), nullptr);
    EXPECT_EQ (vestrel::parseUntrustedXml (nest (200000)), nullptr);

    const auto withValueOf = [] (int bytes) { return "<a x=\"" + juce::String::repeatedString ("y", bytes - 9) + "\"/>"; };
    EXPECT_NE (vestrel::parseUntrustedXml (withValueOf (vestrel::maximumXmlTextBytes)), nullptr);
    EXPECT_EQ (vestrel::parseUntrustedXml (withValueOf (vestrel::maximumXmlTextBytes + 1)), nullptr);
}
} // namespace
