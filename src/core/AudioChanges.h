#pragma once
// A process-wide count of the values handed to the audio thread: every value a Property_Reader receives, every
// bypass change a processor is asked to take, every re-preparation of an effect chain. The audio thread keeps
// the answer of a costly "would a silent block change anything here?" check for as long as the count stands
// still and it has not processed the object itself (KnownWhileUnchanged).

#include <atomic>
#include <cstdint>

namespace plexo {

inline std::atomic<std::uint32_t> audioChanges { 0 };

/** Records one change for audioChanges, after the change itself is stored. Any thread. */
inline void NoteAudioChange() noexcept { audioChanges.fetch_add(1, std::memory_order_acq_rel); }

/** A yes of a check, kept on the thread that asks while `counter` has not moved and Forget() was not called
    (by that same thread, when it changes what the check looks at). A no is never kept: the check runs again. */
class KnownWhileUnchanged
{
public:
    explicit KnownWhileUnchanged(const std::atomic<std::uint32_t>& counter) noexcept : counter(counter) {}

    template <typename Check>
    bool Get(Check&& check) noexcept
    {
        // The count is read before the check: a change stored during the check moves it, so the next call
        // checks again.
        const std::uint32_t now = counter.load(std::memory_order_acquire);
        if (known && now == knownAt)
            return true;
        known = check();
        knownAt = now;
        return known;
    }

    void Forget() noexcept { known = false; }

private:
    const std::atomic<std::uint32_t>& counter;
    bool known = false;
    std::uint32_t knownAt = 0;
};

} // namespace plexo
