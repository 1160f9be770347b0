#pragma once
// A background thread for audio-layer work that may be slow (a busy audio layer, a device that answers
// late): the message thread hands the work over and gets the results back as messages, never waiting.
//
//     AudioQueries::Shared().Post([state] { state->volume = ReadVolume(...); },   // on the query thread
//                                 [weak] { if (auto s = weak.lock()) Apply(*s); }); // then on the message thread
//
// Work runs in the order posted, one item at a time. A result step whose owner may be gone checks for it.
// The process shares one such thread for the audio layer (Shared); work that can stall for long (a device
// that does not answer) gets a thread of its own, so it holds up nothing else.

#include "core/IdleEndingWorker.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <mutex>

namespace plexo {

class AudioQueries : private juce::AsyncUpdater
{
public:
    /** With `idleEndMs` >= 0 the thread ends once it has had no work for that long, and the next work starts
        it again; with a negative one it waits for work until this object goes. */
    explicit AudioQueries(const juce::String& threadName = "Audio queries", int idleEndMs = -1);
    /** Drops the work not started yet and waits for the piece running (it ends within its own time-outs). */
    ~AudioQueries() override;

    /** The process's query thread (started on first use, stopped at JUCE's shutdown, before the message
        queue closes). Any thread. */
    static AudioQueries& Shared();

    /** Runs `work` on the query thread, then `done` (if any) on the message thread. Any thread. */
    void Post(std::function<void()> work, std::function<void()> done = nullptr);

    /** Waits until everything posted has run and runs the result steps due here, until none is left; true
        when it ran any. Message thread; for tests, which look at the results at once. */
    bool Flush();

    /** Whether the thread runs now (it has work, or has not been idle long enough to end). Any thread. */
    bool HasThread();

private:
    void handleAsyncUpdate() override;
    void Deliver();

    std::mutex lock;
    std::deque<std::function<void()>> results; // under lock
    IdleEndingWorker worker;                   // last: ends first, with the work that refers to results
};

} // namespace plexo
