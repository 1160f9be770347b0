#pragma once
// The device session: follows the HID transport's arrivals and departures and keeps, for every usable
// device, one record of a fixed pool of 32 whose properties mirror the device object's settings.
//
// An arriving target that must be updated gets no record (UpdateRequired); newer firmware is announced
// (UpdateAvailable) before the record is made. Departures release records, except for targets busy with a
// firmware update or a transmitter's switch to mass storage. While an update runs on a device, or while the
// computer sleeps, its objects are detached (target -1) and attached again afterwards. Timer i follows the
// mass-storage switch of record i.
//
// The session is suspended while the computer sleeps or while the firmware window's jobs run (HoldForJobs),
// whichever ends last. A device under a firmware job, or switching to mass storage, is the job's until that
// job ends: no wake or resume attaches its objects, asks it anything or takes it in meanwhile, and what it
// answered before the job belongs to the firmware the job replaces (HidDevices::HoldForJob). A busy time
// that ends during a suspension is followed up as the session resumes.
//
// The session's state is touched only on the message thread and it takes no lock. An arrival's exchanges with
// the device (whether it must be updated, the device object's first reads) can run off the message thread
// instead, on a thread of the device's own, so a silent device holds no other's arrival back: the result comes
// back as a message and the arrival completes then; a device that leaves meanwhile is forgotten. A device
// taken in without its answer to the update question (it came too late) is watched on, and should the answer
// still come and ask for an update, the device is taken out of use and UpdateRequired tells so; an answer that
// comes during a pause (a firmware job, a sleep) is kept and applied as the session resumes, before any object
// is attached again. Each device waits for its late answer on a thread of its own. A kept record's object
// that is attached again (after a job, a storage switch, a sleep) is attached as an arrival's is: lent to the
// device's arrivals thread, which points it at the device and reads it first, and given back to the record
// on the message thread only after. Lookups never fail.

#include "devices/audio/CommsInputDevice.h"
#include "devices/audio/CommsTargeteable.h"
#include "devices/audio/PerTargetQueries.h"
#include "devices/audio/HidDevicesIdentitySource.h"
#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/SessionInfo.h"
#include "devices/session/SessionServices.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class HidDevices;

class Session : public juce::MultiTimer
{
public:
    using UID = BaseSessionInfo::UID;

    /** One record of the pool: the mirrored state plus the objects it owns. */
    struct Device : SessionInfo
    {
        Device() = default;
        ~Device();

        /** The device object of the record's type; empty while free, for a charge case and for types 13, 14. */
        std::unique_ptr<CommsTargeteable> device;
        /** Input-gain controllers of the device's first and second audio input. */
        std::unique_ptr<CommsInputDevice> inputDevice;
        std::unique_ptr<CommsInputDevice> inputDevice2;
    };

    /** Parts the session reaches that tests replace. Every member has a working default. */
    struct Services
    {
        const plexo::Clock* clock = nullptr;                   // the system clock
        const std::list<FirmwareOffer>* firmwareOffers = nullptr; // the process-wide offer list
        plexo::FindDeviceVolumeFunction findDeviceVolume;      // none: no volume is ever found
        plexo::DeviceObjectAccess* deviceObjects = nullptr;    // the device-model classes
        /** Whether an arrival's exchanges with the device (the firmware questions and the device object's
            first reads) run on the session's own arrivals thread, the result coming back as a message;
            false keeps them on the message thread, so an arrival is complete when its signal returns. */
        bool arrivalsOffMessageThread = false;
        /** The clock that bounds the watch for a late answer (null: the system's). Its own, apart from the
            exchanges' clock: the watch reads it all along, beside them. */
        const plexo::Clock* lateAnswerClock = nullptr;
    };

    static constexpr int kPoolSize = 32;
    static constexpr int kTimerIntervalMs = 500;
    static constexpr std::int64_t kRequestDelayMs = 3000;  // from state 1 to the mass-storage request
    static constexpr std::int64_t kVolumeSearchDelayMs = 3000;
    static constexpr std::int64_t kVolumeSearchLimitMs = 23000;
    static constexpr std::int64_t kAbsentLimitMs = 5000;

    /** The devices' audio inputs are found on `hal`. */
    Session(HidDevices& hid, plexo::AudioHal& hal, plexo::SessionUpdater& firmwareUpdater,
            Property<bool>& suspendSource, Services services);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sigslot::signal_st<UID> UpdateRequired;
    sigslot::signal_st<UID> UpdateAvailable;
    sigslot::signal_st<UID> DeviceChanged;
    Property<bool> Suspended { false };
    Property<std::vector<UID>> transmitterMismatches;
    sigslot::signal_st<UID> TransmitterAdded;
    sigslot::signal_st<UID> TransmitterRemoved;

    /** The record of uid (both parts equal); {-1, 0} gives the first free record. When none matches, the one
        shared default record, put back to its defaults first. Never fails. */
    SessionInfo& GetDevice(UID uid);
    const SessionInfo& GetDevice(UID uid) const;

    /** For types 13 and 14: the transmitter object (a WirelessTxThruDevice) that the receiver record of the
        same target keeps; null otherwise, also for a TindrelRx receiver or a receiver without object. */
    CommsTargeteable* FindTransmitter(UID uid);

    /** For types 13 and 14: whether the transmitter behind the receiver reports firmware older than its offer. */
    bool IsTransmitterUpdateRequired(UID uid);

    /** For types 13 and 14: what the transmitter behind the receiver reports of itself (whether it is
        connected, its product and firmware version); empty when FindTransmitter finds none. */
    std::optional<plexo::TransmitterReport> ReadTransmitter(UID uid);

    void OnTargetAdded(int target);
    void OnTargetRemoved(int target);
    void RefreshTarget(int target);
    void OnSuspendedChanged(bool suspended);
    void OnSessionSuspendedChanged(bool suspended);
    /** The firmware window's jobs (an update, a backup, a factory reset) run, or no longer do: the session
        stays suspended while they run, whatever the system's sleep does meanwhile. Message thread. */
    void HoldForJobs(bool running);
    void OnUpdateStarted(int state);
    void OnUpdateFinished(int state);
    /** A device job (an update, a backup, a factory reset) takes its device, before the job's first exchange:
        it is busy and detached, what was under way with it (an arrival's questions, the watch for a late
        answer, a settings lane, a poll) reaches it no more, and its answers so far are forgotten. Message
        thread. */
    void TakeForJob(int target);
    /** The device jobs let their devices go: each is read again, off this thread, and in use again unless it
        must be updated. Message thread. */
    void ReleaseJobDevices();
    void timerCallback(int timerID) override;

    /** Claims a free record for uid, writes its identity and chains it; announces it unless `creating`. */
    void CreateDevice(UID uid);
    /** Undoes the chaining and frees the record; emits nothing. */
    void Unchain(Device& record);
    /** A receiver's first (index 0) or second (1) transmitter came or went: creates or releases its record,
        tells listeners and rebuilds `transmitterMismatches`. */
    void OnTransmitterPresence(bool present, int receiverTarget, int index);
    /** Follows record i's mass-storage state: 1 starts timer i, 0 and 2 end the switch. */
    void OnMassStorageStateChanged(int index, MassStorageState state);
    /** Asks a transmitter to switch to mass storage. On the message thread, while sets are made off it, the
        request is queued behind the device's sets and the window goes on; a failed write then ends the
        switch that is still under way with "failed" when `failureEnds`. Otherwise it is made at once.
        False when a write made at once failed. */
    bool RequestMassStorage(int target, bool failureEnds);

    /** The record index of the first record of the target; -1 when none. */
    int FindRecordIndex(int target) const;

    /** Whether the target's arrival is still being examined on the arrivals thread. */
    bool IsArrivalPending(int target) const { return pendingArrivals.count(target) != 0; }
    /** Whether a late answer of the target's device is still watched for (or, during a pause, came and
        waits for the resume). */
    bool IsLateAnswerWatched(int target) const { return lateArrivals.count(target) != 0; }
    /** Waits for every arrival being examined and completes it. Message thread; for tests and benchmarks. */
    void FlushArrivals();

    // Session state (message thread).
    HidDevices& hid;
    std::vector<int> busyTargets;
    std::vector<int> postUpdateTargets;
    bool creating = false;
    std::vector<std::int64_t> volumeWaitStart;
    plexo::SessionUpdater& firmwareUpdater;
    Property<bool>& suspendSource;

private:
    // Declared before the pool, which refers to them.
    const plexo::Clock& clock;
    const plexo::Clock& lateAnswerClock;
    const std::list<FirmwareOffer>& firmwareOffers;
    plexo::FindDeviceVolumeFunction findDeviceVolume;
    std::unique_ptr<plexo::DeviceObjectAccess> shippedModels;
    plexo::DeviceObjectAccess& deviceObjects;
    plexo::HidDevicesIdentitySource identities;

public:
    std::vector<Device> devices;
    std::vector<std::int64_t> timerStart;
    /** The targets of the firmware job under way (the device, and the ids it came back under meanwhile). */
    std::vector<int> updaterTargets;
    const int hostCode = 3;

    /** A volume search that has not begun. */
    static constexpr std::int64_t kNotBegun = -1;

private:
    /** A device object built and attached before its record is claimed (on the arrivals thread). */
    struct Prepared
    {
        std::unique_ptr<CommsTargeteable> object;
        bool restoreRequested = false; // an Orla series microphone restores its defaults as it attached
        bool defaultsApplied = false;  // a TolvaUsb or Farovin got its post-update values
    };
    struct Arrival;

    /** Steps 5 and 6 of an arrival: the offer of newer firmware, then the record. */
    void FinishArrival(int target, UID uid, std::uint16_t productId, Prepared* prepared);
    /** Hands an arrival's exchanges to the target's arrivals thread. */
    void PostArrival(int target, UID uid, const HidDeviceInfo& info);
    /** Runs an arrival's (or a follow-up's) exchanges on the target's arrivals thread. */
    void Examine(const std::shared_ptr<Arrival>& arrival);
    /** The follow-up of a record whose busy time ended, when its device must be asked about its firmware. */
    void PostRefresh(int target, UID uid);
    /** Points a kept record's objects at its device again, after its busy time. */
    void Reattach(int target);
    /** A kept record's device object lent to the arrivals thread, to be pointed at its device there. */
    struct Lending;
    /** Points the record's device object at its device on the target's arrivals thread, as an arrival's is:
        the object leaves the record (unjoined, its polls off) until it comes back on this thread, attached
        and first read, and is joined again then (GiveBack). `announce` tells DeviceChanged once it is back. */
    void Lend(Device& record, bool announce);
    /** The lent object's attach, on the device's arrivals thread. */
    void AttachLent(const std::shared_ptr<Lending>& lending);
    void GiveBack(const std::shared_ptr<Lending>& lending);
    /** The lending of the record's object under way, if any. */
    Lending* LendingOf(const Device& record) const;
    void CompleteArrival(const std::shared_ptr<Arrival>& arrival);
    /** A device taken in without the answer that decides whether it must be updated (it came too late): the
        answer is watched for on, off this thread, and a late "must be updated" takes the device out of use. */
    void WatchLateAnswer(const std::shared_ptr<Arrival>& arrival);
    /** A device whose late answer asks for an update: released, and UpdateRequired tells so. */
    void TakeOutOfUse(int target, UID uid);
    /** At a resume: takes out of use every device watched for a late answer that asked for an update during
        the pause; returns their targets. */
    std::vector<int> ApplyLateAnswersAtResume();
    void CreateDevice(UID uid, Prepared* prepared);
    /** Builds the object of a device type and points it at the target, with the post-update requests.
        Touches nothing of the session's state: runs on the arrivals thread too. */
    std::unique_ptr<CommsTargeteable> BuildObject(int type, int target, bool restoreOnAttach, bool postUpdateDefaults);
    /** The post-update key of a microphone identity, or -1 for types without restore. */
    static int PostUpdateKeyOf(UID uid, const juce::String& serialNumber);

    std::int64_t NowMs() const;
    bool IsBusy(int target) const;
    void MarkBusy(int target);
    /** Sets the target of the record's input objects and device object; with the arrivals thread, the device
        object is attached there (Lend), and `announce` tells DeviceChanged once it is back. */
    void SetObjectsTarget(Device& record, int value, bool announce = false);
    void Chain(Device& record, Prepared* prepared = nullptr);
    /** Builds and joins a receiver's object and creates the records of the transmitters it reports. */
    void ChainReceiver(Device& record, int target, Prepared* prepared);
    /** Joins a record of type 13 or 14 with its receiver's transmitter object. */
    void ChainTransmitterThru(Device& record);
    /** Builds and joins a USB microphone, with the post-update restore; true when the restore ran. */
    bool ChainMicrophone(Device& record, int target, Prepared* prepared);
    /** The key of a microphone in `postUpdateTargets`, or -1 for types without restore. */
    int PostUpdateKey(const Device& record) const;
    /** Ends both presence reactions of a receiver and releases its transmitters' records. */
    void ReleaseTransmitters(Device& record);
    /** The local wall-clock time in seconds counted as if it were UTC. */
    std::uint32_t LocalClockSeconds() const;
    void ApplySuspension(bool suspended);
    /** Points every connected record's objects at their device, or at no device (-1); a device whose busy
        time runs, or ended during the suspension, is left to its own follow-up. */
    void AttachConnectedObjects(bool attached);
    /** Whether an arriving target is the device of the firmware job under way, back under another id. */
    bool IsJobDevice(int target, const HidDeviceInfo& info) const;

    sigslot::scoped_connection suspendedConnection, addedConnection, removedConnection;
    sigslot::scoped_connection startedConnection, finishedConnection, suspendSourceConnection;

    bool sleeping = false;    // the system's sleep, as last applied
    bool jobsRunning = false; // the firmware window's jobs run
    /** Targets whose busy time ended while the session was suspended: refreshed as it resumes. */
    std::vector<int> refreshAtResume;
    /** Transmitters whose storage switch was ended during a suspension: told to leave it as the session resumes. */
    std::vector<int> storageExitAtResume;
    /** The identity texts of the firmware job's devices, by which a device back under another id is known. */
    juce::StringArray jobSerials;

    /** Arrivals being examined off the message thread, by target. */
    std::map<int, std::shared_ptr<Arrival>> pendingArrivals;
    /** Arrivals completed without a deciding answer, whose late answer is watched for, by target. */
    std::map<int, std::shared_ptr<Arrival>> lateArrivals;
    /** Device objects lent to the arrivals thread to be attached there, by target. */
    std::map<int, std::shared_ptr<Lending>> lendings;
    /** The arrivals threads, one per device (only with arrivalsOffMessageThread), and those that watch for
        late answers; gone first, with the work that refers to the session. */
    std::unique_ptr<plexo::PerTargetQueries> arrivals, lateAnswers;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Session)
};
