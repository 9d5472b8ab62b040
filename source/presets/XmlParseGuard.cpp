#include "presets/XmlParseGuard.h"

#include <algorithm>
#include <cstring>

namespace vestrel::presets
{
namespace
{
bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

// Just past the next terminator, or null when the text ends first (the parser
// stops there as well).
const char* skipPast (const char* text, const char* terminator)
{
    if (auto* found = std::strstr (text, terminator))
        return found + std::strlen (terminator);

    return nullptr;
}

bool isAsciiLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isAsciiDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// At an '&': steps over "&name;", "&#123;" or "&#x1F;" and returns true. JUCE
// takes everything up to the next ';' as the entity's name and parses a name
// that starts with '<' as markup, so any other form could hide elements (or the
// close tags a scan counts) and is refused.
bool skipSimpleReference (const char*& text)
{
    auto* c = text + 1;

    if (*c == '#')
    {
        ++c;
        const bool hex = *c == 'x' || *c == 'X';
        if (hex)
            ++c;

        const auto* digits = c;
        while (hex ? isHexDigit (*c) : isAsciiDigit (*c))
            ++c;

        if (c == digits)
            return false;
    }
    else
    {
        if (! isAsciiLetter (*c))
            return false;

        while (isAsciiLetter (*c) || isAsciiDigit (*c))
            ++c;
    }

    if (*c != ';')
        return false;

    text = c + 1;
    return true;
}

enum class TagEnd { opens, closesItself, textEnds, refused };

// From just after the '<' of a start tag to just after its '>'. A quote only
// opens an attribute value after '=', as in the parser; markup inside a tag is
// refused because the parser would skip comments there that a scan can't follow.
TagEnd scanStartTag (const char*& text)
{
    char quote = 0;
    char lastOutsideQuotes = 0;

    for (auto* c = text; *c != 0;)
    {
        if (quote != 0)
        {
            if (*c == '&')
            {
                if (! skipSimpleReference (c))
                    return TagEnd::refused;
                continue;
            }

            if (*c == quote)
            {
                quote = 0;
                lastOutsideQuotes = *c;
            }

            ++c;
            continue;
        }

        if (*c == '"' || *c == '\'')
        {
            if (lastOutsideQuotes != '=')
                return TagEnd::refused;
            quote = *c;
        }
        else if (*c == '<' || *c == '&')
        {
            return TagEnd::refused;
        }
        else if (*c == '>')
        {
            text = c + 1;
            return lastOutsideQuotes == '/' ? TagEnd::closesItself : TagEnd::opens;
        }
        else if (! isBlank (*c))
        {
            lastOutsideQuotes = *c;
        }

        ++c;
    }

    return TagEnd::textEnds;
}
} // namespace

bool isXmlSafeToParse (const juce::String& xmlText, int maxDepth)
{
    // Bytes of UTF-8: every character that matters here is ASCII, and no byte of a
    // multi-byte sequence is.
    const char* c = xmlText.toRawUTF8();
    int depth = 0;

    while (c != nullptr && *c != 0)
    {
        if (*c == '&')
        {
            if (! skipSimpleReference (c))
                return false;
            continue;
        }

        if (*c != '<')
        {
            ++c;
            continue;
        }

        if (startsWith (c, "<!--"))
        {
            c = skipPast (c + 4, "-->");
        }
        else if (startsWith (c, "<![CDATA["))
        {
            c = skipPast (c + 9, "]]>");
        }
        else if (startsWith (c, "<?"))
        {
            // Fine before the root element (the declaration); inside one, the
            // parser steps back to it for ever when text follows.
            if (depth > 0)
                return false;

            c = skipPast (c + 2, "?>");
        }
        else if (c[1] == '!')
        {
            // A document type can define entities that expand into markup.
            return false;
        }
        else if (c[1] == '/')
        {
            // Never below zero: stray close tags must not buy depth for later opens.
            depth = std::max (0, depth - 1);
            c = skipPast (c + 2, ">");
        }
        else
        {
            ++c;

            switch (scanStartTag (c))
            {
                case TagEnd::opens:
                    if (++depth > maxDepth)
                        return false;
                    break;
                case TagEnd::closesItself:
                    break;
                case TagEnd::textEnds:
                    return true;
                case TagEnd::refused:
                    return false;
            }
        }
    }

    return true;
}
} // namespace vestrel::presets
