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
        const unsigned char c = b[i];
        size_t length = 0;
        uint32_t minimum = 0, code = 0;
        if (c < 0x80)
            length = 1;
        else if ((c & 0xE0) == 0xC0)
            length = 2, minimum = 0x80, code = c & 0x1Fu;
        else if ((c & 0xF0) == 0xE0)
            length = 3, minimum = 0x800, code = c & 0x0Fu;
        else if ((c & 0xF8) == 0xF0)
            length = 4, minimum = 0x10000, code = c & 0x07u;
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k)
        {
            valid = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3Fu);
        }
        if (valid && length > 1)
            valid = code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid)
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
