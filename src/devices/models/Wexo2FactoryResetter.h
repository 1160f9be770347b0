#pragma once
// Puts a wireless receiver or transmitter back to its factory settings.
//
// The job replays the fixed list of raw HID output reports of the device's type, one record per slice,
// a slice every 500 ms, on the background thread. Settings records (report 9, 27 bytes) and most updater
// records (report 1, 8 bytes) must be answered with "A" within 2,000 ms; each exchange holds the transport's
// exchange lock from the write to the reply. `progress` (the share of records accepted) and `finished`
// (4 done, 3 failed) reach the message thread by posted calls; the whole run must end within 16 s of its
// start. A device type without a list fails at once.
//
//     resetter.Start(target);                              // message thread
//     resetter.progress.Changed.connect(...);
//     resetter.finished.connect([](Wexo2FactoryResetter::State s) { ... });

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/HidDevices.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/DeviceJob.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** One raw output report of a reset list. */
struct ResetRecord
{
    std::uint8_t reportId = 0;           // 9 settings command, 1 updater command
    std::uint8_t length = 0;             // payload bytes sent: 27 for report 9, 8 for report 1
    std::array<std::uint8_t, 27> payload {}; // byte 0 is the command the reply repeats
    std::uint8_t expectsReply = 0;       // 1: "A" in reply byte 1 is required; 0: the write alone counts
};

class Wexo2FactoryResetter : public juce::TimeSliceClient
{
public:
    enum State : std::int32_t
    {
        Idle = 0,
        Starting = 1,
        Sending = 2,
        Failed = 3,
        Done = 4,
    };

    Wexo2FactoryResetter(HidDevices& hidDevices, juce::TimeSliceThread& thread);
    ~Wexo2FactoryResetter() override;

    Wexo2FactoryResetter(const Wexo2FactoryResetter&) = delete;
    Wexo2FactoryResetter& operator=(const Wexo2FactoryResetter&) = delete;

    /** The HID target to reset; -1 while idle. Message thread. */
    Property<int> target {-1};
    /** Emitted by the starter with the state Starting. */
    sigslot::signal_st<State> started;
    /** Emitted on the message thread at the end, with Done or Failed. */
    sigslot::signal_st<State> finished;
    /** Share of the list's records accepted, 0 to 1. Message thread. */
    Property<double> progress {0.0};

    /** The start sequence (message thread): sets `target` and the start time, the state Starting, adds the
        job to its thread, sets `progress` to 0 and emits `started`. False, with nothing done, while a reset
        is under way. */
    bool Start(int newTarget);

    /** One step; always asks to be called again after kSliceIntervalMs. */
    int useTimeSlice() override;

    /** Follows `target`: the device type of a wireless product there, else 0. */
    void OnTargetChanged(int newTarget);

    State GetState() const noexcept { return State(state.load()); }
    int GetDeviceType() const noexcept { return deviceType.load(); }

    /** Set before starting (tests). */
    void SetClock(const plexo::Clock& newClock) noexcept { clock = &newClock; }

    /** The records of a device type, in order; empty for types without a list. */
    static const std::vector<ResetRecord>& RecordsFor(int deviceType);

    static constexpr int kSliceIntervalMs = 500;
    static constexpr std::uint32_t kRunLimitMs = 16000;
    static constexpr std::uint32_t kReplyTimeoutMs = 2000;

private:
    std::uint32_t Now() const noexcept { return plexo::ClockMs(*clock); }

    void Begin();
    void SendNext();
    void Finish();

    HidDevices& hidDevices;
    juce::TimeSliceThread& thread;
    std::atomic<std::int32_t> state {Idle};
    std::atomic<std::uint32_t> startTime {0};
    std::unique_ptr<HidTargetRef> targetRef;
    std::atomic<int> deviceType {0};
    std::atomic<int> activeTarget {-1}; // `target` as the background thread sees it
    int nextRecord = 0;

    const plexo::Clock* clock = &plexo::Clock::System();
    sigslot::scoped_connection targetConnection;

    juce::WeakReference<Wexo2FactoryResetter>::Master masterReference;
    friend class juce::WeakReference<Wexo2FactoryResetter>;
    const juce::WeakReference<Wexo2FactoryResetter> self {this};
};
