#pragma once
// Backs up a wireless transmitter's recordings to the desktop.
//
// Started from the firmware window, the job waits for the transmitter (2 s at most), switches it to USB
// mass storage, waits 3 s for its volume to mount, looks for the volume (5 s at most), creates the folder
// "BackUp <date, time>" on the desktop and copies the volume into it, at most 4 MiB per slice. It runs as a
// time-slice client on the background thread, one step every 10 ms, and reports its end through
// `finished` on the message thread: 6 after a complete copy, 7 after any failure (files already copied
// stay). `target` goes back to -1 before `finished` is emitted.
//
//     backUp.Start(target);                               // message thread
//     backUp.finished.connect([](Wexo2BackUp::State s) { ... });

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/HidDevices.h"
#include "devices/models/DeviceJob.h"
#include "devices/models/SlicedDirectoryCopy.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

class Wexo2BackUp : public juce::TimeSliceClient
{
public:
    enum State : std::int32_t
    {
        Idle = 0,
        WaitForDevice = 1,
        RequestMassStorage = 2,
        WaitForMount = 3,
        FindVolume = 4,
        CopyVolume = 5,
        Done = 6,
        Failed = 7,
    };

    Wexo2BackUp(HidDevices& hidDevices, juce::TimeSliceThread& thread);
    ~Wexo2BackUp() override;

    Wexo2BackUp(const Wexo2BackUp&) = delete;
    Wexo2BackUp& operator=(const Wexo2BackUp&) = delete;

    /** The HID target to back up; -1 while idle. Message thread. */
    Property<int> target {-1};
    /** Emitted by the starter when it starts the job. */
    sigslot::signal_st<> started;
    /** Emitted on the message thread at the end, with Done or Failed. */
    sigslot::signal_st<State> finished;

    /** The start sequence (message thread): sets `target`, the state and the start time, emits `started`
        and adds the job to its thread. False, with nothing done, while a backup is under way. */
    bool Start(int newTarget);

    /** One step; always asks to be called again after kSliceIntervalMs. */
    int useTimeSlice() override;

    State GetState() const noexcept { return State(state.load()); }
    /** Bytes of file contents the last copy step wrote. */
    std::int64_t BytesInLastCopyStep() const noexcept { return copy.BytesInLastStep(); }

    // Set before starting (tests and the engine).
    void SetClock(const plexo::Clock& newClock) noexcept { clock = &newClock; }
    /** The volume search (default: FindDeviceVolume on the installed volume service). */
    void SetVolumeFinder(std::function<juce::String(const juce::String&)> finder);
    /** Where backup folders are made (default: the user's desktop). */
    void SetDesktop(const juce::File& folder) { desktop = folder; }
    /** The wall-clock time that dates the folder names (default: the current time). */
    void SetWallClock(std::function<juce::Time()> now);

    static constexpr int kSliceIntervalMs = 10;
    static constexpr std::uint32_t kDeviceWaitMs = 2000;
    static constexpr std::uint32_t kMountWaitMs = 3000;
    static constexpr std::uint32_t kVolumeWaitMs = 5000;
    static constexpr std::int64_t kMaxBytesPerSlice = 4 * 1024 * 1024;
    static constexpr std::uint16_t kRefusedProduct = 68;

    /** The folder name for a date text: "BackUp " and the text with "/" and ":" turned into "-". */
    static juce::String FolderNameFor(const juce::String& dateText);

private:
    std::uint32_t Now() const noexcept { return plexo::ClockMs(*clock); }
    std::uint32_t Elapsed() const noexcept { return Now() - startTime.load(); }
    void Restart() noexcept { startTime.store(Now()); }

    void WaitForTransmitter();
    void SwitchToMassStorage();
    void FindAndPrepare();
    void CopySlice();
    void Finish();

    HidDevices& hidDevices;
    juce::TimeSliceThread& thread;
    std::atomic<std::int32_t> state {Idle};
    std::atomic<int> activeTarget {-1};
    juce::String serial, volumePath, destination;
    std::atomic<std::uint32_t> startTime {0};

    const plexo::Clock* clock = &plexo::Clock::System();
    std::function<juce::String(const juce::String&)> findVolume;
    std::function<juce::Time()> wallClock;
    juce::File desktop;
    plexo::SlicedDirectoryCopy copy;

    juce::WeakReference<Wexo2BackUp>::Master masterReference;
    friend class juce::WeakReference<Wexo2BackUp>;
    const juce::WeakReference<Wexo2BackUp> self {this};
};
