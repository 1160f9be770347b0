#pragma once
// The decibel reading the level displays share: 20·log10 of a linear level, with anything below 10^-5 read as
// -100 dB.

#include <cmath>

namespace plexo {

inline float LinearToDisplayDB(float linear)
{
    return linear < 1.0e-5f ? -100.0f : 20.0f * std::log10(linear);
}

inline double LinearToDisplayDB(double linear)
{
    return linear < 1.0e-5 ? -100.0 : 20.0 * std::log10(linear);
}

} // namespace plexo
