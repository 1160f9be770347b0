#pragma once
// Texts that must be valid UTF-8 (XML files, labels) made from texts that may not be: file names on Linux are
// bytes, and a juce::String made from one keeps bytes that are no UTF-8.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plexo {

/** The code point as UTF-8; surrogates and values past U+10FFFF (up to 0x3FFFFF) in the same pattern, as the
    bytes they were decoded from. */
inline void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    else if (c < 0x10000)
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    else
        out += char(0xF0 | ((c >> 18) & 0x0F)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
            out += char(0x80 | (c & 0x3F));
}

/** The length of the well-formed UTF-8 sequence that starts `available` bytes (1 for ASCII; overlong forms,
    surrogates and code points past U+10FFFF are malformed), or 0 when none starts there. */
inline size_t Utf8SequenceLength(const unsigned char* b, size_t available) noexcept
{
    if (available == 0)
        return 0;
    const unsigned char c = b[0];
    size_t length = 0;
    uint32_t minimum = 0, code = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        length = 2, minimum = 0x80, code = c & 0x1Fu;
    else if ((c & 0xF0) == 0xE0)
        length = 3, minimum = 0x800, code = c & 0x0Fu;
    else if ((c & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000, code = c & 0x07u;
    if (length == 0 || length > available)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if ((b[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b[k] & 0x3Fu);
    }
    return code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) ? length : 0;
}

/** The bytes as valid UTF-8: each byte that does not start a well-formed sequence (overlong forms, surrogates
    and code points past U+10FFFF count as malformed) becomes U+FFFD. Valid text comes back unchanged. */
inline std::string ValidUtf8(const char* bytes, size_t size)
{
    std::string out;
    out.reserve(size);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size)
    {
        if (const auto length = Utf8SequenceLength(b + i, size - i))
        {
            out.append(bytes + i, length);
            i += length;
        }
        else
        {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

inline std::string ValidUtf8(const juce::String& text)
{
    // The bytes as stored: JUCE counts a text's bytes by decoding it, which bad bytes can throw off.
    const char* raw = text.toRawUTF8();
    return ValidUtf8(raw, std::strlen(raw));
}

/** A JUCE string holding exactly these bytes, whether or not they are UTF-8 (JUCE copies a UTF-8 text's bytes
    as they are): names and paths come back as the system or a device gave them. */
inline juce::String StringFromBytes(std::string_view bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

/** A text for JUCE's text steps (search, trim, split, draw) made from bytes that may be no UTF-8: each
    malformed byte becomes U+FFFD, as ValidUtf8 does. For texts only shown or parsed, never for names kept. */
inline juce::String TextFromBytes(std::string_view bytes)
{
    return StringFromBytes(ValidUtf8(bytes.data(), bytes.size()));
}

/** Whether the bytes are valid UTF-8 as ValidUtf8 judges them. */
inline bool BytesAreUtf8(std::string_view bytes) { return ValidUtf8(bytes.data(), bytes.size()) == bytes; }

/** Whether the text's bytes are valid UTF-8 as ValidUtf8 judges them. */
inline bool IsValidUtf8(const juce::String& text) { return BytesAreUtf8(text.toRawUTF8()); }

} // namespace plexo
