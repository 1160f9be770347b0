#pragma once
// A read-only, lock-free mirror of a property for code that runs on another thread (the audio thread).
//
// The property is changed on its own thread (usually the message thread). Each change exchanges the new
// value into an atomic and raises a pending flag; nothing else happens on the writer's side. The reading
// thread calls Update() once per block: when a value has arrived since the last call, Changed is emitted
// there, on the reading thread, with the latest value. Any number of changes between two updates give one
// emission with the last value. A new reader starts pending, so its first Update() emits the value it was
// built with.
//
//     Property_Reader<float> thresholdReader { info.threshold };
//     thresholdReader.Changed.connect([this](float v) { ApplyThreshold(v); });   // at construction
//     ...
//     thresholdReader.Update();                                                  // each block, audio thread
//
// The slots connected to Changed run on the reading thread and must be real-time safe there.

#include "core/AudioChanges.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <atomic>
#include <tuple>
#include <type_traits>

template <typename T>
class Property_Reader
{
    static_assert(std::is_trivially_copyable_v<T>, "Property_Reader carries values through std::atomic");

public:
    /** Follows the property from now on; the property must outlive the reader. */
    template <typename Lock>
    explicit Property_Reader(Property_Base<Lock, T>& property) : value(property.Get())
    {
        pending.store(false, std::memory_order_relaxed);
        connection = property.Changed.connect([this](const T& v) {
            value.exchange(v, std::memory_order_acq_rel);
            pending.store(true, std::memory_order_release);
            plexo::NoteAudioChange();
        });
        pending.store(true, std::memory_order_release);
        plexo::NoteAudioChange();
    }

    Property_Reader(const Property_Reader&) = delete;
    Property_Reader& operator=(const Property_Reader&) = delete;

    /** On the reading thread: emits Changed with the latest value when one has arrived. Returns whether it did. */
    bool Update()
    {
        if (!pending.exchange(false, std::memory_order_acq_rel))
            return false;
        Changed(value.load(std::memory_order_acquire));
        return true;
    }

    /** The latest value of the property, from any thread. */
    T Get() const noexcept { return value.load(std::memory_order_acquire); }

    /** Emitted by Update() on the reading thread. */
    sigslot::signal_base<sigslot::detail::null_mutex, T> Changed;

    std::atomic<T> value;
    std::atomic<bool> pending { false };
    sigslot::scoped_connection connection;
};

namespace plexo {

/** On the reading thread: Update() on each reader of a tuple of references, in order. */
template <typename... Readers>
void UpdateReaders(const std::tuple<Readers&...>& readers)
{
    std::apply([](auto&... r) { (r.Update(), ...); }, readers);
}

/** True while any reader of a tuple of references holds a value its reading thread has not taken yet. */
template <typename... Readers>
bool AnyReaderPending(const std::tuple<Readers&...>& readers) noexcept
{
    return std::apply([](const auto&... r) { return (r.pending.load(std::memory_order_acquire) || ...); }, readers);
}

} // namespace plexo
