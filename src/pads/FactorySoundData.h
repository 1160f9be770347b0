#pragma once
// The eight factory sounds built into the application: small MP3 files for pads 1 to 8.

#include "pads/FactorySoundsAssigner.h"

#include <array>
#include <cstddef>
#include <vector>

namespace plexo {

struct FactorySoundEntry
{
    int padIndex;
    const char* fileName;
    KadraPad::PressModeType pressMode;
    const char* data;
    std::size_t size;
};

/** The sounds in pad order (pad 1 first), with their embedded data. */
const std::array<FactorySoundEntry, 8>& FactorySoundTable();

/** The entry of a sound by file name, or nullptr. */
const FactorySoundEntry* FindFactorySound(const char* fileName);

/** The eight tasks in pad order, as the start-up load queues them (pad 8 is taken first). */
std::vector<FactorySoundsAssigner::Task> FactorySoundTasks();

/**
    A look-up of the embedded data by file name, returned as any {data pointer, size} record; an unknown name
    gives {nullptr, 0}. Callers above the pads instantiate it with their own record type.
*/
template <typename Embedded>
Embedded LookUpFactorySound(const char* fileName)
{
    const FactorySoundEntry* entry = FindFactorySound(fileName);
    return entry != nullptr ? Embedded { entry->data, entry->size } : Embedded { nullptr, 0 };
}

} // namespace plexo
