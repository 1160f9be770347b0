#include "devices/session/Session.h"

#include "devices/hid/DeviceKey.h"
#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DeferredSets.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/WirelessDevice.h"
#include "devices/session/DeviceModelKit.h"
#include "devices/session/UpdateCheck.h"

#include <ctime>
#include <initializer_list>

#include <algorithm>
#include <atomic>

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

/** The record's input-gain mirror against its input object, in join order. */
template <typename Op>
void VisitInputGain(CommsInputDevice& input, InputGainInfo& gain, Op&& op)
{
    op(gain.gainDB, input.volume);
    op(gain.minGainDB, input.minVolume);
    op(gain.maxGainDB, input.maxVolume);
    op(gain.gainStepDB, input.volumeStep);
    op(gain.hasGainControl, input.available);
}

} // namespace

Session::Device::~Device()
{
    inputDevice2.reset();
    inputDevice.reset();
    device.reset();
}

/** One arrival examined on the arrivals thread. Made and read on the message thread; the arrivals thread
    fills in the results before the message that completes it is sent. */
struct Session::Arrival
{
    int target = -1;
    UID uid;
    std::uint16_t productId = 0;
    std::optional<bool> knownNeed; // the update need when no device has to be asked
    bool build = false;            // a record will be made: its object is built and attached there
    int objectTarget = -1;         // the target the object gets (-1 while the computer sleeps)
    bool restoreOnAttach = false;
    bool postUpdateDefaults = false;

    /** The follow-up of a record whose busy time (a job, a storage switch, a pause) ended: the record is kept
        and attached again unless the device must be updated. */
    bool refresh = false;

    bool required = false;
    bool missed = false;          // the deciding answer did not come in time
    std::optional<bool> late;     // what the late answer said
    std::unique_ptr<HidDeviceHandle> keep; // the open whose watches see the late answer
    Prepared prepared;
    /** Set when the arrival is over before its exchanges are (the device left, the session ends): they stop
        at the next one. */
    std::atomic<bool> cancelled { false };
};

/** A kept record's device object, lent to the arrivals thread to be pointed at its device and read there.
    Made on the message thread; the arrivals thread touches the object only in its work step, the message
    thread again only once the result step gives it back. */
struct Session::Lending
{
    int target = -1;
    UID uid;
    std::unique_ptr<CommsTargeteable> object;
    bool announce = false; // DeviceChanged once it is back
    bool restore = false;  // an Orla series microphone restores its defaults as it attaches
    bool restored = false; // the restore was asked for
    bool again = false;    // called off, then wanted attached again: lent once more when back
    /** Called off (the device is a job's, the session pauses): the attach stops at its next exchange and the
        object comes back detached. */
    std::atomic<bool> cancelled { false };
};

Session::Session(HidDevices& hidDevices, plexo::AudioHal& hal, plexo::SessionUpdater& updater, Property<bool>& suspend,
                 Services services)
    : hid(hidDevices),
      volumeWaitStart(kPoolSize, kNotBegun),
      firmwareUpdater(updater),
      suspendSource(suspend),
      clock(services.clock != nullptr ? *services.clock : plexo::Clock::System()),
      lateAnswerClock(services.lateAnswerClock != nullptr ? *services.lateAnswerClock : plexo::Clock::System()),
      firmwareOffers(services.firmwareOffers != nullptr ? *services.firmwareOffers : plexo::FirmwareOfferList()),
      findDeviceVolume(std::move(services.findDeviceVolume)),
      shippedModels(services.deviceObjects != nullptr ? nullptr : plexo::MakeShippedDeviceModels()),
      deviceObjects(services.deviceObjects != nullptr ? *services.deviceObjects : *shippedModels),
      identities(hidDevices),
      devices(kPoolSize),
      timerStart(kPoolSize, 0)
{
    if (services.arrivalsOffMessageThread)
    {
        arrivals = std::make_unique<plexo::PerTargetQueries>("Device arrivals");
        lateAnswers = std::make_unique<plexo::PerTargetQueries>("Late answers");
    }
    for (auto& record : devices)
    {
        record.inputDevice = std::make_unique<CommsInputDevice>(&hid, identities, hal);
        record.inputDevice2 = std::make_unique<CommsInputDevice>(&hid, identities, hal);
    }

    suspendedConnection = Suspended.Changed.connect(&Session::OnSessionSuspendedChanged, this);
    addedConnection = hid.TargetAdded.connect(&Session::OnTargetAdded, this);
    removedConnection = hid.TargetRemoved.connect(&Session::OnTargetRemoved, this);
    // The updater reports every state change once a device is chosen for it (its download, its start): the
    // job owns the device from the first.
    startedConnection = firmwareUpdater.ConnectStateChanged([this](int state) { OnUpdateStarted(state); });
    finishedConnection = firmwareUpdater.ConnectFinished([this](int state) { OnUpdateFinished(state); });
    suspendSourceConnection = suspendSource.Changed.connect(&Session::OnSuspendedChanged, this);
    OnSuspendedChanged(suspendSource.Get());

    for (int target : hid.GetTargets())
        OnTargetAdded(target);
}

Session::~Session()
{
    // The arrival being examined stops at its next exchange (its wait is woken here); the ones not begun are
    // dropped, and so is what was built for them, here.
    for (auto* arrivalsOf : { &pendingArrivals, &lateArrivals })
        for (auto& [target, arrival] : *arrivalsOf)
            arrival->cancelled.store(true, std::memory_order_release);
    for (auto& [target, lending] : lendings)
        lending->cancelled.store(true, std::memory_order_release);
    hid.InputArrivals().WakeWaiters();
    lateAnswers.reset();
    arrivals.reset();
    pendingArrivals.clear();
    lateArrivals.clear();
    for (auto& [target, lending] : lendings)
        lending->object.reset(); // here, while the transport is there
    lendings.clear();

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

    // Take every remaining join apart before records and objects go, transmitters behind a receiver first;
    // nobody is told any more.
    UpdateRequired.block();
    DeviceChanged.block();
    TransmitterAdded.block();
    TransmitterRemoved.block();
    creating = true;
    for (auto& record : devices)
        if (!record.IsFree() && (record.uid.type == BaseSessionInfo::Transmitter1 || record.uid.type == BaseSessionInfo::Transmitter2))
            Unchain(record);
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if (!it->IsFree())
            Unchain(*it);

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

std::optional<plexo::TransmitterReport> Session::ReadTransmitter(UID uid)
{
    auto* transmitter = FindTransmitter(uid);
    if (transmitter == nullptr)
        return std::nullopt;
    return deviceObjects.ReadTransmitter(*transmitter);
}

bool Session::IsTransmitterUpdateRequired(UID uid)
{
    if (!hid.GetDeviceInfo(uid.commsUID))
        return false;
    const auto report = ReadTransmitter(uid);
    if (!report || !report->present)
        return false;
    const auto product = report->product;
    const std::uint16_t offered = (product == 68 || product == 86 || product == 95 || product == 99) ? product : 45;
    const auto* offer = plexo::FindFirmwareOffer(firmwareOffers, offered);
    return offer != nullptr && report->firmwareVersion < offer->availableVersion;
}

void Session::OnTargetAdded(int target)
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return;
    if (IsJobDevice(target, *info))
    {
        // The device being updated, back (restarted, or under another id in its update mode): still the
        // job's, asleep or not.
        TakeForJob(target);
        return;
    }
    if (Suspended.Get())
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
                RequestMassStorage(target, false);
        }
        return;
    }

    if (arrivals != nullptr)
    {
        if (!IsArrivalPending(target))
            PostArrival(target, uid, *info);
        return;
    }

    if (plexo::IsFirmwareUpdateRequired(target, hid, firmwareOffers, clock))
    {
        UpdateRequired(uid);
        return;
    }
    FinishArrival(target, uid, info->productId, nullptr);
}

void Session::FinishArrival(int target, UID uid, std::uint16_t productId, Prepared* prepared)
{
    const auto available = plexo::UnpackFirmwareVersion(firmwareUpdater.GetAvailableVersion(productId));
    if (const auto current = hid.GetDeviceInfo(target);
        current && current->firmwareVersion < available && plexo::FindFirmwareOffer(firmwareOffers, productId) != nullptr)
        UpdateAvailable(uid);

    if (FindRecordIndex(target) < 0)
        CreateDevice(uid, prepared);
}

namespace {

bool BuildsObject(int type)
{
    switch (type)
    {
        case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
            return true;
        default:
            return type >= BaseSessionInfo::Embrelo && type <= BaseSessionInfo::Farovin;
    }
}

bool IsSeriesMicrophone(int type)
{
    return type == BaseSessionInfo::OrlaBasso || type == BaseSessionInfo::OrlaTenor || type == BaseSessionInfo::OrlaAlto;
}

} // namespace

void Session::PostArrival(int target, UID uid, const HidDeviceInfo& info)
{
    auto arrival = std::make_shared<Arrival>();
    arrival->target = target;
    arrival->uid = uid;
    arrival->productId = info.productId;
    arrival->knownNeed = plexo::UpdateNeedWithoutAsking(info, firmwareOffers);
    arrival->build = FindRecordIndex(target) < 0 && BuildsObject(uid.type);
    arrival->objectTarget = suspendSource.Get() ? -1 : target;
    if (arrival->build)
    {
        const int own = PostUpdateKeyOf(uid, info.serialNumber);
        const int key = own == target ? arrival->objectTarget : own;
        const bool listed = key != -1 && Contains(postUpdateTargets, key);
        arrival->restoreOnAttach = listed && IsSeriesMicrophone(uid.type);
        arrival->postUpdateDefaults = listed && (uid.type == BaseSessionInfo::TolvaUsb || uid.type == BaseSessionInfo::Farovin);
    }

    // Nothing to ask and nothing to build: nothing waits on the device, so the arrival completes here.
    if (arrival->knownNeed && (*arrival->knownNeed || !arrival->build))
    {
        if (*arrival->knownNeed)
            UpdateRequired(uid);
        else
            FinishArrival(target, uid, info.productId, nullptr);
        return;
    }

    Examine(arrival);
}

void Session::Examine(const std::shared_ptr<Arrival>& arrival)
{
    pendingArrivals[arrival->target] = arrival;
    // The work step sees the arrival only while the result step, which owns it, waits for it to end; the
    // object it builds is handed over, or dropped, on the message thread.
    Arrival* work = arrival.get();
    arrivals->Post(
        arrival->target,
        [this, work] {
            work->keep = std::make_unique<HidDeviceHandle>(hid, work->target);
            plexo::ExchangeCancelScope stop(work->cancelled);
            const auto before = hid.TrafficOf(work->target);
            if (work->knownNeed)
                work->required = *work->knownNeed;
            else
            {
                const auto reply = plexo::AskDeviceForUpdateNeedReply(work->target, hid, clock);
                work->required = reply.required;
                work->missed = reply.missed;
            }
            if (plexo::ExchangeCancelScope::Cancelled())
                return; // over: its result is dropped, unseen
            if (!work->required && work->build)
            {
                work->prepared.object = BuildObject(work->uid.type, work->objectTarget, work->restoreOnAttach,
                                                    work->postUpdateDefaults);
                work->prepared.restoreRequested = work->restoreOnAttach && work->prepared.object != nullptr;
                work->prepared.defaultsApplied = work->postUpdateDefaults && work->prepared.object != nullptr;
            }
            // A wait for an answer the device had to give marked it silent as it ran out. One that answered
            // none of it, the questions it may leave unanswered included, is not waited for either until it
            // speaks.
            if (plexo::ExchangeCancelScope::Cancelled())
                return; // exchanges called off are no sign of silence
            const auto after = hid.TrafficOf(work->target);
            if (before && after && after->generation == before->generation && after->sent > before->sent
                && after->received == before->received)
                hid.MarkSilent(work->target, *after);
            // The open stays only for a late answer to be watched for.
            if (!work->missed || work->required)
                work->keep.reset();
        },
        [this, arrival] { CompleteArrival(arrival); });
}

void Session::PostRefresh(int target, UID uid)
{
    auto refresh = std::make_shared<Arrival>();
    refresh->target = target;
    refresh->uid = uid;
    refresh->refresh = true;
    Examine(refresh);
}

void Session::CompleteArrival(const std::shared_ptr<Arrival>& completed)
{
    auto& arrival = *completed;
    const int target = arrival.target;
    const auto pending = pendingArrivals.find(target);
    if (pending == pendingArrivals.end() || pending->second != completed)
        return; // the device left meanwhile (and perhaps came again): this arrival is over
    pendingArrivals.erase(pending);

    // A deciding answer that did not come in time is watched for whatever follows: one that comes during a
    // pause is applied at the resume, as one that comes while the device is busy is when its busy time ends.
    if (arrival.missed && !arrival.required)
        WatchLateAnswer(completed);

    const auto info = hid.GetDeviceInfo(target);
    if (arrival.refresh)
    {
        if (IsBusy(target))
            return; // a job took it again: followed up when that ends
        if (Suspended.Get())
        {
            if (!Contains(refreshAtResume, target))
                refreshAtResume.push_back(target); // asked again as the session resumes
            return;
        }
        if (!info)
            OnTargetRemoved(target);
        else if (arrival.required)
            TakeOutOfUse(target, arrival.uid);
        else
            Reattach(target);
        return;
    }
    if (Suspended.Get() || !info || IsBusy(target))
        return; // taken in again at resume, or when its busy time ends
    if (arrival.required)
    {
        UpdateRequired(arrival.uid);
        return;
    }
    const bool recordMissing = FindRecordIndex(target) < 0;
    if ((suspendSource.Get() ? -1 : target) != arrival.objectTarget || (recordMissing && !arrival.build))
    {
        OnTargetAdded(target); // things changed meanwhile: examined again as they are now
        return;
    }
    FinishArrival(target, arrival.uid, arrival.productId, arrival.build ? &arrival.prepared : nullptr);
}

void Session::WatchLateAnswer(const std::shared_ptr<Arrival>& arrival)
{
    const int target = arrival->target;
    // A later arrival of the same stay watches on its own open of the device: the earlier watch ends.
    if (const auto earlier = lateArrivals.find(target); earlier != lateArrivals.end() && earlier->second != arrival)
        earlier->second->cancelled.store(true, std::memory_order_release);
    lateArrivals[target] = arrival;
    Arrival* work = arrival.get();
    lateAnswers->Post(
        target,
        [this, work] {
            plexo::ExchangeCancelScope stop(work->cancelled);
            // On a clock of its own: the watch runs beside whatever else reads the session's clock.
            work->late = plexo::AwaitLateUpdateNeed(work->target, hid, lateAnswerClock);
            work->keep.reset();
        },
        [this, arrival] {
            const int t = arrival->target;
            const auto watched = lateArrivals.find(t);
            if (watched == lateArrivals.end() || watched->second != arrival)
                return; // the device left meanwhile: its next arrival asks again
            if (!arrival->late.value_or(false) || !hid.GetDeviceInfo(t))
            {
                lateArrivals.erase(watched);
                return;
            }
            // Kept through a pause, and applied at the resume; a busy device's check at the end of its busy
            // time finds the answer (the transport keeps it for the device's stay).
            if (Suspended.Get() || IsBusy(t))
                return;
            TakeOutOfUse(t, arrival->uid);
        });
}

void Session::TakeOutOfUse(int target, UID uid)
{
    // It must be updated after all: out of use, as an arrival that had the answer in time leaves it.
    OnTargetRemoved(target);
    UpdateRequired(uid);
}

std::vector<int> Session::ApplyLateAnswersAtResume()
{
    // What came during the pause counts now, whether or not the watch has reported it yet.
    std::vector<std::pair<int, UID>> required;
    for (const auto& [target, arrival] : lateArrivals)
        if (!IsBusy(target) && plexo::LateUpdateNeed(target, hid).value_or(false))
            required.emplace_back(target, arrival->uid);
    std::vector<int> targets;
    for (const auto& [target, uid] : required)
    {
        TakeOutOfUse(target, uid);
        targets.push_back(target);
    }
    return targets;
}

void Session::FlushArrivals()
{
    if (arrivals != nullptr)
        arrivals->Flush();
}

void Session::OnTargetRemoved(int target)
{
    // An arrival in progress is forgotten: its exchanges stop at the next one and its result is dropped; so is
    // the watch for a late answer.
    for (auto* arrivalsOf : { &pendingArrivals, &lateArrivals })
        if (const auto pending = arrivalsOf->find(target); pending != arrivalsOf->end())
        {
            pending->second->cancelled.store(true, std::memory_order_release);
            arrivalsOf->erase(pending);
        }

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
    if (Suspended.Get())
    {
        // Nothing is attached or asked while suspended: followed up as the session resumes.
        if (!Contains(refreshAtResume, target))
            refreshAtResume.push_back(target);
        return;
    }
    // A firmware job lets its device go here; what it answered while being written belongs to no firmware it
    // has now.
    if (hid.IsHeldForJob(target))
        hid.HoldForJob(target, false);

    const auto targets = hid.GetTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
    {
        OnTargetRemoved(target);
        return;
    }
    const int index = FindRecordIndex(target);
    if (index < 0)
    {
        OnTargetAdded(target); // taken in as any arrival, its questions off this thread
        return;
    }
    // A device that must be asked whether it needs an update is asked off this thread, as at an arrival; its
    // objects stay detached until the answer, and a late one is watched for as an arrival's is.
    if (const auto info = hid.GetDeviceInfo(target);
        arrivals != nullptr && info && !plexo::UpdateNeedWithoutAsking(*info, firmwareOffers))
    {
        if (!IsArrivalPending(target))
            PostRefresh(target, devices[std::size_t(index)].uid);
        return;
    }
    if (plexo::IsFirmwareUpdateRequired(target, hid, firmwareOffers, clock))
    {
        OnTargetRemoved(target);
        OnTargetAdded(target);
        return;
    }
    Reattach(target);
}

void Session::Reattach(int target)
{
    const int index = FindRecordIndex(target);
    if (index < 0)
    {
        OnTargetAdded(target);
        return;
    }
    auto& record = devices[std::size_t(index)];
    if (const auto info = hid.GetDeviceInfo(target))
        record.firmwareVersion = info->firmwareVersion;
    if (arrivals != nullptr
        && (LendingOf(record) != nullptr || (record.device != nullptr && record.device->target.Get() != target)))
    {
        // Attached and first read off this thread, as at an arrival; told once it is back.
        SetObjectsTarget(record, target, true);
        return;
    }
    if (record.device != nullptr && Contains(postUpdateTargets, target)
        && deviceObjects.RequestRestoreOnAttach(*record.device))
        Erase(postUpdateTargets, target);
    SetObjectsTarget(record, target);
    DeviceChanged(record.uid);
}

Session::Lending* Session::LendingOf(const Device& record) const
{
    const auto lent = lendings.find(record.uid.commsUID);
    return lent != lendings.end() && lent->second->uid == record.uid ? lent->second.get() : nullptr;
}

namespace {

bool IsThruType(int type) { return type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2; }

} // namespace

void Session::Lend(Device& record, bool announce)
{
    const int target = record.uid.commsUID;
    const int type = record.uid.type;
    auto lending = std::make_shared<Lending>();
    lending->target = target;
    lending->uid = record.uid;
    lending->announce = announce;
    lending->restore = Contains(postUpdateTargets, target);

    // Nothing of this thread reaches the object until it is back: its polls are off, its joins with the
    // record (and a receiver's transmitters' with their records) are taken apart, and the record lets it go.
    auto& object = *record.device;
    deviceObjects.StopPolling(object);
    deviceObjects.Unjoin(type, record, object);
    plexo::binding::DropRules(record);
    for (auto& thru : devices)
        if (thru.uid.commsUID == target && IsThruType(thru.uid.type))
            if (auto* transmitter = FindTransmitter(thru.uid))
                deviceObjects.UnjoinTransmitter(thru, *transmitter);
    lending->object = std::move(record.device);
    lendings[target] = lending;

    // Readings the object's polls posted before they stopped are still queued for this thread: the attach
    // begins once they have run (a first, empty step on the device's thread, whose answer queues behind them).
    arrivals->Post(target, [] {}, [this, lending] { AttachLent(lending); });
}

void Session::AttachLent(const std::shared_ptr<Lending>& lending)
{
    Lending* work = lending.get();
    arrivals->Post(
        lending->target,
        [this, work] {
            plexo::ExchangeCancelScope stop(work->cancelled);
            if (plexo::ExchangeCancelScope::Cancelled() || work->object == nullptr)
                return;
            if (work->restore)
                work->restored = deviceObjects.RequestRestoreOnAttach(*work->object);
            work->object->target.Set(work->target);
        },
        [this, lending] { GiveBack(lending); });
}

void Session::GiveBack(const std::shared_ptr<Lending>& lending)
{
    // An object whose record was released meanwhile goes with it, here.
    auto object = std::move(lending->object);
    const int target = lending->target;
    const auto lent = lendings.find(target);
    if (lent == lendings.end() || lent->second != lending)
        return;
    lendings.erase(lent);
    const auto record = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.uid == lending->uid; });
    if (record == devices.end() || record->device != nullptr || object == nullptr)
        return;

    const bool cancelled = lending->cancelled.load(std::memory_order_acquire);
    if (cancelled)
        object->target.Set(-1);
    else if (lending->restored)
        Erase(postUpdateTargets, target);

    const int type = record->uid.type;
    const int index = int(record - devices.begin());
    auto& joined = *object;
    record->device = std::move(object);
    deviceObjects.Join(type, *record, joined);
    if (FollowsMassStorage(type))
        plexo::binding::AttachRule(*record, record->wireless.massStorageState.Changed,
            [this, index](const MassStorageState& state) { OnMassStorageStateChanged(index, state); });
    for (auto& thru : devices)
        if (thru.uid.commsUID == target && IsThruType(thru.uid.type))
            if (auto* transmitter = FindTransmitter(thru.uid))
                deviceObjects.JoinTransmitter(thru, *transmitter, transmitterMismatches);
    deviceObjects.StartPolling(joined);

    if (cancelled)
    {
        if (lending->again)
            Lend(*record, lending->announce);
        return;
    }
    if (Contains(storageExitAtResume, target) && !Suspended.Get() && deviceObjects.IsWirelessTransmitter(joined))
    {
        Erase(storageExitAtResume, target);
        deviceObjects.SetMassStorage(joined, false);
    }
    if (lending->announce)
        DeviceChanged(record->uid);
}

void Session::SetObjectsTarget(Device& record, int value, bool announce)
{
    record.inputDevice->target.Set(value);
    if (record.uid.type == BaseSessionInfo::Embrelo)
        record.inputDevice2->target.Set(value);
    if (auto* lending = LendingOf(record))
    {
        // Lent to the arrivals thread: it comes back detached, or is lent again once back to be attached.
        if (value == -1)
        {
            lending->cancelled.store(true, std::memory_order_release);
            lending->again = false;
            hid.InputArrivals().WakeWaiters();
        }
        else
        {
            lending->again = true;
            lending->announce = lending->announce || announce;
        }
        return;
    }
    if (record.device == nullptr || record.device->target.Get() == value)
        return;
    // An attach reads the device: off this thread, as at an arrival, when the session has the thread for it.
    if (value != -1 && arrivals != nullptr)
        Lend(record, announce);
    else
        record.device->target.Set(value);
}

void Session::OnUpdateStarted(int)
{
    // Also while suspended: the job's hold outlasts the suspension.
    const int target = firmwareUpdater.Target();
    if (target == -1)
        return; // nothing to hold back
    TakeForJob(target);
}

void Session::TakeForJob(int target)
{
    if (target == -1)
        return;
    MarkBusy(target);
    Erase(refreshAtResume, target);
    if (!Contains(updaterTargets, target))
        updaterTargets.push_back(target);

    // What was under way with the device ends: an arrival's questions stop at their next exchange, and a
    // late answer being watched for belongs to the firmware the job replaces.
    for (auto* arrivalsOf : { &pendingArrivals, &lateArrivals })
        if (const auto pending = arrivalsOf->find(target); pending != arrivalsOf->end())
        {
            pending->second->cancelled.store(true, std::memory_order_release);
            arrivalsOf->erase(pending);
        }
    hid.InputArrivals().WakeWaiters(); // their waits end now, not at their next look
    if (!hid.IsHeldForJob(target))
        hid.HoldForJob(target, true);

    if (const auto info = hid.GetDeviceInfo(target))
    {
        if (!jobSerials.contains(info->serialNumber) && info->serialNumber.isNotEmpty())
            jobSerials.add(info->serialNumber);
        if (NeedsRestoreAfterUpdate(*info) && !Contains(postUpdateTargets, target))
            postUpdateTargets.push_back(target);
    }

    if (const int index = FindRecordIndex(target); index >= 0)
        SetObjectsTarget(devices[std::size_t(index)], -1);
}

bool Session::IsJobDevice(int target, const HidDeviceInfo& info) const
{
    if (updaterTargets.empty())
        return false;
    return target == firmwareUpdater.Target() || (info.serialNumber.isNotEmpty() && jobSerials.contains(info.serialNumber));
}

void Session::OnUpdateFinished(int) { ReleaseJobDevices(); }

void Session::ReleaseJobDevices()
{
    // An end without a start names no target; refreshing "-1" would release and re-announce every free record.
    const auto targets = std::exchange(updaterTargets, {});
    jobSerials.clear();
    for (const int target : targets)
        RefreshTarget(target); // while suspended: as the session resumes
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
    // A wake resumes the session only when no firmware job holds it too. A resume attaches the objects once
    // the late answers that came during the pause are applied (OnSessionSuspendedChanged), so no device that
    // must be updated is used again even for a moment.
    sleeping = suspended;
    const bool now = sleeping || jobsRunning;
    if (now || !Suspended.Get())
        AttachConnectedObjects(!now);
    Suspended.Set(now);
}

void Session::HoldForJobs(bool running)
{
    // A sleep already told but not yet applied counts: the jobs' end hands the session to it, not to a wake.
    jobsRunning = running;
    Suspended.Set(jobsRunning || sleeping || suspendSource.Get());
}

void Session::AttachConnectedObjects(bool attached)
{
    for (auto& record : devices)
    {
        if (!record.connected.Get())
            continue;
        const int target = record.uid.commsUID;
        // A record whose follow-up still asks its device is attached by that follow-up's answer.
        if (attached && (IsBusy(target) || Contains(refreshAtResume, target) || IsArrivalPending(target)))
            continue;
        SetObjectsTarget(record, attached ? target : -1);
    }
}

void Session::OnSessionSuspendedChanged(bool suspended)
{
    // While suspended no device object may talk to its device (a firmware job owns it). Coming back, a device
    // whose late answer asked for an update during the pause is taken out of use first; then the objects are
    // attached again, before the targets that arrived meanwhile are taken in.
    if (suspended)
    {
        AttachConnectedObjects(false);
        return;
    }
    const auto required = ApplyLateAnswersAtResume();
    AttachConnectedObjects(true);
    // A device whose busy time ended during the pause is followed up now; one whose busy time still runs
    // (a firmware job, a storage switch) stays its job's until that ends.
    const auto ended = std::exchange(refreshAtResume, {});
    std::vector<int> missing;
    for (int target : hid.GetTargets())
        if (FindRecordIndex(target) < 0 && !Contains(required, target) && !Contains(ended, target))
            missing.push_back(target);
    for (int target : missing)
        OnTargetAdded(target);
    for (int target : ended)
        if (!IsBusy(target))
            RefreshTarget(target);
    std::vector<int> stillLent; // told once their objects are back
    for (int target : std::exchange(storageExitAtResume, {}))
        if (const int index = FindRecordIndex(target); index >= 0)
        {
            auto& record = devices[std::size_t(index)];
            if (record.device != nullptr && deviceObjects.IsWirelessTransmitter(*record.device))
                deviceObjects.SetMassStorage(*record.device, false);
            else if (LendingOf(record) != nullptr)
                stillLent.push_back(target);
        }
    storageExitAtResume = std::move(stillLent);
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
                if (!RequestMassStorage(target, true))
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

bool Session::RequestMassStorage(int target, bool failureEnds)
{
    auto* sets = juce::MessageManager::existsAndIsCurrentThread() ? plexo::DeferredSets::For(hid) : nullptr;
    if (sets == nullptr)
        return SendMassStorageRequest(target, &hid, true);
    // The transmitter's polls or sets may hold it for seconds when it is slow to answer: the window never
    // waits for them.
    const auto request = MassStorageRequest(true);
    std::function<void(bool)> made;
    if (failureEnds)
        made = [session = juce::WeakReference<Session>(this), target](bool written) {
            if (written)
                return;
            juce::MessageManager::callAsync([session, target] {
                auto* self = session.get();
                if (self == nullptr)
                    return;
                const int index = self->FindRecordIndex(target);
                if (index < 0)
                    return;
                auto& state = self->devices[std::size_t(index)].wireless.massStorageState;
                if (state.Get() == MassStorageSwitching)
                    state.Set(MassStorageFailed);
            });
        };
    sets->Post(target, 1, request.data(), std::uint16_t(request.size()), 0, 0, std::move(made));
    return true;
}

void Session::CreateDevice(UID uid) { CreateDevice(uid, nullptr); }

void Session::CreateDevice(UID uid, Prepared* prepared)
{
    const bool thru = uid.type == BaseSessionInfo::Transmitter1 || uid.type == BaseSessionInfo::Transmitter2;
    if (thru && IsTransmitterUpdateRequired(uid))
    {
        UpdateRequired(uid);
        return;
    }
    // A transmitter behind a receiver without transmitter objects (a TindrelRx) has nothing to join.
    if (thru && FindTransmitter(uid) == nullptr)
        return;

    auto free = std::find_if(devices.begin(), devices.end(), [](const Device& d) { return d.IsFree(); });
    if (free == devices.end())
        return; // the pool is full: the device works but nothing mirrors it
    auto& record = *free;

    // Without its HID information the device has gone meanwhile: the record stays free and nothing is said.
    const auto info = hid.GetDeviceInfo(uid.commsUID);
    if (!info)
        return;
    record.uid = uid;
    record.name.Set(info->name);
    record.serialNumber = info->serialNumber;
    record.firmwareVersion = info->firmwareVersion;

    Chain(record, prepared);

    if (!creating)
        DeviceChanged(uid);
}

std::uint32_t Session::LocalClockSeconds() const
{
    const auto now = std::time_t(clock.NowMs() / 1000.0);
    std::tm broken {};
    if (gmtime_r(&now, &broken) == nullptr)
        broken = std::tm {};
    broken.tm_isdst = -1;
    const std::time_t asLocal = std::mktime(&broken);
    const auto again = std::int64_t(clock.NowMs() / 1000.0);
    return std::uint32_t(again + (std::int64_t(now) - std::int64_t(asLocal)));
}

int Session::PostUpdateKey(const Device& record) const { return PostUpdateKeyOf(record.uid, record.serialNumber); }

int Session::PostUpdateKeyOf(UID uid, const juce::String& serialNumber)
{
    switch (uid.type)
    {
        case BaseSessionInfo::OrlaBasso: case BaseSessionInfo::OrlaTenor: case BaseSessionInfo::OrlaAlto:
        case BaseSessionInfo::TolvaUsb:
            return uid.commsUID;
        case BaseSessionInfo::Farovin:
            // The key the same microphone has under product 76, whatever product it shows now.
            return MakeDeviceKey(61605, 76, serialNumber);
        default:
            return -1;
    }
}

std::unique_ptr<CommsTargeteable> Session::BuildObject(int type, int target, bool restoreOnAttach,
                                                       bool postUpdateDefaults)
{
    auto object = deviceObjects.Build(type, hid, hostCode);
    if (object == nullptr)
        return nullptr;
    if (restoreOnAttach)
        deviceObjects.RequestRestoreOnAttach(*object);
    object->target.Set(target);
    if (postUpdateDefaults)
        deviceObjects.ApplyPostUpdateDefaults(type, *object);
    return object;
}

void Session::Chain(Device& record, Prepared* prepared)
{
    record.device.reset();
    const int target = suspendSource.Get() ? -1 : record.uid.commsUID;
    const int type = record.uid.type;
    const int index = int(&record - devices.data());
    bool restored = false;

    switch (type)
    {
        case 1: case 3: case 6: case 9: case 11:
            ChainReceiver(record, target, prepared);
            break;
        case 2: case 4: case 7: case 8: case 10: case 12:
        {
            auto object = prepared != nullptr ? std::move(prepared->object) : BuildObject(type, target, false, false);
            if (object != nullptr)
                deviceObjects.Join(type, record, *object);
            if (FollowsMassStorage(type))
                plexo::binding::AttachRule(record, record.wireless.massStorageState.Changed,
                    [this, index](const MassStorageState& state) { OnMassStorageStateChanged(index, state); });
            if (object != nullptr)
                deviceObjects.StartPolling(*object);
            record.device = std::move(object);
            break;
        }
        case BaseSessionInfo::Transmitter1: case BaseSessionInfo::Transmitter2:
            ChainTransmitterThru(record);
            break;
        default:
            if (type >= BaseSessionInfo::Embrelo && type <= BaseSessionInfo::Farovin)
                restored = ChainMicrophone(record, target, prepared);
            break;
    }

    record.connected.Set(true);
    if (plexo::HasWirelessResets(type))
    {
        ResetWirelessState(record);
        record.wireless.clock.Set(LocalClockSeconds());
    }

    const auto joinInput = [target](CommsInputDevice& input, InputGainInfo& gain, int channel, bool restoredGain) {
        input.channel.Set(channel);
        input.target.Set(target);
        if (restoredGain)
            input.volume.Set(24.0f);
        VisitInputGain(input, gain, plexo::binding::JoinBoth {});
    };
    joinInput(*record.inputDevice, record.inputGain, type == BaseSessionInfo::Embrelo ? 1 : 0,
              restored && type == BaseSessionInfo::Farovin);
    if (type == BaseSessionInfo::Embrelo)
        joinInput(*record.inputDevice2, record.inputGain2, 2, false);
}

void Session::ChainReceiver(Device& record, int target, Prepared* prepared)
{
    const int type = record.uid.type;
    auto object = prepared != nullptr ? std::move(prepared->object) : BuildObject(type, target, false, false);
    if (object == nullptr)
        return;
    deviceObjects.StartPolling(*object);
    deviceObjects.Join(type, record, *object);
    auto* receiver = object.get();
    record.device = std::move(object);

    const int receiverTarget = record.uid.commsUID;
    const bool wasCreating = std::exchange(creating, true);
    for (int i = 0; i < 2; ++i)
    {
        auto* transmitter = deviceObjects.GetTransmitter(*receiver, i);
        auto* present = transmitter != nullptr ? deviceObjects.TransmitterPresent(*transmitter) : nullptr;
        if (present == nullptr)
            continue;
        present->Changed.connect([this, receiverTarget, i](const bool& now) { OnTransmitterPresence(now, receiverTarget, i); });
        OnTransmitterPresence(present->Get(), receiverTarget, i);
    }
    creating = wasCreating;
}

void Session::ChainTransmitterThru(Device& record)
{
    auto* transmitter = FindTransmitter(record.uid);
    if (transmitter == nullptr)
        return;
    deviceObjects.JoinTransmitter(record, *transmitter, transmitterMismatches);
    if (const auto report = deviceObjects.ReadTransmitter(*transmitter))
    {
        record.serialNumber = report->serialNumber;
        record.firmwareVersion = report->firmwareVersion;
    }
}

bool Session::ChainMicrophone(Device& record, int target, Prepared* prepared)
{
    const int type = record.uid.type;
    // After a firmware update: the series microphones restore their own defaults as they attach; the TolvaUsb
    // and the Farovin get the defaults set on them once attached. While asleep the target is -1 and the entry
    // waits for a later creation.
    const int key = PostUpdateKey(record) == record.uid.commsUID ? target : PostUpdateKey(record);
    const bool listed = key != -1 && Contains(postUpdateTargets, key);
    const bool series = IsSeriesMicrophone(type);
    const bool defaults = !series && listed && (type == BaseSessionInfo::TolvaUsb || type == BaseSessionInfo::Farovin);

    std::unique_ptr<CommsTargeteable> object;
    bool restoreRequested = false, restored = false;
    if (prepared != nullptr)
    {
        object = std::move(prepared->object);
        restoreRequested = prepared->restoreRequested;
        restored = prepared->defaultsApplied;
    }
    else
    {
        object = BuildObject(type, target, series && listed, defaults);
        restoreRequested = series && listed && object != nullptr;
        restored = defaults && object != nullptr;
    }
    if (object == nullptr)
        return false;
    if (restoreRequested || restored)
        Erase(postUpdateTargets, key);
    deviceObjects.Join(type, record, *object);
    deviceObjects.StartPolling(*object);
    record.device = std::move(object);
    return restored;
}

void Session::ReleaseTransmitters(Device& record)
{
    const bool wasCreating = std::exchange(creating, true);
    for (int i = 0; i < 2; ++i)
    {
        auto* transmitter = record.device != nullptr ? deviceObjects.GetTransmitter(*record.device, i) : nullptr;
        if (auto* present = transmitter != nullptr ? deviceObjects.TransmitterPresent(*transmitter) : nullptr)
            present->Changed.disconnect_all();
        OnTransmitterPresence(false, record.uid.commsUID, i);
    }
    creating = wasCreating;
}

void Session::Unchain(Device& record)
{
    const int type = record.uid.type;
    const bool thru = type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2;

    // An object lent to the arrivals thread stops at its next exchange and goes when it is back.
    if (auto* lending = LendingOf(record))
    {
        lending->cancelled.store(true, std::memory_order_release);
        lendings.erase(record.uid.commsUID);
    }

    // A record claimed without an object (or whose object never came) has no joins to undo.
    if (thru)
    {
        if (auto* transmitter = FindTransmitter(record.uid))
            deviceObjects.UnjoinTransmitter(record, *transmitter);
    }
    else if (record.device != nullptr)
    {
        deviceObjects.Unjoin(type, record, *record.device);
    }
    if (type == 1 || type == 3 || type == 6 || type == 9 || type == 11)
        ReleaseTransmitters(record);
    // Whatever the chain attached goes, also when no object came to unjoin (a thru record whose transmitter
    // is already gone, a record claimed without an object).
    plexo::binding::DropRules(record);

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
    if (type == 6 || type == 9)
    {
        record.wireless.inChargeCase.Set(false);
        record.wireless.chargeCaseSerial.Set({});
    }

    const auto unjoinInput = [](CommsInputDevice& input, InputGainInfo& gain) {
        VisitInputGain(input, gain, plexo::binding::kUnjoin);
        input.target.Set(-1);
    };
    unjoinInput(*record.inputDevice, record.inputGain);
    if (type == BaseSessionInfo::Embrelo)
        unjoinInput(*record.inputDevice2, record.inputGain2);
    record.uid = UID {};
}

void Session::OnTransmitterPresence(bool present, int receiverTarget, int index)
{
    const UID uid { receiverTarget, BaseSessionInfo::Transmitter1 + index };
    if (present)
    {
        CreateDevice(uid);
        TransmitterAdded(uid);
    }
    else
    {
        if (auto it = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.uid == uid; });
            it != devices.end())
        {
            Unchain(*it);
            if (!creating)
                DeviceChanged(uid);
        }
        TransmitterRemoved(uid);
    }

    std::vector<UID> mismatches;
    for (auto& record : devices)
    {
        if (!record.connected.Get()
            || (record.uid.type != BaseSessionInfo::Transmitter1 && record.uid.type != BaseSessionInfo::Transmitter2))
            continue;
        if (auto* transmitter = FindTransmitter(record.uid); transmitter != nullptr
                                                             && !deviceObjects.TransmitterInSync(record, *transmitter))
            mismatches.push_back(record.uid);
    }
    plexo::binding::StoreMismatches(transmitterMismatches, mismatches);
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
            // While suspended the object is detached: it is told once the session resumes; one being attached
            // off this thread is told once it is back.
            if (Suspended.Get() || LendingOf(record) != nullptr)
            {
                if (!Contains(storageExitAtResume, record.uid.commsUID))
                    storageExitAtResume.push_back(record.uid.commsUID);
            }
            else if (record.device != nullptr && deviceObjects.IsWirelessTransmitter(*record.device))
                deviceObjects.SetMassStorage(*record.device, false);
            break;
        case MassStorageFailed:
            RefreshTarget(record.uid.commsUID);
            record.wireless.massStoragePath.Set({});
            record.wireless.massStorageRequested = false;
            break;
    }
}
