#pragma once
// Which threads run at real-time priority, and how they stand to each other: the one that mixes above every
// one that feeds it, and both at normal priority where the user may not raise a thread's priority.

#include <juce_core/juce_core.h>

#include <pthread.h>

namespace plexo::ThreadPriority {

/** What a thread does for the sound. */
enum class Role
{
    /** Makes the blocks a device plays: a card's callback thread, the software block clock. */
    Mix,
    /** Fills what the mixing thread takes from (a read-ahead); it sleeps between its steps. */
    Feed,
};

/** The round-robin priorities asked for where the system grants them. */
constexpr int mixLevel = 79;
constexpr int feedLevel = 40;

/** The highest real-time priority this process may give its threads: 99 with CAP_SYS_NICE, else its soft
    RLIMIT_RTPRIO (0: none at all). */
int RealtimeCeiling();

/** The real-time priority the role gets under these rights, 0 for normal scheduling. A feeder always gets
    less than a mixer: a feeder runs real-time only where a mixer does, one level below at least. */
int LevelFor(Role role);

/** Gives the calling thread the role's scheduling; the real-time priority it runs at, or 0 when it runs at
    normal priority (the system refused, or the rights allow none). A mixing thread refused real-time
    priority says so once on stderr, once per process. */
int ApplyToThisThread(Role role);

/** The same for a thread that runs already (a juce::Thread after startThread). A thread that is to run with
    its role from its first step takes it itself, at the top of its run (ApplyToThisThread). */
int Apply(pthread_t thread, Role role);

/** For a mixing callback on a thread someone else made (a card's callback thread): gives the calling thread
    the mixing role on its first block and only checks a thread-local flag afterwards. */
void MixOnThisThread() noexcept;

/** A thread's scheduling as the system holds it. A real-time thread outranks every normal one; among
    real-time threads the higher priority does, among normal ones none does. */
struct Scheduling
{
    int policy = 0;
    int priority = 0;
    bool Realtime() const noexcept;
    /** Whether a thread of this scheduling can never be kept waiting by one of `other`'s. */
    bool AtLeast(const Scheduling& other) const noexcept;
};
Scheduling SchedulingOf(pthread_t thread);

/** The once-only line said when the mixing thread runs without real-time priority. */
extern const char* const withoutRealtimeNotice;

} // namespace plexo::ThreadPriority
