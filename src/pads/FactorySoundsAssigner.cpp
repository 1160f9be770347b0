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
            // The pad's folder starts empty; only a pad folder inside the sounds folder is ever deleted.
            const juce::File padFolder = assigner.soundsFolder.getChildFile(juce::String(task.padIndex + 1));
            const juce::File toDelete =
                plexo::PadFolderToDelete(assigner.soundsFolder, padFolder.getChildFile("-").getFullPathName());
            if (toDelete != juce::File())
                (void) toDelete.deleteRecursively();

            pad.mode.Set(KadraPad::ModeType::Sound);
            assigner.AssignStream(std::make_unique<juce::MemoryInputStream>(task.data, task.size, false),
                                  task.fileName);
        }
        if (assigner.IsBusy())
            return;
        assigner.padIndex.Set(-1); // refused: on with the next task
    }
}
