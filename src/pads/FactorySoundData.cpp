/*
 * Ties each embedded sound to its pad, file name and press mode in one fixed table, which the
 * look-up by name and the start-up task list both read.
 */
#include "pads/FactorySoundData.h"

#include <cstring>

// The MP3 files of resources/sounds, embedded by the build.
namespace plexo {
// The array bounds are not known here, so sizeof cannot give the lengths and each array comes with
// its own size constant.
extern const char factorySound0[], factorySound1[], factorySound2[], factorySound3[], factorySound4[],
    factorySound5[], factorySound6[], factorySound7[];
extern const std::size_t factorySound0Size, factorySound1Size, factorySound2Size, factorySound3Size,
    factorySound4Size, factorySound5Size, factorySound6Size, factorySound7Size;

const std::array<FactorySoundEntry, 8>& FactorySoundTable()
{
    using P = KadraPad::PressModeType;
    static const std::array<FactorySoundEntry, 8> table { {
        { 0, "Airhorn.mp3", P::OneShot, factorySound0, factorySound0Size },
        { 1, "Record Scratch.mp3", P::OneShot, factorySound1, factorySound1Size },
        { 2, "Fireball.mp3", P::Toggle, factorySound2, factorySound2Size },
        { 3, "Meow.mp3", P::Toggle, factorySound3, factorySound3Size },
        { 4, "Surprise!.mp3", P::Toggle, factorySound4, factorySound4Size },
        { 5, "Ambulance.mp3", P::Toggle, factorySound5, factorySound5Size },
        { 6, "Rimshot.mp3", P::OneShot, factorySound6, factorySound6Size },
        { 7, "Sad Trombone.mp3", P::Toggle, factorySound7, factorySound7Size },
    } };
    return table;
}

// Compares the whole name, case included, so "meow.mp3" finds nothing; the pointer returned leads
// into the static table and must not be freed.
const FactorySoundEntry* FindFactorySound(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    for (const auto& entry : FactorySoundTable())
        if (std::strcmp(entry.fileName, fileName) == 0)
            return &entry;
    return nullptr;
}

std::vector<FactorySoundsAssigner::Task> FactorySoundTasks()
{
    std::vector<FactorySoundsAssigner::Task> tasks;
    // Task puts data and size ahead of the name, unlike the table's entry; the sound bytes are
    // pointed to, not copied.
    for (const auto& e : FactorySoundTable())
        tasks.push_back({ e.padIndex, e.data, e.size, e.fileName, e.pressMode });
    return tasks;
}

} // namespace plexo
