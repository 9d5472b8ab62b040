#include "processor/XmlNesting.h"

#include <cstring>
#include <limits>
#include <vector>

namespace vestrel
{
namespace
{
using Cursor = juce::String::CharPointerType;

// A subset of the characters the parser takes into a name: wherever the scan reads
// a name, the parser reads the same one.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsWith (Cursor p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != static_cast<juce::juce_wchar> (static_cast<unsigned char> (*prefix)))
            return false;
    return true;
}

// Moves past the first `terminator` after the `skip` characters at `p`; false when
// there is none.
bool skipPast (Cursor& p, int skip, const char* terminator) noexcept
{
    p += skip;
    const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (found < 0)
        return false;
    p += found + static_cast<int> (std::strlen (terminator));
    return true;
}

template <typename Predicate>
int skipWhile (Cursor& p, Predicate predicate) noexcept
{
    int count = 0;
    while (*p != 0 && predicate (*p))
    {
        ++p;
        ++count;
    }
    return count;
}

// At '&': moves past a reference the parser expands to a single character. Anything
// else it would read differently from this scan (an unknown name swallows text up
// to the next ';', which may hold markup; without any ';' the parser loops forever)
// is refused.
bool skipReference (Cursor& p) noexcept
{
    for (const auto* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
    {
        if (startsWith (p, named))
        {
            p += static_cast<int> (std::strlen (named));
            return true;
        }
    }

    if (p[1] != '#')
        return false;

    p += 2;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    // The parser's own limits on the digits of a character reference.
    const int maximumDigits = hex ? 8 : 12;
    const int digits = hex ? skipWhile (p, [] (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; })
                           : skipWhile (p, [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; });

    if (digits < 1 || digits > maximumDigits || *p != ';')
        return false;

    ++p;
    return true;
}

// Inside a start tag, after its name: attributes, then '>' or '/>'. Returns false
// for anything the parser might read another way.
bool skipRestOfTag (Cursor& p, bool& selfClosing) noexcept
{
    for (;;)
    {
        skipWhile (p, isSpace);

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            selfClosing = true;
            return true;
        }

        if (*p == '>')
        {
            ++p;
            selfClosing = false;
            return true;
        }

        if (skipWhile (p, isNameCharacter) == 0)
            return false;

        skipWhile (p, isSpace);
        if (*p != '=')
            return false;
        ++p;
        skipWhile (p, isSpace);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;

        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                break;
            }
            if (c == '&')
            {
                if (! skipReference (p))
                    return false;
                continue;
            }
            ++p;
        }
    }
}
} // namespace

bool xmlNestingWithin (const juce::String& text, int maximumDepth)
{
    // JUCE steps over a character by its first byte alone, so a malformed sequence
    // near the end would carry both this scan and the parser past the text.
    const auto* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);
    if (length > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (length)))
        return false;

    auto p = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return true;

        if (c == '&')
        {
            if (! skipReference (p))
                return false;
            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, 4, "-->"))
                return false;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, 9, "]]>"))
                return false;
        }
        else if (p[1] == '?')
        {
            // Only outside the elements (the declaration): inside one, JUCE's parser
            // steps back over an instruction followed by text and loops forever.
            if (depth > 0 || ! skipPast (p, 2, "?>"))
                return false;
        }
        else if (p[1] == '!')
        {
            return false; // a document type or entity declaration
        }
        else if (p[1] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            if (! skipPast (p, 2, ">"))
                return false;
        }
        else
        {
            ++p;
            if (skipWhile (p, isNameCharacter) == 0)
                return false;
            if (++depth > maximumDepth)
                return false;

            bool selfClosing = false;
            if (! skipRestOfTag (p, selfClosing))
                return false;
            if (selfClosing)
                --depth;
        }
    }
}

bool xmlNestingWithin (const juce::XmlElement& element, int maximumDepth)
{
    if (maximumDepth < 1)
        return false;

    // path[d] is the element being visited at depth d + 1; the walk gives up as soon
    // as it would step below the bound, so the path never grows past it.
    std::vector<const juce::XmlElement*> path;
    path.reserve (static_cast<size_t> (juce::jmin (maximumDepth, 1024)) + 1);
    path.push_back (&element);

    for (;;)
    {
        if (const auto* child = path.back()->getFirstChildElement())
        {
            if (static_cast<int> (path.size()) >= maximumDepth)
                return false;
            path.push_back (child);
            continue;
        }

        // No children here: on to the next sibling, climbing as far as needed, but
        // never past the element the walk started from.
        for (;;)
        {
            if (path.size() == 1)
                return true;

            if (const auto* next = path.back()->getNextElement())
            {
                path.back() = next;
                break;
            }

            path.pop_back();
        }
    }
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    if (std::strlen (text.toRawUTF8()) > static_cast<size_t> (maximumXmlTextBytes) || ! xmlNestingWithin (text))
        return {};
    return juce::parseXML (text);
}
} // namespace vestrel
