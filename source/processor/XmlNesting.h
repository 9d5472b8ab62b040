#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vestrel
{
// JUCE's XML parser, the tree conversion and the element destructor all recurse
// once per nesting level, so a crafted state or preset nested tens of thousands of
// levels deep would overflow the stack and take the host down. Every state this
// plug-in writes is three levels deep (PARAMS > MIDILEARN > MAP); anything past this
// is refused before it is parsed. The same check refuses the few constructs on which
// the parser never returns.
constexpr int maximumXmlNesting = 32;

// True when `text` can be handed to JUCE's parser knowing that no element in it lies
// deeper than `maximumDepth`. A cheap scan without a parser: it counts element opens
// and closes, skipping comments, CDATA sections, processing instructions and quoted
// attribute values the way the parser does. Text whose nesting the scan can't vouch
// for counts as too deep: a document type declaration (its entities can expand into
// elements the text doesn't show), entity references other than the five
// predefined ones and numeric character references, processing instructions inside
// an element, markup the parser would read differently (a space after '<', a comment
// inside a tag), and unterminated
// comments, sections, close tags or attribute values, and text that isn't valid
// UTF-8 (the parser would step over a malformed sequence past the end of the text).
// Nothing this plug-in or JUCE's writer produces is refused.
bool xmlNestingWithin (const juce::String& text, int maximumDepth = maximumXmlNesting);

// The same bound for a tree that is already parsed, walked without recursion. Text
// elements count as a level.
bool xmlNestingWithin (const juce::XmlElement& element, int maximumDepth = maximumXmlNesting);

// The most UTF-8 bytes of XML text taken from outside. A state is about ten
// kilobytes; JUCE's parser builds an attribute value one character reference at a
// time, which costs time in the square of its length, so a crafted state of tens of
// megabytes would hold the host up for minutes. At this size the worst case is a
// fraction of a second.
constexpr int maximumXmlTextBytes = 1 << 20;

// Parses text from outside (a host chunk, a preset file): null when it is longer
// than `maximumXmlTextBytes`, when its nesting isn't within `maximumXmlNesting`, or
// when it doesn't parse.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace vestrel
