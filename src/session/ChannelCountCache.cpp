/*
 * Answers channel-count questions from a map and sends misses to the query thread. Find and
 * Refresh go through Ask, which posts a read and, as its follow-up, Answer, which stores the
 * result and raises Changed. The destructor takes the mutex a running read holds, so it waits for
 * that read and turns later ones into no-ops.
 */
#include "session/ChannelCountCache.h"

namespace plexo {

ChannelCountCache::ChannelCountCache(Reader reader, AudioQueries& q)
    : queries(q), reading(std::make_shared<Reading>(std::move(reader)))
{
}

ChannelCountCache::~ChannelCountCache()
{
    std::lock_guard<std::mutex> guard(reading->running);
    reading->gone = true;
}

std::optional<ChannelCounts> ChannelCountCache::Find(std::uint16_t product, const juce::String& serial)
{
    const Key key { product, serial };
    auto& entry = entries[key];
    if (!entry.counts)
        Ask(key, entry);
    return entry.counts;
}

void ChannelCountCache::Refresh(std::uint16_t product, const juce::String& serial)
{
    const Key key { product, serial };
    Ask(key, entries[key]);
}

void ChannelCountCache::Ask(const Key& key, Entry& entry)
{
    if (entry.asking)
    {
        // Requests made while a read is out fold into one flag: three refreshes before the first
        // answer cost two reads.
        entry.askAgain = true;
        return;
    }
    entry.asking = true;
    auto answer = std::make_shared<std::optional<ChannelCounts>>();
    queries.Post(
        [r = reading, key, answer] {
            std::lock_guard<std::mutex> guard(r->running);
            if (!r->gone)
                *answer = r->reader(key.first, key.second);
        },
        [this, alive = std::weak_ptr<bool>(lifetime), key, answer] {
            if (!alive.expired())
                Answer(key, *answer);
        });
}

void ChannelCountCache::Answer(const Key& key, std::optional<ChannelCounts> counts)
{
    auto& entry = entries[key];
    entry.asking = false;
    // An audio device that is not there has no counts: they are asked again when next wanted.
    const bool changed = counts && counts != entry.counts;
    entry.counts = counts;
    if (entry.askAgain)
    {
        entry.askAgain = false;
        Ask(key, entry);
    }
    // Raised last, when the entry is settled, since a listener may call Find or Refresh from here.
    if (changed)
        Changed(key.first, key.second);
}

} // namespace plexo
