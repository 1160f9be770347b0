#pragma once
// Random 64-bit values for temporary names and file generations, safe to draw from any thread: each thread
// has its own generator, seeded from the system's entropy source. (juce::Random::getSystemRandom() is one
// generator without a lock, which the scan thread and the message thread would otherwise share.)

#include <cstdint>
#include <random>

namespace plexo {

inline std::uint64_t RandomBits64()
{
    thread_local std::mt19937_64 generator { [] {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
    }() };
    return generator();
}

} // namespace plexo
