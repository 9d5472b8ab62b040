#pragma once

#include <juce_core/juce_core.h>

namespace vestrel::presets
{
// No file this plug-in embeds nests deeper than a handful of levels (the manifest's
// deepest element is five down); 32 leaves room for markup in descriptions.
constexpr int maxEmbeddedXmlDepth = 32;

// Whether JUCE's XML parser can be trusted with the text. It recurses once per
// nesting level, so text nested tens of thousands of levels deep overflows the
// stack, and it loops forever on a processing instruction followed by text inside
// an element ("<r><?p?>x</r>"). One pass over the text, without recursion, accepts
// it only when no element would open more than maxDepth levels deep and no
// processing instruction stands inside an element. Text whose nesting a scan can't
// see is refused as well: a DTD or an entity reference other than &name; or
// &#number; (JUCE parses such references as markup), and markup or stray quotes
// inside a tag.
bool isXmlSafeToParse (const juce::String& xmlText, int maxDepth = maxEmbeddedXmlDepth);
} // namespace vestrel::presets
