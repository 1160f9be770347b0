#include "devices/session/Session.h"

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/WirelessDevice.h"
#include "devices/session/UpdateCheck.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void Erase(std::vector<int>& list, int value) { list.erase(std::remove(list.begin(), list.end(), value), list.end()); }

/** Firmware below which an update leaves the microphone's processing settings to be restored afterwards. */
bool NeedsRestoreAfterUpdate(const HidDeviceInfo& info)
{
    const auto below = [&](std::uint8_t major, std::uint8_t minor, std::uint8_t patch) {
        return info.firmwareVersion < FirmwareVersion { major, minor, patch };
    };
    switch (info.productId)
    {
        case 51: case 58: return below(1, 0, 6);
        case 62: return below(1, 0, 7);
        case 74: return below(1, 1, 8);
        case 76: case 84: return below(1, 1, 4);
        default: return false;
    }
}

/** Types whose record follows its mass-storage state (a MirvexTx has no storage switch). */
bool FollowsMassStorage(int type) { return type == 2 || type == 7 || type == 8 || type == 10 || type == 12; }

/** Puts back what a record of a wireless family carries about an ongoing switch and identification. */
void ResetWirelessState(SessionInfo& record)
{
    record.wireless.massStorageState.Set(MassStorageNormal);
    record.wireless.massStoragePath.Set({});
    record.wireless.massStorageRequested = false;
    record.wireless.identify.Set(false);
}

} // namespace

Session::Device::~Device()
{
    inputDevice2.reset();
    inputDevice.reset();
    device.reset();
}

Session::Session(HidDevices& hidDevices, plexo::SessionUpdater& updater, Property<bool>& suspend)
    : Session(hidDevices, updater, suspend, Services {})
{
}

Session::Session(HidDevices& hidDevices, plexo::SessionUpdater& updater, Property<bool>& suspend, Services services)
    : hid(hidDevices),
      volumeWaitStart(kPoolSize, kNotBegun),
      firmwareUpdater(updater),
      suspendSource(suspend),
      clock(services.clock != nullptr ? *services.clock : plexo::Clock::System()),
      firmwareOffers(services.firmwareOffers != nullptr ? *services.firmwareOffers : plexo::FirmwareOfferList()),
      findDeviceVolume(std::move(services.findDeviceVolume)),
      deviceObjects(services.deviceObjects != nullptr ? *services.deviceObjects : modelObjects),
      identities(hidDevices),
      devices(kPoolSize),
      timerStart(kPoolSize, 0)
{
    auto& hal = services.audioHal != nullptr ? *services.audioHal : plexo::AudioHal::Current();
    for (auto& record : devices)
    {
        record.inputDevice = std::make_unique<CommsInputDevice>(&hid, identities, hal);
        record.inputDevice2 = std::make_unique<CommsInputDevice>(&hid, identities, hal);
    }

    suspendedConnection = Suspended.Changed.connect(&Session::OnSessionSuspendedChanged, this);
    addedConnection = hid.TargetAdded.connect(&Session::OnTargetAdded, this);
    removedConnection = hid.TargetRemoved.connect(&Session::OnTargetRemoved, this);
    // The updater reports every state change; an update has started when it reports "updating".
    startedConnection = firmwareUpdater.ConnectStateChanged([this](int state) {
        if (state == plexo::kUpdaterStateUpdating)
            OnUpdateStarted(state);
    });
    finishedConnection = firmwareUpdater.ConnectFinished([this](int state) { OnUpdateFinished(state); });
    suspendSourceConnection = suspendSource.Changed.connect(&Session::OnSuspendedChanged, this);
    OnSuspendedChanged(suspendSource.Get());

    for (int target : hid.GetTargets())
        OnTargetAdded(target);
}

Session::~Session()
{
    for (int i = 0; i < kPoolSize; ++i)
        stopTimer(i);

    // A recording transmitter left in mass-storage mode would keep its recordings away from the user.
    for (auto& record : devices)
    {
        const int type = record.uid.type;
        if (type != 2 && type != 7 && type != 8 && type != 10)
            continue;
        if (record.device != nullptr && deviceObjects.IsWirelessTransmitter(*record.device)
            && record.device->target.Get() != -1)
            deviceObjects.SetMassStorage(*record.device, false);
        record.device.reset();
    }

    suspendedConnection.disconnect();
    addedConnection.disconnect();
    removedConnection.disconnect();
    startedConnection.disconnect();
    finishedConnection.disconnect();
    suspendSourceConnection.disconnect();

    while (!devices.empty())
        devices.pop_back();
}

std::int64_t Session::NowMs() const { return std::int64_t(clock.NowMs()); }

bool Session::IsBusy(int target) const { return Contains(busyTargets, target); }

void Session::MarkBusy(int target)
{
    if (!IsBusy(target))
        busyTargets.push_back(target);
}

int Session::FindRecordIndex(int target) const
{
    for (int i = 0; i < int(devices.size()); ++i)
        if (devices[std::size_t(i)].uid.commsUID == target)
            return i;
    return -1;
}

SessionInfo& Session::GetDevice(UID uid)
{
    for (auto& record : devices)
        if (record.uid == uid)
            return record;

    // One shared answer for every unknown identifier. A caller may have written to it, so it is put back to
    // a fresh record's values before it is handed out again.
    static SessionInfo fallback;
    plexo::RestoreDefaultsSilently(fallback);
    return fallback;
}

const SessionInfo& Session::GetDevice(UID uid) const { return const_cast<Session*>(this)->GetDevice(uid); }

CommsTargeteable* Session::FindTransmitter(UID uid)
{
    if (uid.type != BaseSessionInfo::Transmitter1 && uid.type != BaseSessionInfo::Transmitter2)
        return nullptr;
    for (auto& record : devices)
    {
        if (record.uid.commsUID != uid.commsUID || !plexo::IsTransmitterHostType(record.uid.type))
            continue;
        if (record.device == nullptr)
            return nullptr;
        return deviceObjects.GetTransmitter(*record.device, uid.type - BaseSessionInfo::Transmitter1);
    }
    return nullptr;
}

bool Session::IsTransmitterUpdateRequired(UID uid)
{
    auto* transmitter = FindTransmitter(uid);
    if (transmitter == nullptr || !hid.GetDeviceInfo(uid.commsUID))
        return false;
    const auto report = deviceObjects.ReadTransmitter(*transmitter);
    if (!report || !report->present)
        return false;
    const auto product = report->product;
    const std::uint16_t offered = (product == 68 || product == 86 || product == 95 || product == 99) ? product : 45;
    const auto* offer = plexo::FindFirmwareOffer(firmwareOffers, offered);
    return offer != nullptr && report->firmwareVersion < offer->availableVersion;
}

void Session::OnTargetAdded(int target)
{
    if (Suspended.Get())
        return;
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return;
    const UID uid = GetSessionUID(info->productId, target);

    if (IsBusy(target))
    {
        // Back from a short absence: a transmitter that was asked to switch to mass storage is asked again.
        const int index = FindRecordIndex(target);
        if (plexo::IsRecordingTransmitterType(uid.type) && index >= 0)
        {
            auto& wireless = devices[std::size_t(index)].wireless;
            if (wireless.massStorageState.Get() == MassStorageSwitching && wireless.massStoragePath.Get().isEmpty()
                && !wireless.inChargeCase.Get())
                SendMassStorageRequest(target, &hid, true);
        }
        return;
    }

    if (plexo::IsFirmwareUpdateRequired(target, hid, firmwareOffers, clock))
    {
        UpdateRequired(uid);
        return;
    }

    const auto available = plexo::UnpackFirmwareVersion(firmwareUpdater.GetAvailableVersion(info->productId));
    if (const auto current = hid.GetDeviceInfo(target);
        current && current->firmwareVersion < available && plexo::FindFirmwareOffer(firmwareOffers, info->productId) != nullptr)
        UpdateAvailable(uid);

    if (FindRecordIndex(target) < 0)
        CreateDevice(uid);
}

void Session::OnTargetRemoved(int target)
{
    // Free records hold target -1; they never depart.
    if (target == -1 || IsBusy(target))
        return;
    for (auto& record : devices)
    {
        if (record.uid.commsUID != target || record.uid.type == BaseSessionInfo::Transmitter1
            || record.uid.type == BaseSessionInfo::Transmitter2)
            continue;
        const UID uid = record.uid;
        for (auto& match : devices)
            if (match.uid == uid)
            {
                Unchain(match);
                break;
            }
        if (!creating)
            DeviceChanged(uid);
    }
}

void Session::RefreshTarget(int target)
{
    Erase(busyTargets, target);

    const auto targets = hid.GetTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
    {
        OnTargetRemoved(target);
        return;
    }
    if (plexo::IsFirmwareUpdateRequired(target, hid, firmwareOffers, clock))
    {
        OnTargetRemoved(target);
        OnTargetAdded(target);
        return;
    }
    const int index = FindRecordIndex(target);
    if (index < 0)
    {
        OnTargetAdded(target);
        return;
    }

    auto& record = devices[std::size_t(index)];
    record.inputDevice->target.Set(target);
    if (record.uid.type == BaseSessionInfo::Embrelo)
        record.inputDevice2->target.Set(target);
    if (record.device != nullptr)
    {
        if (Contains(postUpdateTargets, target) && deviceObjects.RequestRestoreOnAttach(*record.device))
            Erase(postUpdateTargets, target);
        record.device->target.Set(target);
    }
    if (const auto info = hid.GetDeviceInfo(target))
        record.firmwareVersion = info->firmwareVersion;
    DeviceChanged(record.uid);
}

void Session::SetObjectsTarget(Device& record, int value)
{
    record.inputDevice->target.Set(value);
    if (record.uid.type == BaseSessionInfo::Embrelo)
        record.inputDevice2->target.Set(value);
    if (record.device != nullptr)
        record.device->target.Set(value);
}

void Session::OnUpdateStarted(int)
{
    if (Suspended.Get())
        return;
    const int target = firmwareUpdater.Target();
    if (target == -1)
        return; // nothing to hold back
    MarkBusy(target);
    updaterTarget = target;

    if (const auto info = hid.GetDeviceInfo(target); info && NeedsRestoreAfterUpdate(*info) && !Contains(postUpdateTargets, target))
        postUpdateTargets.push_back(target);

    if (const int index = FindRecordIndex(target); index >= 0)
        SetObjectsTarget(devices[std::size_t(index)], -1);
}

void Session::OnUpdateFinished(int)
{
    if (Suspended.Get())
        return;
    // An end without a start names no target; refreshing "-1" would release and re-announce every free record.
    if (updaterTarget == -1)
        return;
    const int target = updaterTarget;
    updaterTarget = -1;
    RefreshTarget(target);
}

void Session::OnSuspendedChanged(bool suspended)
{
    // Runs later on the message thread; nothing runs once the session is gone.
    juce::WeakReference<Session> session(this);
    juce::MessageManager::callAsync([session, suspended] {
        if (auto* self = session.get())
            self->ApplySuspension(suspended);
    });
}

void Session::ApplySuspension(bool suspended)
{
    for (auto& record : devices)
        if (record.connected.Get())
            SetObjectsTarget(record, suspended ? -1 : record.uid.commsUID);
    Suspended.Set(suspended);
}

void Session::OnSessionSuspendedChanged(bool suspended)
{
    if (suspended)
        return;
    std::vector<int> missing;
    for (int target : hid.GetTargets())
        if (FindRecordIndex(target) < 0)
            missing.push_back(target);
    for (int target : missing)
        OnTargetAdded(target);

    const auto busy = busyTargets;
    for (int target : busy)
        RefreshTarget(target);
}

void Session::timerCallback(int timerID)
{
    if (timerID < 0 || timerID >= kPoolSize)
        return;
    const auto i = std::size_t(timerID);
    auto& record = devices[i];
    auto& wireless = record.wireless;
    const int target = record.uid.commsUID;
    const std::int64_t now = NowMs();
    const std::int64_t elapsed = now - timerStart[i];

    if (hid.GetDeviceInfo(target).has_value())
    {
        if (wireless.massStorageRequested)
        {
            if (elapsed < kRequestDelayMs)
                return;
            wireless.massStorageRequested = false;
            if (!wireless.inChargeCase.Get())
            {
                MarkBusy(target);
                if (!SendMassStorageRequest(target, &hid, true))
                {
                    wireless.massStorageState.Set(MassStorageFailed);
                    return;
                }
            }
            if (const int index = FindRecordIndex(target); index >= 0)
                SetObjectsTarget(devices[std::size_t(index)], -1);
            timerStart[i] = now;
            return;
        }
    }
    else
    {
        if (wireless.massStorageRequested)
        {
            stopTimer(timerID);
            return;
        }
        if (elapsed >= kAbsentLimitMs)
        {
            RefreshTarget(target);
            stopTimer(timerID);
            return;
        }
    }

    // The volume search.
    if (volumeWaitStart[i] == kNotBegun)
        volumeWaitStart[i] = now;
    if (now - volumeWaitStart[i] < kVolumeSearchDelayMs)
        return;

    bool found = false;
    if (wireless.massStorageState.Get() == MassStorageSwitching)
    {
        juce::String path;
        if (findDeviceVolume && record.device != nullptr)
            if (const auto identifier = deviceObjects.GetStorageIdentifier(*record.device))
                path = findDeviceVolume(juce::String::toHexString(juce::int64(*identifier)).toLowerCase());
        wireless.massStoragePath.Set(path);
        found = path.isNotEmpty();
    }
    if (!found && elapsed < kVolumeSearchLimitMs)
        return;
    if (elapsed >= kVolumeSearchLimitMs)
        wireless.massStorageState.Set(MassStorageFailed);
    RefreshTarget(target);
    volumeWaitStart[i] = kNotBegun;
    stopTimer(timerID);
}

void Session::CreateDevice(UID uid)
{
    if ((uid.type == BaseSessionInfo::Transmitter1 || uid.type == BaseSessionInfo::Transmitter2)
        && IsTransmitterUpdateRequired(uid))
    {
        UpdateRequired(uid);
        return;
    }

    auto free = std::find_if(devices.begin(), devices.end(), [](const Device& d) { return d.IsFree(); });
    if (free == devices.end())
        return; // the pool is full: the device works but nothing mirrors it
    auto& record = *free;

    const auto info = hid.GetDeviceInfo(uid.commsUID);
    if (!info)
        return; // gone meanwhile: the record stays free
    record.uid = uid;
    record.name.Set(info->name);
    record.serialNumber = info->serialNumber;
    record.firmwareVersion = info->firmwareVersion;

    Chain(record);

    if (!creating)
        DeviceChanged(uid);
}

void Session::Chain(Device& record)
{
    record.device.reset();
    const int target = suspendSource.Get() ? -1 : record.uid.commsUID;
    const int index = int(&record - devices.data());

    if (FollowsMassStorage(record.uid.type))
        record.wireless.massStorageState.Changed.connect(
            [this, index](const MassStorageState& state) { OnMassStorageStateChanged(index, state); });

    record.connected.Set(true);
    if (plexo::HasWirelessResets(record.uid.type))
        ResetWirelessState(record);

    record.inputDevice->channel.Set(record.uid.type == BaseSessionInfo::Embrelo ? 1 : 0);
    record.inputDevice->target.Set(target);
    if (record.uid.type == BaseSessionInfo::Embrelo)
    {
        record.inputDevice2->channel.Set(2);
        record.inputDevice2->target.Set(target);
    }
}

void Session::Unchain(Device& record)
{
    const int type = record.uid.type;
    if (FollowsMassStorage(type))
        record.wireless.massStorageState.Changed.disconnect_all();

    // A released record has no switch left to follow; its timer would otherwise go on with target -1.
    const int index = int(&record - devices.data());
    if (index >= 0 && index < kPoolSize)
    {
        stopTimer(index);
        volumeWaitStart[std::size_t(index)] = kNotBegun;
    }

    record.device.reset();
    record.connected.Set(false);
    if (plexo::HasWirelessResets(type))
        ResetWirelessState(record);

    record.inputDevice->target.Set(-1);
    if (type == BaseSessionInfo::Embrelo)
        record.inputDevice2->target.Set(-1);
    record.uid = UID {};
}

void Session::OnMassStorageStateChanged(int index, MassStorageState state)
{
    if (index < 0 || index >= kPoolSize)
        return;
    auto& record = devices[std::size_t(index)];
    if (!plexo::IsRecordingTransmitterType(record.uid.type))
        return;

    switch (state)
    {
        case MassStorageSwitching:
            record.wireless.massStorageRequested = true;
            timerStart[std::size_t(index)] = NowMs();
            startTimer(index, kTimerIntervalMs);
            break;
        case MassStorageNormal:
            RefreshTarget(record.uid.commsUID);
            record.wireless.massStoragePath.Set({});
            record.wireless.massStorageRequested = false;
            if (record.device != nullptr && deviceObjects.IsWirelessTransmitter(*record.device))
                deviceObjects.SetMassStorage(*record.device, false);
            break;
        case MassStorageFailed:
            RefreshTarget(record.uid.commsUID);
            record.wireless.massStoragePath.Set({});
            record.wireless.massStorageRequested = false;
            break;
    }
}
