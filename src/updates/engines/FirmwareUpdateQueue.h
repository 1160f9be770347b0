#pragma once
// The firmware window's jobs: the devices waiting for their update, taken one at a time, each update
// retried while its device stays, a transmitter's recordings backed up before an update that erases them
// and the device reset to its factory settings after such an update.
//
// The window owns one queue, hands it the devices it lists (its rows, in their order) and a rescan, and
// attaches it while it shows. The queue drives the firmware updater and the two transmitter jobs, marks
// the listed devices as their jobs run and end, holds Busy while any job runs, and keeps the session off
// the devices meanwhile. Message thread.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class FirmwareUpdater;
class HidDevices;
class Session;
class Wexo2BackUp;
class Wexo2FactoryResetter;

class FirmwareUpdateQueue
{
public:
    using UID = BaseSessionInfo::UID;

    /** A listed device as its jobs see it: which device it is and how its last job went. */
    class Device
    {
    public:
        Device(UID uid, const juce::String& identity);
        virtual ~Device();

        Property<bool> Failed { false };
        Property<bool> BackUpFailed { false };
        /** Its update is critical: it erases the device's recordings and a factory reset follows it. */
        Property<bool> Critical { false };
        Property<bool> Updating { false };
        /** The share of the running job done; -1 while the job cannot tell. */
        Property<float> Progress { 0.0f };

        UID uid;
        /** The device's identity text (its serial number), which finds it again under another target. */
        const juce::String identity;
    };

    /** The listed devices in display order (a receiver before the transmitters it reaches). */
    using ListedDevices = std::function<std::vector<Device*>()>;

    enum class Job { Update, BackUp, FactoryReset };

    FirmwareUpdateQueue(Session& session, HidDevices& hid, FirmwareUpdater& updater, Wexo2BackUp& backUp,
                        Wexo2FactoryResetter& factoryResetter, Property<bool>& busy, ListedDevices listed,
                        std::function<void()> rescan);
    ~FirmwareUpdateQueue();

    FirmwareUpdateQueue(const FirmwareUpdateQueue&) = delete;
    FirmwareUpdateQueue& operator=(const FirmwareUpdateQueue&) = delete;

    /** Follows the updater and the two jobs (while the window shows). */
    void Attach();
    /** Stops following them. */
    void Detach();

    /** Queues the devices in the given order, the charge cases (type 5) after the rest, and starts the first. */
    void UpdateAll(const std::list<UID>& devices);
    /** Queues only this device and starts it. */
    void Update(UID uid);
    /** Takes the next device out of the queue and starts its update, or its backup when BackUpFirst. */
    void StartNext();

    /** Whether the updater or one of the two jobs has a target. */
    bool AnyJobRuns() const;
    /** The job that has a target: the backup, else the factory reset, else the update. */
    Job RunningJob() const;

    void OnUpdaterStateChanged(int state);
    void OnUpdaterFinished(int state);
    void OnProgressChanged(double progress);
    void OnBackUpStarted();
    void OnBackUpFinished(int state);
    void OnResetStarted(int state);
    void OnResetFinished(int state);

    /** The devices still to be updated, in the order they are taken. */
    std::list<UID> Queue;
    /** The HID target whose job runs; -1 when none. */
    int CurrentTarget = -1;
    /** Automatic retries of the current target. */
    std::uint64_t RetryCount = 0;
    static constexpr std::uint64_t kMaxRetries = 3;
    /** True from a confirmed "Backup & Update" until that backup ends. */
    bool BackUpFirst = false;

private:
    /** The first listed device of the HID target (a receiver before its transmitters). */
    Device* FindDeviceOfTarget(int target) const;
    /** Ends the current device's jobs: no current target, a rescan, then the next queued device (or idle). */
    void EndRun();
    void StartBackUp(int target);
    void StartFactoryReset(int target);

    Session& session;
    HidDevices& hid;
    FirmwareUpdater& updater;
    Wexo2BackUp& backUp;
    Wexo2FactoryResetter& factoryResetter;
    Property<bool>& busy;
    ListedDevices listed;
    std::function<void()> rescan;
    std::vector<sigslot::scoped_connection> connections;
    sigslot::scoped_connection busyConnection;
};
