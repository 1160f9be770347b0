#include "pads/FactorySoundsAssigner.h"

#include "pads/PadFiles.h"
#include "pads/SoundPadAssigner.h"

#include <juce_events/juce_events.h>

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

void FactorySoundsAssigner::NextTask()
{
    for (;;)
    {
        if (tasks.empty())
        {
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
        auto& pad = pads.GetPad(task.padIndex);
        pad.pressMode.Set(task.pressMode);
        if (assigner.padIndex.Get() != -1 && pads.IsPadIndex(task.padIndex) && task.data != nullptr)
        {
            // Whatever the user keeps in the pad's folder stays: a file already under the factory sound's
            // name makes the sound take the first free name beside it.
            pad.mode.Set(KadraPad::ModeType::Sound);
            pad.soundPath.Set({}); // the pad's previous file is not ours to delete: it stays where it is
            assigner.AssignStream(std::make_unique<juce::MemoryInputStream>(task.data, task.size, false),
                                  FreeFileName(task.padIndex, task.fileName));
        }
        if (assigner.IsBusy())
            return;
        assigner.padIndex.Set(-1); // refused: on with the next task
    }
}
