#pragma once
// A manifest of many distinct member names, as a configured server might send one: the real entry of the mixer
// product first, then `names` members of one to three characters each (130,000 of them fit under 1 MiB).

#include <cstddef>
#include <string>

namespace plexo::test {

/** The version the manifest offers the mixer product (its "master-version" entry). */
inline constexpr const char* kManyNamesOfferedVersion = "99.0.0";

inline std::string ManyNamesManifest(std::size_t names)
{
    static const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t base = chars.size();
    std::string text = std::string(R"({"master-version": {"os-version": ")") + kManyNamesOfferedVersion + "\"}";
    text.reserve(names * 8 + 64);
    for (std::size_t made = 0, length = 1, first = 0, span = base; made < names; ++made)
    {
        if (made - first == span)
            first += span, span *= base, ++length;
        text += ",\"";
        for (std::size_t k = 0, n = made - first; k < length; ++k, n /= base)
            text += chars[n % base];
        text += "\":0";
    }
    return text + "}";
}

} // namespace plexo::test
