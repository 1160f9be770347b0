#pragma once
// A quick scan of XML text for how deeply its elements nest, run before a recursive parser sees the text
// so that a file of deeply nested elements cannot exhaust the stack.

#include <cstddef>

namespace plexo {

/** False when elements nest deeper than maxDepth. Comments, processing instructions, declarations and
    CDATA do not count; the scan does not validate anything else, the parser does that. */
inline bool XmlNestingWithin(const char* text, std::size_t size, int maxDepth)
{
    int depth = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] == '>' && i > 0 && text[i - 1] == '/')
            --depth; // an empty element closes where it opens
        if (text[i] != '<' || i + 1 >= size)
            continue;
        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!' && ++depth > maxDepth)
            return false;
    }
    return true;
}

} // namespace plexo
