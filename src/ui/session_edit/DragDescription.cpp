/*
 * Escapes, unescapes and splits description text byte by byte. Splitting must come before
 * unescaping, or a "#" inside a name would cut its field in two. The bytes of "#" and "%" never
 * occur inside a multi-byte UTF-8 character, so valid text is not torn apart.
 */
#include "ui/session_edit/DragDescription.h"

#include "core/Utf8Text.h"

#include <cstring>
#include <string>
#include <string_view>

namespace plexo {
namespace {

/** The text's bytes as stored: JUCE counts them by decoding, which bytes that are no UTF-8 throw off. */
std::string_view BytesOf(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return { raw, std::strlen(raw) };
}

} // namespace

juce::String EscapeDescriptionField(const juce::String& text)
{
    const auto bytes = BytesOf(text);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
    {
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
    return StringFromBytes(out);
}

juce::String UnescapeDescriptionField(const juce::String& field)
{
    const auto bytes = BytesOf(field);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto code = bytes.substr(i, 3);
        // One pass from left to right, so a decoded "%" is not read again: "%2523" gives "%23",
        // not "#".
        if (code == "%23" || code == "%25")
        {
            out += code == "%23" ? '#' : '%';
            i += 2;
        }
        else
        {
            out += bytes[i];
        }
    }
    return StringFromBytes(out);
}

std::vector<juce::String> SplitDescription(const juce::String& description)
{
    auto rest = BytesOf(description);
    std::vector<juce::String> fields;
    for (;;)
    {
        const auto hash = rest.find('#');
        // Without a further "#", substr takes all that is left, so an empty description still
        // gives one empty field.
        fields.push_back(StringFromBytes(rest.substr(0, hash)));
        if (hash == std::string_view::npos)
            return fields;
        rest.remove_prefix(hash + 1);
    }
}

} // namespace plexo
