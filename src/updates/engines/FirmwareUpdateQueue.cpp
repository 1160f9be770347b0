#include "updates/engines/FirmwareUpdateQueue.h"

#include "devices/hid/DeviceKey.h"
#include "devices/hid/HidDevices.h"
#include "platform/hid/HidBackend.h"
#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/Session.h"
#include "updates/engines/FirmwareUpdater.h"

#include <utility>

FirmwareUpdateQueue::Device::Device(UID uid_, const juce::String& identity_) : uid(uid_), identity(identity_) {}

FirmwareUpdateQueue::Device::~Device() = default;

FirmwareUpdateQueue::FirmwareUpdateQueue(Session& session_, HidDevices& hid_, FirmwareUpdater& updater_,
                                         Wexo2BackUp& backUp_, Wexo2FactoryResetter& factoryResetter_,
                                         Property<bool>& busy_, ListedDevices listed_, std::function<void()> rescan_)
    : session(session_), hid(hid_), updater(updater_), backUp(backUp_), factoryResetter(factoryResetter_),
      busy(busy_), listed(std::move(listed_)), rescan(std::move(rescan_))
{
    // While a job runs the session's device objects leave the devices alone, and a wake meanwhile does not
    // hand them back; leaving busy hands the session back to the system's sleep state rather than waking it.
    auto suspend = [this](const bool& isBusy) { session.HoldForJobs(isBusy); };
    busyConnection = busy.Changed.connect(suspend);
    suspend(busy.Get());
}

FirmwareUpdateQueue::~FirmwareUpdateQueue() = default;

void FirmwareUpdateQueue::Attach()
{
    connections.clear();
    connections.emplace_back(
        updater.StateChanged.connect([this](FirmwareUpdater::State st) { OnUpdaterStateChanged(int(st)); }));
    connections.emplace_back(updater.Finished.connect([this](FirmwareUpdater::State st) { OnUpdaterFinished(int(st)); }));
    connections.emplace_back(updater.Progress.Changed.connect([this](const double& p) { OnProgressChanged(p); }));
    connections.emplace_back(factoryResetter.started.connect([this](auto st) { OnResetStarted(int(st)); }));
    connections.emplace_back(factoryResetter.finished.connect([this](auto st) { OnResetFinished(int(st)); }));
    connections.emplace_back(backUp.started.connect([this] { OnBackUpStarted(); }));
    connections.emplace_back(backUp.finished.connect([this](auto st) { OnBackUpFinished(int(st)); }));
    connections.emplace_back(factoryResetter.progress.Changed.connect([this](const double& p) { OnProgressChanged(p); }));
}

void FirmwareUpdateQueue::Detach()
{
    connections.clear();
}

bool FirmwareUpdateQueue::AnyJobRuns() const
{
    return updater.Target.Get() != -1 || backUp.target.Get() != -1 || factoryResetter.target.Get() != -1;
}

FirmwareUpdateQueue::Job FirmwareUpdateQueue::RunningJob() const
{
    return backUp.target.Get() != -1             ? Job::BackUp
           : factoryResetter.target.Get() != -1 ? Job::FactoryReset
                                                : Job::Update;
}

FirmwareUpdateQueue::Device* FirmwareUpdateQueue::FindDeviceOfTarget(int target) const
{
    for (auto* device : listed())
        if (device->uid.commsUID == target)
            return device;
    return nullptr;
}

void FirmwareUpdateQueue::UpdateAll(const std::list<UID>& devices)
{
    Queue.clear();
    std::list<UID> chargeCases;
    for (const auto& uid : devices)
        (uid.type == BaseSessionInfo::ProvaChargeCase ? chargeCases : Queue).push_back(uid);
    Queue.splice(Queue.end(), chargeCases);
    StartNext();
}

void FirmwareUpdateQueue::Update(UID uid)
{
    Queue.clear();
    Queue.push_back(uid);
    StartNext();
}

void FirmwareUpdateQueue::StartNext()
{
    if (Queue.empty())
        return;
    const UID next = Queue.front();
    Queue.pop_front();
    if (BackUpFirst)
    {
        StartBackUp(next.commsUID);
        return;
    }
    // Every job takes its device before its first exchange: nothing else reaches it until the job lets go.
    session.TakeForJob(next.commsUID);
    updater.Target.Set(next.commsUID);
    updater.Mode.Set(FirmwareUpdater::Current);
}

void FirmwareUpdateQueue::StartBackUp(int target)
{
    session.TakeForJob(target);
    // A job that refuses to start (one is under way) ends as that job's failure.
    if (!backUp.Start(target))
    {
        CurrentTarget = target;
        OnBackUpFinished(Wexo2BackUp::Failed);
    }
}

void FirmwareUpdateQueue::StartFactoryReset(int target)
{
    if (auto* device = FindDeviceOfTarget(target))
        device->Progress.Set(0.0f);
    session.TakeForJob(target);
    if (!factoryResetter.Start(target))
        OnResetFinished(Wexo2FactoryResetter::Failed);
}

void FirmwareUpdateQueue::OnBackUpStarted()
{
    CurrentTarget = backUp.target.Get();
    if (auto* device = FindDeviceOfTarget(CurrentTarget))
    {
        device->Updating.Set(true);
        device->BackUpFailed.Set(false);
        device->Progress.Set(-1.0f);
    }
    busy.ForceSet(true);
}

void FirmwareUpdateQueue::OnBackUpFinished(int state)
{
    BackUpFirst = false;
    if (state == Wexo2BackUp::Failed)
    {
        if (auto* device = FindDeviceOfTarget(CurrentTarget))
        {
            device->Updating.Set(false);
            device->BackUpFailed.Set(true);
        }
        // Nothing else runs after a failed backup: no update, no other device.
        Queue.clear();
        EndRun();
        return;
    }
    // Setting the target starts the update; the updater answers as for any other device.
    session.TakeForJob(CurrentTarget);
    updater.Target.Set(CurrentTarget);
    updater.Mode.Set(FirmwareUpdater::Current);
}

void FirmwareUpdateQueue::OnResetStarted(int)
{
    if (auto* device = FindDeviceOfTarget(CurrentTarget))
    {
        device->Updating.Set(true);
        device->BackUpFailed.Set(false);
        device->Progress.Set(0.0f);
    }
    busy.ForceSet(true);
}

void FirmwareUpdateQueue::OnResetFinished(int state)
{
    if (auto* device = FindDeviceOfTarget(CurrentTarget))
    {
        device->Updating.Set(false);
        device->Failed.Set(state == Wexo2FactoryResetter::Failed);
    }
    EndRun();
}

void FirmwareUpdateQueue::EndRun()
{
    // The job's device is read again and in use again (a backup's or a reset's; an update's let go already).
    session.ReleaseJobDevices();
    CurrentTarget = -1;
    rescan();
    const bool more = !Queue.empty();
    if (more)
        StartNext();
    busy.ForceSet(more);
}

void FirmwareUpdateQueue::OnUpdaterStateChanged(int)
{
    busy.ForceSet(true);
    const int t = updater.Target.Get();
    if (t != CurrentTarget)
        RetryCount = 0;
    CurrentTarget = t;
    for (auto* device : listed())
    {
        device->Progress.Set(0.0f);
        device->BackUpFailed.Set(false);
        device->Updating.Set(device->uid.commsUID == CurrentTarget);
    }
}

void FirmwareUpdateQueue::OnProgressChanged(double progress)
{
    if (auto* device = FindDeviceOfTarget(CurrentTarget))
        device->Progress.Set(float(progress));
}

void FirmwareUpdateQueue::OnUpdaterFinished(int state)
{
    const bool failed = state == FirmwareUpdater::Failed;
    if (failed && RetryCount < kMaxRetries && hid.GetDeviceInfo(CurrentTarget).has_value())
    {
        ++RetryCount;
        session.TakeForJob(CurrentTarget);
        updater.Target.Set(CurrentTarget);
        updater.Start();
        return;
    }
    if (auto* device = FindDeviceOfTarget(CurrentTarget))
    {
        // The device may come back under another target id after its update: follow it by its identity.
        for (int t : hid.GetTargets())
        {
            const auto info = hid.GetDeviceInfo(t);
            if (info && info->serialNumber == device->identity)
            {
                const int id = MakeDeviceKey(plexo::kMakerVendorId, info->productId, device->identity);
                device->uid.commsUID = id;
                CurrentTarget = id;
                break;
            }
        }
        if (!failed && device->Critical.Get())
        {
            // A critical update erased the device's settings too: the factory reset follows before the queue goes on.
            StartFactoryReset(CurrentTarget);
            return;
        }
        device->Updating.Set(false);
        device->Failed.Set(failed);
    }
    EndRun();
}
