#pragma once
// The USB HID transport to the maker's devices.
//
// Every 250 ms (on the message thread, from its own timer or a shared poll tick) the scan lists the present devices of the maker that the supported-
// device list names, with the vendor usage page 0xFF00, and gives each a target id (MakeDeviceKey of vendor
// id, product id and serial text) that stays the same across re-plugging and runs. Arrivals and departures
// are signalled after the tables change, removals first. Any thread may open a target (counted), write
// output reports and poll input reports; reads never block.
//
// A scan signals for at most kSignalBudgetMs in one go: the rest of a crowd plugged or pulled at once follows in
// the next message, so the window's thread is never held for the whole crowd.
//
// Locks: `mapsLock` is internal and held only while the tables are read or changed: never across a device's
// open, close or send. `openLock` lets one open at a time build its device (then mapsLock). A device's sends
// take turns on its own lock, under which mapsLock may be taken, never the other way round. `exchangeLock` is for
// callers, held around one request-and-reply exchange; the transport never takes it. It is one lock per
// target, that is per HID link: a receiver and the transmitters reached through it share their receiver's
// target and so its lock, while two devices on links of their own never wait for each other. Lock order:
// an exchange lock, then mapsLock.

#include "core/PollTick.h"
#include "core/Signals.h"
#include "devices/hid/DeviceKey.h"
#include "devices/hid/ExchangeMutex.h"
#include "devices/hid/HidDevice.h"
#include "devices/hid/HidDeviceInfo.h"
#include "devices/hid/HidInputArrivals.h"
#include "devices/hid/IOHIDManager.h"
#include "devices/hid/KnownProducts.h"
#include "platform/hid/HidBackend.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class HidDevices : public juce::Timer, private juce::AsyncUpdater
{
public:
    /** Tells one open of a target apart from earlier and later ones; 0 is "nothing opened". */
    using Generation = std::uint64_t;

    /** The transport on the system's HID devices. */
    HidDevices();
    /** The transport on a given back-end (tests use FakeHidBackend). Starts the HID thread, scans once and
        starts the 250 ms scan timer. */
    explicit HidDevices(plexo::HidBackend& backend);
    /** The same, with the scan on the given tick (every kScanPeriodMs, on the message thread) in place of a
        timer of its own. The tick must outlive the transport. */
    HidDevices(plexo::HidBackend& backend, plexo::PollTick& tick);
    ~HidDevices() override;

    HidDevices(const HidDevices&) = delete;
    HidDevices& operator=(const HidDevices&) = delete;

    sigslot::signal_st<int> TargetAdded;
    sigslot::signal_st<int> TargetRemoved;

    /** The lock of one target's exchanges: timed, so a waiter whose work was called off can leave it. */
    using ExchangeMutex = plexo::ExchangeMutex;

    /** One mutex per target, made on first use and kept for the transport's life (a device keeps its target
        across re-plugging, so the table holds one entry per device ever met). Any thread. */
    class ExchangeLocks
    {
    public:
        ExchangeMutex& For(int target);
        /** The count of threads that wait for the target's lock, kept by those who wait (plexo::LockExchange). */
        std::atomic<int>& WaitersOf(int target);
        /** How many threads wait for the target's lock now. Any thread. */
        int Waiting(int target) { return WaitersOf(target).load(std::memory_order_acquire); }

    private:
        struct Entry
        {
            ExchangeMutex mutex;
            std::atomic<int> waiters { 0 };
        };
        Entry& EntryOf(int target);

        std::mutex tableLock;
        std::unordered_map<int, std::unique_ptr<Entry>> locks; // under tableLock
    };

    /** Held by callers around one request-and-reply exchange with a target: exchangeLock.For(target). */
    ExchangeLocks exchangeLock;

    /** Sends one output report to an opened target: with a non-zero report id the id goes in front of the
        data (length + 1 bytes). False when the target isn't open or the send fails. */
    bool Write(int target, std::uint8_t reportId, const void* data, std::uint16_t length);

    /** Takes the oldest unread input report of an opened target (report id removed) and copies
        min(length, slot size) bytes of it. Never blocks. False, with nothing copied, when the target isn't
        open or no report waits. */
    bool Read(int target, void* destination, std::uint8_t length);

    /** Counts the input reports reaching any opened target; a reader that found nothing waits on it. */
    plexo::HidInputArrivals& InputArrivals() noexcept { return arrivals; }

    /** Counted open of a present target. Returns the generation of the open device, 0 when it could not be
        opened (unknown target, or the device is gone). */
    Generation Open(int target);

    /** Drops one open of the target; the last one closes the device. */
    void Close(int target);

    /** Drops one open only if the target's open device is still the one of `generation`: a holder from
        before a re-plug does not close the device opened since. */
    void Close(int target, Generation generation);

    /** A copy of the target's scan entry; empty when it isn't present. Any thread. */
    std::optional<HidDeviceInfo> GetDeviceInfo(int target);

    /** What one open of a target has sent and received. */
    struct Traffic
    {
        Generation generation = 0;
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };
    /** The traffic of the target's open device so far; empty when it isn't open. Any thread. */
    std::optional<Traffic> TrafficOf(int target);

    /** Marks a target whose device answered none of the requests it was sent: the target stays silent
        until its device sends any input report after `traffic` was taken, or leaves. Closing and opening it
        again while it stays present keeps the mark (the new open has heard nothing yet either). */
    void MarkSilent(int target, const Traffic& traffic);
    /** Whether the target is marked silent and has sent nothing since. Any thread. */
    bool IsSilent(int target);
    /** Marks the target silent with its traffic as it is now, when it is open. Any thread. */
    void MarkSilentNow(int target);

    /** Remembers that the present device of the target, with the firmware it shows now, left a question
        unanswered that a device may leave unanswered (an optional question): nobody waits for its optional
        answers again while it stays. The memory ends when the device leaves: at its next arrival it is asked
        again. Any thread. */
    void MarkIgnoresOptionalQuestions(int target);
    /** Whether the target's present device, with its present firmware, was remembered so. Any thread. */
    bool IgnoresOptionalQuestions(int target);

    /** Watches the target's open device for its next report whose byte 0 is `command`, kept as it arrives
        whoever reads it (HidDevice::Watch): an answer that comes after its wait ran out is still there to be
        used. The watch lasts while that open of the device does. False when the target isn't open. Any
        thread. */
    bool WatchReply(int target, std::uint8_t command);
    /** Bytes 1 and 2 of the watched reply (byte 1 in the low byte) once it came; empty before. A reply that
        came to an earlier open of the device's present stay, with the firmware it shows now, still counts
        after that open closed: it is forgotten when the device leaves. Any thread. */
    std::optional<std::uint16_t> WatchedReply(int target, std::uint8_t command);

    /** Marks the calling thread, for the scope's life, as a device job's (an update, a backup, a factory
        reset): only such a thread reaches a device a job holds (HoldForJob). Scopes nest. */
    class JobThreadScope
    {
    public:
        JobThreadScope() noexcept;
        ~JobThreadScope();
        JobThreadScope(const JobThreadScope&) = delete;
        JobThreadScope& operator=(const JobThreadScope&) = delete;
        /** Whether the calling thread runs a device job. */
        static bool Active() noexcept;

    private:
        bool previous;
    };

    /** Whether the calling thread may not reach the target now: a job holds its device and this is not a
        job's thread. Any thread. */
    bool IsKeptFromCaller(int target);

    /** A device job takes the target's device (`held`) or has ended with it. Either way what the device
        has answered so far (its watched and kept replies, its ignored questions) is forgotten, since an
        answer belongs to the firmware it was given for, and AnswersEpoch moves on. While held, nothing but a
        job's thread (JobThreadScope) writes to the device or reads its reports: every other write is refused
        and every other read finds nothing. The hold outlasts a departure of the device (a job restarts it);
        a release of a device that has left ends the hold. The end is signalled
        (JobReleased) on the calling thread. Message thread. */
    void HoldForJob(int target, bool held);
    /** Whether a firmware job holds the target's device. Any thread. */
    bool IsHeldForJob(int target);
    /** Counts the firmware jobs that began or ended with the target's device during its present stay:
        answers taken under another count belong to firmware it may no longer have. Any thread. */
    std::uint32_t AnswersEpoch(int target);
    /** A firmware job has let the target's device go: its update need can be asked again. */
    sigslot::signal_st<int> JobReleased;

    /** Present targets, ascending. Message thread. */
    std::vector<int> GetTargets() const;


    /** Whether the HID service started (without it there are never devices). */
    bool IsAvailable() const noexcept { return manager != nullptr && manager->IsStarted(); }

    /** One whole scan: removals, then additions, each signalled. Message thread. */
    void Scan();

    void timerCallback() override;

    static constexpr int kScanPeriodMs = 250;
    /** The longest a timed scan keeps signalling before it leaves the rest to the next message. */
    static constexpr double kSignalBudgetMs = 8.0;
    static constexpr std::uint16_t kVendorUsagePage = 0xFF00;

private:
    /** Starts the HID thread and scans once. */
    void StartManager();
    /** A scan that stops signalling once `budgetMs` has passed (none: never) and goes on in the next message. */
    void ScanWithin(std::optional<double> budgetMs);
    void handleAsyncUpdate() override;
    /** Builds the device of a present entry from the current device set; null when the device is gone. */
    std::unique_ptr<HidDevice> OpenDevice(const HidDeviceInfo& entry, Generation generation);
    /** Drops one open; the device its last open closes is handed back, to be let go after mapsLock. */
    std::shared_ptr<HidDevice> CloseLocked(int target);
    /** IsKeptFromCaller, under mapsLock. */
    bool KeptFromCallerLocked(int target) const;

    plexo::HidBackend& backend;
    plexo::HidInputArrivals arrivals;
    std::mutex openLock; // held by an open while it builds its device, before mapsLock
    std::mutex mapsLock;
    std::unordered_map<int, HidDeviceInfo> scanned;
    /** Shared with a send in progress, which keeps its device until it ends. */
    std::unordered_map<int, std::shared_ptr<HidDevice>> opened;
    std::unordered_map<int, Traffic> silent; // under mapsLock
    std::unordered_map<int, FirmwareVersion> ignoringOptional; // under mapsLock: the firmware it ignored them with, while present
    /** Watched replies that came to an open since closed, by command, with the firmware they came with. */
    struct KeptReplies
    {
        FirmwareVersion firmwareVersion {};
        std::map<std::uint8_t, std::uint16_t> replies;
    };
    std::unordered_map<int, KeptReplies> keptReplies; // under mapsLock, while present
    struct JobHold
    {
        std::uint32_t epoch = 0;
        bool held = false;
    };
    std::unordered_map<int, JobHold> jobHolds; // under mapsLock, while present or held
    std::unique_ptr<IOHIDManager> manager;
    std::unique_ptr<plexo::PollTick::Registration> scanOnTick;
    Generation nextGeneration = 1; // under mapsLock
};

/** A scoped open of one target: opens on construction, closes on destruction (only the device it opened). */
class HidDeviceHandle
{
public:
    HidDeviceHandle(HidDevices& devices, int target);
    ~HidDeviceHandle();

    HidDeviceHandle(const HidDeviceHandle&) = delete;
    HidDeviceHandle& operator=(const HidDeviceHandle&) = delete;

    int Target() const noexcept { return target; }
    /** Whether the open found the device. */
    bool IsOpen() const noexcept { return generation != 0; }

private:
    HidDevices& devices;
    const int target;
    const HidDevices::Generation generation;
};
