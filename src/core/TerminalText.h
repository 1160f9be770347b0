#pragma once
// Lines for a terminal. A name the program reports may hold control bytes ("\x1B[2J" clears the screen,
// "\x1B]0;...\x07" retitles the window) or bytes that are no UTF-8; written raw to the standard error they
// would act on the user's terminal instead of showing. Here each shows as a visible escape.

#include "core/Utf8Text.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace plexo {

/** The text with every control character (C0 but the tab, DEL, and C1) and every byte that starts no
    well-formed UTF-8 sequence written as "\xNN" for each of its bytes; a backslash stays as it is. */
inline std::string TerminalText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::string_view bytes) {
        for (const unsigned char c : bytes)
        {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    };
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();)
    {
        const size_t length = Utf8SequenceLength(b + i, text.size() - i);
        if (length == 0)
        {
            escape(text.substr(i, 1));
            ++i;
            continue;
        }
        const bool c0 = length == 1 && (b[i] < 0x20 || b[i] == 0x7F) && b[i] != '\t';
        const bool c1 = length == 2 && b[i] == 0xC2 && b[i + 1] < 0xA0;
        if (c0 || c1)
            escape(text.substr(i, length));
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace plexo
