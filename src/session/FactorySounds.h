#pragma once
// The eight factory sounds that pads 1 to 8 get when no pads were read.

#include <array>
#include <cstddef>

namespace plexo {

struct FactorySound
{
    int padIndex;
    const char* fileName;
    int pressMode; // KadraPad::PressModeType: 0 toggle, 2 one-shot
};

inline constexpr std::array<FactorySound, 8> factorySounds{ {
    { 0, "Airhorn.mp3", 2 },
    { 1, "Record Scratch.mp3", 2 },
    { 2, "Fireball.mp3", 0 },
    { 3, "Meow.mp3", 0 },
    { 4, "Surprise!.mp3", 0 },
    { 5, "Ambulance.mp3", 0 },
    { 6, "Rimshot.mp3", 2 },
    { 7, "Sad Trombone.mp3", 0 },
} };

/** A sound embedded in the application. */
struct EmbeddedSound
{
    const char* data = nullptr;
    size_t size = 0;
};

/** Finds the embedded data of a factory sound by its file name. */
using FactorySoundLookup = EmbeddedSound (*)(const char* fileName);

} // namespace plexo
