#pragma once
// Numbers read from text that came from outside (a fetched file, a device, the kernel) into a type narrower
// than the text can say: a value out of range is refused, never wrapped or cut to the type.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace plexo {

/** The value of a text made only of digits in `base` (no sign, no blanks, no prefix) when it is at most `max`;
    empty for anything else, and for a larger value however many digits it has. */
inline std::optional<std::uint64_t> UnsignedFromText(std::string_view text, int base, std::uint64_t max) noexcept
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, base);
    if (error != std::errc() || end != last || value > max)
        return std::nullopt;
    return value;
}

} // namespace plexo
