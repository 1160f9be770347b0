#pragma once
// Ends the players' read-ahead threads at quit without letting a stuck read hold the quit.

#include "audio/streams/FilePlayer.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/**
    Each added player reads ahead on a thread of its own. Run asks every stream to leave its thread and every
    thread to end, and wakes each at once (an idle read-ahead thread would otherwise sleep out its wait first);
    then it waits for all of them together, up to a bound. A thread that ended leaves its player and itself
    with their owners, to be freed as usual. A thread still inside a read that does not return (a file on a
    stalled disk) is left behind with its player: both are taken from their owners and kept, never freed,
    since the read goes on using the stream.
*/
class ReadAheadQuit
{
public:
    /** How long a quit waits, in all, for read-aheads still inside a read. */
    static constexpr int waitMs = 300;

    /** player reads ahead on thread alone; both stay owned by the caller unless Run leaves them behind. */
    void Add(std::unique_ptr<FilePlayer>& player, std::unique_ptr<juce::TimeSliceThread>& thread);

    /** Ends every added read-ahead within boundMs; returns how many were left behind. Message thread. */
    int Run(int boundMs = waitMs);

    /** How many read-aheads this process has left behind so far. */
    static int LeftBehindSoFar();

private:
    struct Entry
    {
        std::unique_ptr<FilePlayer>* player;
        std::unique_ptr<juce::TimeSliceThread>* thread;
    };
    std::vector<Entry> entries;
};
