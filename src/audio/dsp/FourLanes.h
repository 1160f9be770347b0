#pragma once
// Four floats side by side (the compiler's vector extension, as both g++ and clang build it), for inner loops
// that evaluate four lanes exactly as the one-lane form would: the same operations in the same order on each.

#include <cstring>

namespace plexo::lanes {

typedef float Four __attribute__((vector_size(16)));
typedef int FourInts __attribute__((vector_size(16)));

inline Four Load(const float* p) noexcept
{
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, Four v) noexcept { std::memcpy(p, &v, sizeof v); }

} // namespace plexo::lanes
