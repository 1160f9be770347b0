/*
 * Hashes a byte range with no state kept between calls, choosing a routine by length: up to 16
 * bytes, 17 to 32, 33 to 64, or a loop over 64-byte chunks. Each routine reads words from both
 * ends that may overlap, so every byte counts and no read leaves the range. The arithmetic is
 * unsigned and wraps modulo 2^64, so each constant, rotation and order of steps is part of the
 * result.
 */
#include "core/CityHash.h"

#include <cstring>
#include <utility>

// Google's CityHash 1.0.3 (MIT licence), CityHash64 only, reading little-endian words.

namespace plexo {
namespace {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

constexpr u64 k0 = 0xc3a5c85c97cb3127ULL;
constexpr u64 k1 = 0xb492b66fbe98f273ULL;
constexpr u64 k2 = 0x9ae16a3b2f90404fULL;
constexpr u64 k3 = 0xc949d7c7509e6557ULL;

inline u64 Fetch64(const char* p) noexcept
{
    u64 v;
    // Copied rather than cast, because p may have any alignment.
    std::memcpy(&v, p, sizeof v);
    return v; // the platforms we build for are little-endian
}

inline u32 Fetch32(const char* p) noexcept
{
    u32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline u64 Rotate(u64 val, int shift) noexcept
{
    // A shift of 0 is handled apart, since shifting a 64-bit value left by 64 is undefined.
    return shift == 0 ? val : ((val >> shift) | (val << (64 - shift)));
}

// Needs a shift of 1 to 63; the one caller passes a length of 9 to 16.
inline u64 RotateByAtLeast1(u64 val, int shift) noexcept
{
    return (val >> shift) | (val << (64 - shift));
}

inline u64 ShiftMix(u64 val) noexcept { return val ^ (val >> 47); }

// Not symmetric: v enters both rounds, so swapping the arguments changes the hash.
inline u64 HashLen16(u64 u, u64 v) noexcept
{
    constexpr u64 kMul = 0x9ddfea08eb382d69ULL;
    u64 a = (u ^ v) * kMul;
    a ^= (a >> 47);
    u64 b = (v ^ a) * kMul;
    b ^= (b >> 47);
    b *= kMul;
    return b;
}

u64 HashLen0to16(const char* s, std::size_t len) noexcept
{
    if (len > 8)
    {
        // The two words overlap below 16 bytes: for 9 they cover bytes 0-7 and 1-8.
        const u64 a = Fetch64(s);
        const u64 b = Fetch64(s + len - 8);
        return HashLen16(a, RotateByAtLeast1(b + len, static_cast<int>(len))) ^ b;
    }
    if (len >= 4)
    {
        // Widened to 64 bits before the shift by 3, so no high bits are lost. With 4 bytes both
        // reads take the same word.
        const u64 a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4));
    }
    if (len > 0)
    {
        // First, middle and last byte: offsets 0, 0, 0 for length 1; 0, 1, 1 for 2; 0, 1, 2 for 3.
        // Unsigned, so bytes from 0x80 up are not sign-extended.
        const auto a = static_cast<unsigned char>(s[0]);
        const auto b = static_cast<unsigned char>(s[len >> 1]);
        const auto c = static_cast<unsigned char>(s[len - 1]);
        const u32 y = static_cast<u32>(a) + (static_cast<u32>(b) << 8);
        const u32 z = static_cast<u32>(len) + (static_cast<u32>(c) << 2);
        return ShiftMix(y * k2 ^ z * k3) * k2;
    }
    return k2;
}

u64 HashLen17to32(const char* s, std::size_t len) noexcept
{
    // The first 16 and the last 16 bytes; for length 17 the second group starts at offset 1.
    const u64 a = Fetch64(s) * k1;
    const u64 b = Fetch64(s + 8);
    const u64 c = Fetch64(s + len - 8) * k2;
    const u64 d = Fetch64(s + len - 16) * k0;
    return HashLen16(Rotate(a - b, 43) + Rotate(c, 30) + d, a + Rotate(b ^ k3, 20) - c + len);
}

std::pair<u64, u64> WeakHashLen32WithSeeds(u64 w, u64 x, u64 y, u64 z, u64 a, u64 b) noexcept
{
    a += w;
    b = Rotate(b + a + z, 21);
    const u64 c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return { a + z, b + c };
}

std::pair<u64, u64> WeakHashLen32WithSeeds(const char* s, u64 a, u64 b) noexcept
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

u64 HashLen33to64(const char* s, std::size_t len) noexcept
{
    // Mixes the first 32 bytes, then the last 32 in the same pattern; for length 33 the second
    // group starts at offset 1.
    u64 z = Fetch64(s + 24);
    u64 a = Fetch64(s) + (len + Fetch64(s + len - 16)) * k0;
    u64 b = Rotate(a + z, 52);
    u64 c = Rotate(a, 37);
    a += Fetch64(s + 8);
    c += Rotate(a, 7);
    a += Fetch64(s + 16);
    const u64 vf = a + z;
    const u64 vs = b + Rotate(a, 31) + c;
    a = Fetch64(s + 16) + Fetch64(s + len - 32);
    z = Fetch64(s + len - 8);
    b = Rotate(a + z, 52);
    c = Rotate(a, 37);
    a += Fetch64(s + len - 24);
    c += Rotate(a, 7);
    a += Fetch64(s + len - 16);
    const u64 wf = a + z;
    const u64 ws = b + Rotate(a, 31) + c;
    const u64 r = ShiftMix((vf + ws) * k2 + (wf + vs) * k0);
    return ShiftMix(r * k0 + vs) * k2;
}

} // namespace

std::uint64_t CityHash64(const char* s, std::size_t len) noexcept
{
    if (len <= 32)
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    if (len <= 64)
        return HashLen33to64(s, len);

    // Longer inputs: hash the end first, then 64-byte chunks keeping 56 bytes of state.
    u64 x = Fetch64(s + len - 40);
    u64 y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    u64 z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    auto v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    auto w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    // Rounds len - 1 down to a multiple of 64: 65 and 128 give 64, 129 gives 128. The 1 to 64
    // bytes the loop leaves were already read from the end above, and len is never 0 here, so
    // do-while fits.
    len = (len - 1) & ~static_cast<std::size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        // v is updated before w because it needs the old w.first; the swap comes after both, since
        // each uses x or z as computed above.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

} // namespace plexo
