#pragma once
// The input and output channel counts of the maker devices' audio devices, for the message thread, which
// must not wait on the audio layer: the counts are read on the audio query thread (AudioQueries) and kept,
// keyed by product code and serial number. A device's counts are read again when it is refreshed (it
// arrived, or its audio device was found again); until an answer finds its audio device they are not known.
//
//     if (const auto counts = cache.Find(product, serial)) Use(*counts); // else: they come with `Changed`

#include "core/Signals.h"
#include "devices/audio/AudioQueries.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace plexo {

struct ChannelCounts
{
    int inputs = 0;
    int outputs = 0;

    bool operator==(const ChannelCounts& o) const { return inputs == o.inputs && outputs == o.outputs; }
    bool operator!=(const ChannelCounts& o) const { return !(*this == o); }
};

class ChannelCountCache
{
public:
    /** Reads a device's counts from the audio layer, waiting on it; empty when its audio device is not there.
        Called on the query thread, never after the cache is gone. */
    using Reader = std::function<std::optional<ChannelCounts>(std::uint16_t product, const juce::String& serial)>;

    explicit ChannelCountCache(Reader reader, AudioQueries& queries = AudioQueries::Shared());
    /** Waits for a read in progress (one audio-layer exchange); reads not started yet ask nothing. */
    ~ChannelCountCache();

    /** Message thread; never waits. The counts last read for the device; empty while none has been read or
        its audio device was not found, in which case it is asked (again) now. */
    std::optional<ChannelCounts> Find(std::uint16_t product, const juce::String& serial);

    /** Message thread. Reads the device's counts again; what was known stays until the answer, which
        forgets them when the audio device is not there. */
    void Refresh(std::uint16_t product, const juce::String& serial);

    /** Message thread: the device's counts have been read and differ from what was known. */
    sigslot::signal_st<std::uint16_t, juce::String> Changed;

private:
    using Key = std::pair<std::uint16_t, juce::String>;
    struct Entry
    {
        std::optional<ChannelCounts> counts;
        bool asking = false;    // a read is out
        bool askAgain = false;  // asked for while the read was out: the answer may predate the reason
    };
    /** The part the query thread uses; it outlives the cache while work is queued. */
    struct Reading
    {
        explicit Reading(Reader r) : reader(std::move(r)) {}
        Reader reader;
        std::mutex running; // held by each read, and by the cache's end
        bool gone = false;  // under running
    };

    void Ask(const Key& key, Entry& entry);
    void Answer(const Key& key, std::optional<ChannelCounts> counts);

    std::map<Key, Entry> entries; // message thread
    AudioQueries& queries;
    std::shared_ptr<Reading> reading;
    std::shared_ptr<bool> lifetime { std::make_shared<bool>(true) };
};

} // namespace plexo
