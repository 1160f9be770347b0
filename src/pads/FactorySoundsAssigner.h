#pragma once
// Feeds the factory sounds into the sound assigner, one after another, on a first start without a pads file.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/KadraPad.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SoundPadAssigner;
class TaloPlexoKadraPads;

/**
    The owner sets `running`, fills `tasks` and calls NextTask. Tasks are taken from the back; each gives its pad
    the press mode and the Sound mode and imports the data, unless the pad's folder already holds the very same
    sound (from an earlier start), which the pad then plays again. Every Finished of the
    assigner, whatever its state, brings the next task while `running` is true; `running` falls to false (posted
    to the message thread) once the list is empty. A task the assigner refuses moves straight on to the next.
    A program that quits while the set is being assigned writes the rest at once (FinishNow).

    The owner may name a `pendingMarker` file: it stands from the start of a set until every pad of the set
    plays its sound from a file that is there, so a start that finds it knows the set is to be repaired.
    Message thread.
*/
class FactorySoundsAssigner
{
public:
    struct Task
    {
        std::int32_t padIndex = -1;
        const char* data = nullptr;
        std::size_t size = 0;
        juce::String fileName;
        KadraPad::PressModeType pressMode = KadraPad::PressModeType::Toggle;
    };

    FactorySoundsAssigner(SoundPadAssigner& assigner, TaloPlexoKadraPads& pads);
    ~FactorySoundsAssigner();

    FactorySoundsAssigner(const FactorySoundsAssigner&) = delete;
    FactorySoundsAssigner& operator=(const FactorySoundsAssigner&) = delete;

    void NextTask();

    /** Puts every sound still to come (and the one being copied) in place now, without the assigner's thread:
        for a program that quits. The assigner's job under way is left unfinished (its copy is deleted when the
        assigner goes). Nothing when no set is being assigned. */
    void FinishNow();

    /** The name the sound gets in the pad's folder: fileName, or the first free "<name> (n)" beside a file
        that is already there. */
    juce::String FreeFileName(int padIndex, const juce::String& fileName) const;
    /** The file in the pad's folder that already holds exactly these bytes, under fileName or one of the
        "<name> (n)" names an earlier start gave the sound; juce::File() when there is none. */
    juce::File SameSoundFile(int padIndex, const juce::String& fileName, const char* data, std::size_t size) const;

    Property<bool> running { false };
    /** Removed once the set is complete (see above); none when empty. */
    juce::File pendingMarker;

private:
    /** Gives the task's pad its press mode and the Sound mode; the file of an earlier start that already holds
        the sound, or juce::File(). */
    juce::File StartPad(const Task& task);
    /** The set has ended: the marker goes when every pad of it has its sound. */
    void EndSet();

    SoundPadAssigner& assigner;
    TaloPlexoKadraPads& pads;

public:
    std::vector<Task> tasks;

private:
    /** The pads of the set under way, and the task the assigner is copying (padIndex -1 for none). */
    std::vector<std::int32_t> setPads;
    Task current;
    sigslot::scoped_connection finishedConnection;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
