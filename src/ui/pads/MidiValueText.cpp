/*
 * Turns typed text into a number within a field's range: a parse that cannot overflow, then a
 * clamp.
 */
#include "ui/pads/MidiValueText.h"

#include <algorithm>
#include <limits>

namespace plexo {

int ParseLeadingInt(std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    constexpr int limit = std::numeric_limits<int>::max();
    int magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const int digit = text[i] - '0';
        // Testing before multiplying avoids signed overflow: at 214748364 a next digit 7 still
        // fits, while 8 saturates.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

int ParseMidiValue(std::string_view text, int minimum, int maximum) noexcept
{
    // std::clamp needs ordered bounds, so a maximum below minimum yields minimum.
    return std::clamp(ParseLeadingInt(text), minimum, std::max(minimum, maximum));
}

} // namespace plexo
