#pragma once
// CityHash64 (version 1.0.3, unseeded): the 64-bit hash behind device keys, which the session file stores,
// so its results must never change.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plexo {

std::uint64_t CityHash64(const char* data, std::size_t length) noexcept;

inline std::uint64_t CityHash64(std::string_view text) noexcept
{
    return CityHash64(text.data(), text.size());
}

} // namespace plexo
