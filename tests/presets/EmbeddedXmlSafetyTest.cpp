#include <gtest/gtest.h>

#include "processor/XmlNesting.h"

#include <BinaryData.h>

#include <random>

namespace
{
juce::String repeated (const char* piece, int times)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (times) * std::strlen (piece) + 1);
    for (int i = 0; i < times; ++i)
        text << piece;
    return text;
}

// Depth of the tree JUCE built, walked without recursion.
int treeDepth (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();

        if (element->isTextElement())
            continue;

        deepest = std::max (deepest, depth);
        for (auto* child : element->getChildIterator())
            pending.push_back ({ child, depth + 1 });
    }

    return deepest;
}
} // namespace

TEST (EmbeddedXmlSafety, AcceptsUpToTheLimitAndRefusesOneLevelMore)
{
    for (int depth : { 1, 31, 32, 33, 60000 })
    {
        const auto text = repeated ("<a>", depth) + repeated ("</a>", depth);
        EXPECT_EQ (vestrel::xmlNestingWithin (text), depth <= 32) << depth;
    }
}

TEST (EmbeddedXmlSafety, OnlyOpenElementsCount)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };

    const Case cases[] = {
        // Siblings, self-closing elements and closed elements don't add up.
        { "<r>" + repeated ("<a><b/></a>", 5000) + "</r>", true },
        { "<r>" + repeated ("<a x=\"1\" />", 5000) + "</r>", true },
        // Markup inside comments, character data, instructions and attribute values is text.
        { "<?xml version=\"1.0\"?><!--" + repeated ("<a>", 100) + "--><r/>", true },
        { "<r><![CDATA[" + repeated ("<a>", 100) + "]]></r>", true },
        { "<?pi " + repeated ("<a>", 100) + "?><r/>", true },
        { "<r v=\"" + repeated ("<a>", 100) + "\"/>", true },
        { "<r>&amp;&lt;&#60;&#x3C;</r>", true },
        // A named entity the parser doesn't know could stand for anything.
        { "<r>&frac12;</r>", false },
        // A slash inside a value doesn't make the tag close itself.
        { repeated ("<a v=\"/\">", 33), false },
        { repeated ("<a v='x/'>", 33), false },
        // Unclosed opens count all the same.
        { repeated ("<a>", 33), false },
        // Close tags beyond the root can't pay for later opens.
        { "<r/>" + repeated ("</a>", 100) + repeated ("<a>", 33), false },
    };

    for (const auto& example : cases)
        EXPECT_EQ (vestrel::xmlNestingWithin (example.text), example.accepted) << example.text.substring (0, 80);
}

TEST (EmbeddedXmlSafety, RefusesWhatCouldHideNestingOrHangTheParser)
{
    const char* cases[] = {
        // A document type can declare entities that expand into elements.
        "<!DOCTYPE r [<!ENTITY e \"<a><a></a></a>\">]><r>&e;</r>",
        // JUCE reads everything up to the next ';' as an entity name and parses a
        // name starting with '<' as markup; such names could hide close tags.
        "<r><a>&</a>;<a>&</a>;</r>",
        "<r a=\"&x\"></r>;\"></r>",
        "<r>& x;</r>",
        // The parser loops for ever on an instruction followed by text in an element.
        "<r><?p?>x</r>",
        "<r>x<?p?>y</r>",
        // Markup or a stray quote inside a tag.
        "<r <!-- c --> />",
        "<r \"x\">",
        "<r a=\"1\" & />",
    };

    for (const auto* text : cases)
        EXPECT_FALSE (vestrel::xmlNestingWithin (text)) << text;
}

TEST (EmbeddedXmlSafety, AcceptsEveryEmbeddedXmlFile)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        if (! fileName.endsWith (".xml"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        EXPECT_TRUE (vestrel::xmlNestingWithin (juce::String::fromUTF8 (data, size))) << fileName;
    }
}

TEST (EmbeddedXmlSafety, WhatItAcceptsParsesWithinTheLimit)
{
    // Random markup from pieces that mislead a naive scan. Whatever the guard
    // accepts must come back from the parser (a hang fails this test by timeout),
    // and any tree it builds must stay within the limit.
    const char* pieces[] = { "<a>", "<a>", "<a>", "</a>", "<a/>", "<a x=\"/\">", "<a x='>'>", "<!--", "-->",
                             "<![CDATA[", "]]>", "<?p", "?>", "\"", "'", "=", "&", ";", "&lt;", "&#60;",
                             "/", ">", "<", " ", "t" };
    constexpr int limit = 4;
    std::mt19937 random (20240611);
    std::uniform_int_distribution<size_t> pick (0, std::size (pieces) - 1);
    std::uniform_int_distribution<int> length (1, 40);
    int parsedAndAccepted = 0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        juce::String text ("<r>");
        for (int n = length (random); --n >= 0;)
            text << pieces[pick (random)];
        text << "</r>";

        if (! vestrel::xmlNestingWithin (text, limit))
            continue;

        if (const auto root = juce::parseXML (text))
        {
            ++parsedAndAccepted;
            ASSERT_LE (treeDepth (*root), limit) << text;
        }
    }

    EXPECT_GT (parsedAndAccepted, 100); // the check above actually ran
}
