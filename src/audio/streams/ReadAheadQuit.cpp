#include "audio/streams/ReadAheadQuit.h"

#include <mutex>

namespace {

/** What quits left behind, still in use by their reads. Never destroyed, so the process keeps them reachable
    to its end, as it keeps them in fact. */
struct LeftBehind
{
    std::mutex lock;
    std::vector<FilePlayer*> players;
    std::vector<juce::TimeSliceThread*> threads;
};

LeftBehind& Kept()
{
    static auto* kept = new LeftBehind;
    return *kept;
}

} // namespace

void ReadAheadQuit::Add(std::unique_ptr<FilePlayer>& player, std::unique_ptr<juce::TimeSliceThread>& thread)
{
    if (player != nullptr && thread != nullptr)
        entries.push_back({ &player, &thread });
}

int ReadAheadQuit::Run(int boundMs)
{
    for (const auto& e : entries)
    {
        (*e.player)->GetFileStream().LeaveThread();
        (*e.thread)->signalThreadShouldExit();
        (*e.thread)->notify(); // a thread between steps sleeps on its own event
    }
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(juce::jmax(0, boundMs));
    int left = 0;
    for (const auto& e : entries)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if ((*e.thread)->waitForThreadToExit(now < deadline ? static_cast<int>(deadline - now) : 0))
            continue;
        (*e.player)->Stop(); // its timer and play state end; the read keeps only the stream
        auto& kept = Kept();
        const std::lock_guard<std::mutex> guard(kept.lock);
        kept.players.push_back(e.player->release());
        kept.threads.push_back(e.thread->release());
        ++left;
    }
    entries.clear();
    return left;
}

int ReadAheadQuit::LeftBehindSoFar()
{
    auto& kept = Kept();
    const std::lock_guard<std::mutex> guard(kept.lock);
    return static_cast<int>(kept.players.size());
}
