#pragma once
// Names and paths as the window draws them. A stored name, a device's name or a file's path may hold bytes
// that are no UTF-8 (a name written in Latin-1, a cut sequence, an overlong form): JUCE's text steps read such
// a byte together with the bytes after it, so "caf\xE9" would draw as "caf", and the fonts have no glyph for
// the replacement character. Every view draws such a text through ShownText: each byte that does not start a
// well-formed sequence shows as "?", and valid text comes back unchanged.

#include "core/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <string_view>

namespace plexo {

/** The bytes as the window shows them: valid UTF-8 where every malformed byte is "?". */
inline juce::String ShownText(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto valid = ValidUtf8(bytes.data(), bytes.size());
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();)
    {
        if (valid.compare(i, replacement.size(), replacement) == 0)
        {
            out += '?';
            i += replacement.size();
        }
        else
        {
            out += valid[i++];
        }
    }
    return StringFromBytes(out);
}

inline juce::String ShownText(const std::string& bytes)
{
    return ShownText(std::string_view(bytes));
}

inline juce::String ShownText(const char* bytes)
{
    return ShownText(std::string_view(bytes));
}

/** The text's stored bytes as the window shows them. */
inline juce::String ShownText(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return ShownText(std::string_view(raw, std::strlen(raw)));
}

/** The name a text editor leaves behind: the stored bytes while the user left the text shown for them as it
    was, so opening and closing an editor never turns a byte into "?"; otherwise what the user typed. */
inline juce::String NameAfterEdit(const juce::String& stored, const juce::String& edited)
{
    return edited == ShownText(stored) ? stored : edited;
}

} // namespace plexo
