/*
 * Turns a thread's role into a round-robin priority that this process's rights allow, and applies
 * it. RealtimeCeiling reads those rights once, LevelFor fits both roles under the ceiling with the
 * feeder below the mixer, and ApplyLevel asks the system, leaving the thread at normal scheduling
 * when refused. A mixer that ends up at normal priority triggers one notice per process.
 */
#include "core/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/resource.h>

namespace plexo::ThreadPriority {
namespace {

constexpr int capSysNice = 23;

/** Whether the calling thread holds CAP_SYS_NICE (capabilities are a thread's own). */
bool MayRaiseAnyPriority()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    // CapEff is a hexadecimal mask: 0000000000800000 has only bit 23 set, so shifting it right by
    // 23 leaves 1.
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> capSysNice) & 1u) != 0;
    return false;
}

std::atomic<bool> noticeSaid { false };

void SayWithoutRealtimeOnce()
{
    // The exchange returns the old value, so when several threads arrive together just one prints.
    if (!noticeSaid.exchange(true))
        std::cerr << "TALO Plexo: " << withoutRealtimeNotice << std::endl;
}

int ApplyLevel(pthread_t thread, int level)
{
    if (level > 0)
    {
        sched_param realtime {};
        realtime.sched_priority = level;
        if (pthread_setschedparam(thread, SCHED_RR, &realtime) == 0)
            return level;
    }
    // Normal scheduling: what the thread had, unless it was real-time before (a thread that is handed on).
    int policy = SCHED_OTHER;
    sched_param current {};
    if (pthread_getschedparam(thread, &policy, &current) == 0 && (policy == SCHED_RR || policy == SCHED_FIFO))
    {
        // SCHED_OTHER accepts only priority 0 on Linux, which the zeroed struct holds.
        sched_param normal {};
        pthread_setschedparam(thread, SCHED_OTHER, &normal);
    }
    return 0;
}

} // namespace

const char* const withoutRealtimeNotice =
    "the audio runs without real-time priority (this user may not raise a thread's priority); "
    "a busy computer may interrupt the sound.";

int RealtimeCeiling()
{
    // A process's rights stay as it started with them; the first look holds (an audio thread then only reads it).
    static const int ceiling = [] {
        const int most = sched_get_priority_max(SCHED_RR);
        if (MayRaiseAnyPriority())
            return most;
        rlimit limit {};
        if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
            return 0;
        // Compared as the unsigned rlim_t, because an unlimited limit is a huge value that must
        // shrink to the maximum before it becomes an int.
        return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(std::max(0, most))));
    }();
    return ceiling;
}

int LevelFor(Role role)
{
    const int mix = std::min(mixLevel, RealtimeCeiling());
    if (role == Role::Mix)
        return std::max(0, mix);
    // A ceiling of 99 gives mixer 79 and feeder 40; 30 gives 30 and 29; 1 leaves no level below
    // the mixer, so the feeder gets 0.
    return mix >= 2 ? std::min(feedLevel, mix - 1) : 0;
}

int Apply(pthread_t thread, Role role)
{
    const int got = ApplyLevel(thread, LevelFor(role));
    if (role == Role::Mix && got == 0)
        SayWithoutRealtimeOnce();
    return got;
}

int ApplyToThisThread(Role role) { return Apply(pthread_self(), role); }

void MixOnThisThread() noexcept
{
    thread_local bool given = false;
    if (given)
        return;
    // Set before the attempt, so a refusal or an exception is not retried on every audio block.
    given = true;
    try
    {
        ApplyToThisThread(Role::Mix);
    }
    catch (...)
    {
    }
}

bool Scheduling::Realtime() const noexcept { return policy == SCHED_RR || policy == SCHED_FIFO; }

bool Scheduling::AtLeast(const Scheduling& other) const noexcept
{
    if (!other.Realtime())
        return true;
    return Realtime() && priority >= other.priority;
}

Scheduling SchedulingOf(pthread_t thread)
{
    // When the query fails the defaults stay, and policy 0 counts as normal scheduling.
    Scheduling s;
    sched_param param {};
    if (pthread_getschedparam(thread, &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

} // namespace plexo::ThreadPriority
