#pragma once
// Keeps the streams' threads to their pace when the system's calendar clock is set.

#include <juce_core/juce_core.h>

/**
    A juce::TimeSliceThread times its clients by the calendar clock: a client due in 10 ms when that clock is
    set back an hour is called an hour later, and what it reads ahead or writes behind stands still meanwhile.
    The streams and the exporter put themselves here for their lifetime. Each time the system's clock is set, every one of them
    is made due at once, and again twice within the next 300 ms for a client whose step was under way (its
    thread takes the next time from the clock it read before the step); each then gives its own next time
    again, by the clock as it now stands. The rings hold far longer than that.

    The watch starts with the first client and runs to the end of the process.
*/
namespace ClockSetWake
{
void Add(juce::TimeSliceThread& thread, juce::TimeSliceClient& client);
/** Once this returns, no wake reaches the client. */
void Remove(juce::TimeSliceClient& client);
/** Makes every client added due now on its thread. */
void WakeAll();
/** What the watch does when the clock is set: WakeAll now, 50 ms later and 300 ms later. */
void ClockWasSet();
} // namespace ClockSetWake
