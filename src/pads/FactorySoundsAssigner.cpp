#include "pads/FactorySoundsAssigner.h"
#include "core/PathBytes.h"

#include "pads/PadFiles.h"
#include "pads/SoundPadAssigner.h"
#include "platform/files/RegularFile.h"

#include <juce_events/juce_events.h>

#include <cstring>

FactorySoundsAssigner::FactorySoundsAssigner(SoundPadAssigner& assigner, TaloPlexoKadraPads& pads)
    : assigner(assigner), pads(pads)
{
    finishedConnection = assigner.Finished.connect([this](SoundPadAssigner::State) {
        if (running.Get())
            NextTask();
    });
}

FactorySoundsAssigner::~FactorySoundsAssigner() { *alive = false; }

juce::String FactorySoundsAssigner::FreeFileName(int padIndex, const juce::String& fileName) const
{
    const juce::File wanted =
        SoundPadAssigner::DestinationPath(pads, fileName, padIndex, assigner.soundsFolder, false);
    if (wanted == juce::File() || !wanted.exists())
        return fileName;
    return plexo::FreeChildFile(wanted.getParentDirectory(), wanted.getFileNameWithoutExtension(),
                                wanted.getFileExtension())
        .getFileName();
}

juce::File FactorySoundsAssigner::SameSoundFile(int padIndex, const juce::String& fileName, const char* data,
                                                std::size_t size) const
{
    const juce::File wanted =
        SoundPadAssigner::DestinationPath(pads, fileName, padIndex, assigner.soundsFolder, false);
    if (wanted == juce::File() || data == nullptr)
        return {};
    // The names FreeFileName hands out, in its order, as long as they are taken.
    const juce::File folder = wanted.getParentDirectory();
    juce::File candidate = wanted;
    for (int n = 2; candidate.exists(); ++n)
    {
        if (candidate.existsAsFile() && candidate.getSize() == static_cast<juce::int64>(size))
        {
            // Read from what was opened and checked: a FIFO swapped in after the size was looked at never
            // holds the start-up.
            std::string bytes;
            if (plexo::files::ReadRegularFile(candidate, size, bytes) == plexo::files::WholeReadResult::ok
                && bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0)
                return candidate;
        }
        candidate = plexo::NumberedChildFile(folder, wanted.getFileNameWithoutExtension(), wanted.getFileExtension(), n);
    }
    return {};
}

juce::File FactorySoundsAssigner::StartPad(const Task& task)
{
    auto& pad = pads.GetPad(task.padIndex);
    pad.pressMode.Set(task.pressMode);
    if (!pads.IsPadIndex(task.padIndex) || task.data == nullptr)
        return {};
    // Whatever the user keeps in the pad's folder stays: a file already under the factory sound's name makes
    // the sound take the first free name beside it. The same sound from an earlier start is played from where
    // it is, not copied again.
    pad.mode.Set(KadraPad::ModeType::Sound);
    if (setPads.empty() && pendingMarker != juce::File())
        (void) pendingMarker.create(); // the set begins
    setPads.push_back(task.padIndex);
    return SameSoundFile(task.padIndex, task.fileName, task.data, task.size);
}

void FactorySoundsAssigner::NextTask()
{
    for (;;)
    {
        current = Task {};
        if (tasks.empty())
        {
            EndSet();
            juce::MessageManager::callAsync([this, token = alive] {
                if (*token)
                    running.Set(false);
            });
            return;
        }
        if (assigner.IsBusy())
            return; // the running job's Finished brings the next task

        const Task task = tasks.back();
        tasks.pop_back();

        assigner.padIndex.Set(task.padIndex);
        const juce::File same = StartPad(task);
        if (assigner.padIndex.Get() != -1 && pads.IsPadIndex(task.padIndex) && task.data != nullptr)
        {
            auto& pad = pads.GetPad(task.padIndex);
            if (same != juce::File())
            {
                pad.soundPath.Set(same.getFullPathName());
                assigner.padIndex.Set(-1);
                continue;
            }
            pad.soundPath.Set({}); // the pad's previous file is not ours to delete: it stays where it is
            assigner.AssignStream(std::make_unique<juce::MemoryInputStream>(task.data, task.size, false),
                                  FreeFileName(task.padIndex, task.fileName));
        }
        if (assigner.IsBusy())
        {
            current = task;
            return;
        }
        assigner.padIndex.Set(-1); // refused: on with the next task
    }
}

void FactorySoundsAssigner::FinishNow()
{
    if (!running.Get())
        return;
    // The assigner's worker takes no further slice (one under way is waited for); the sound it was copying
    // is written here with the rest. A copy it completed already is found as the same sound.
    assigner.GetThread().removeTimeSliceClient(&assigner);
    if (current.padIndex != -1)
        tasks.push_back(current);
    current = Task {};
    while (!tasks.empty())
    {
        const Task task = tasks.back();
        tasks.pop_back();
        juce::File file = StartPad(task);
        if (file == juce::File() && pads.IsPadIndex(task.padIndex) && task.data != nullptr)
        {
            const juce::File destination = SoundPadAssigner::DestinationPath(
                pads, FreeFileName(task.padIndex, task.fileName), task.padIndex, assigner.soundsFolder, false);
            // Written beside its place and renamed into it; a write that fails leaves nothing.
            if (destination != juce::File() && destination.getParentDirectory().createDirectory().wasOk()
                && destination.replaceWithData(task.data, task.size))
                file = destination;
        }
        if (file != juce::File())
            pads.GetPad(task.padIndex).soundPath.Set(file.getFullPathName());
    }
    EndSet();
    running.Set(false);
}

void FactorySoundsAssigner::EndSet()
{
    if (setPads.empty())
        return; // no set under way
    bool complete = true;
    for (const auto index : setPads)
    {
        const juce::String path = pads.GetPad(index).soundPath.Get();
        complete = complete && plexo::FileOfStoredPath(path).existsAsFile();
    }
    setPads.clear();
    if (complete && pendingMarker != juce::File())
        (void) pendingMarker.deleteFile();
}
