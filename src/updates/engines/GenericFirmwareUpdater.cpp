/*
 * Turns a change of Target into an engine for that device and relays between the two.
 * OnTargetChanged drops the old engine, builds the next one, connects it and only then hands it
 * the target. The package fetcher's signals call Load, the engine's ImageReady calls Start from
 * there, and the engine's target, progress and states are mirrored back to this object's
 * listeners. Two flags keep the loop apart: followingEngine stops a mirrored target from
 * rebuilding the engine, and attemptEnded stops a Start after an attempt that found no image.
 */
#include "updates/engines/GenericFirmwareUpdater.h"

#include "devices/models/DeviceJob.h"
#include "updates/engines/DefaultFirmwareUpdater.h"
#include "updates/engines/OtaFirmwareUpdater.h"
#include "updates/engines/Wexo2FirmwareUpdater.h"
#include "updates/engines/WirelessModelEngines.h"
#include "updates/packages/FirmwareDataOTA.h"

namespace {


// HasEngine and MakeEngine both ask here, so the two cannot disagree about these products.
bool UsesDefaultEngine(std::uint16_t product)
{
    switch (product)
    {
        case 8: case 9: case 10: case 11: case 21: case 22: case 26: case 27: case 28: case 29: case 34:
        case 51: case 52: case 53: case 54: case 58: case 59: case 60: case 61: case 62: case 63:
        case 74: case 75: case 76: case 77: case 84: case 90: case 91: case 101: case 103:
            return true;
        default:
            return false;
    }
}

} // namespace

GenericFirmwareUpdater::GenericFirmwareUpdater(FirmwareDataOTA& firmwareData_, HidDevices& hid_,
                                               const plexo::Clock& clock_)
    : FirmwareUpdater(firmwareData_), hid(hid_), clock(clock_),
      thread(std::make_unique<juce::TimeSliceThread>("Firmware Updater"))
{
    thread->startThread();
    Target.Changed.connect([this](int value) {
        if (!followingEngine)
            OnTargetChanged(value);
    });
    Paused.Changed.connect([this](bool value) {
        if (engine != nullptr)
            engine->Paused.Set(value);
    });
}

GenericFirmwareUpdater::~GenericFirmwareUpdater()
{
    // The fetcher's handlers use the engine, so they go before it does.
    fetcherStarted.disconnect();
    fetcherFinished.disconnect();
    fetcherReady.disconnect();
    // The engine may be a client of the thread, so each client is taken off before the engine is
    // destroyed. getClient(0) gives null once the list is empty, which ends the loop.
    while (auto* client = thread->getClient(0))
        thread->removeTimeSliceClient(client);
    engine.reset();
    engineDownload.disconnect();
    engineProgress.disconnect();
    engineTarget.disconnect();
    engineState.disconnect();
    engineFinished.disconnect();
    thread->stopThread(2000);
    thread.reset();
    masterReference.clear();
}

bool GenericFirmwareUpdater::HasEngine(std::uint16_t productId)
{
    if (productId == 35 || UsesDefaultEngine(productId))
        return true;
    // These ids must match the cases in MakeEngine: an id listed only here would promise an engine
    // that MakeEngine then returns as null.
    switch (productId)
    {
        case 30: case 31: case 41: case 42: case 45: case 46: case 95: case 97: case 68: case 70:
        case 86: case 88: case 99: case 105: case 106:
            return true;
        default:
            return false;
    }
}

std::unique_ptr<FirmwareUpdater> GenericFirmwareUpdater::MakeEngine(const HidDeviceInfo& info, HidDevices& hid,
                                                                    juce::TimeSliceThread& thread,
                                                                    FirmwareDataOTA& firmwareData,
                                                                    const plexo::Clock& clock,
                                                                    const std::function<void(int)>& sleep)
{
    // Product ids count only under the maker's vendor id: product 35 of another vendor gets no
    // engine.
    if (info.vendorId != plexo::kMakerVendorId)
        return nullptr;
    if (info.productId == 35)
        return std::make_unique<OtaFirmwareUpdater>(hid, thread, firmwareData, clock);
    if (UsesDefaultEngine(info.productId))
        return std::make_unique<DefaultFirmwareUpdater>(hid, thread, firmwareData, clock);
    switch (info.productId)
    {
        case 30: case 31: case 41: case 42: case 45: case 46:
            return std::make_unique<Wexo2FirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        case 95: case 97:
            return std::make_unique<Wexo3FirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        case 68: case 70:
            return std::make_unique<MirvexFirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        case 86: case 88:
            return std::make_unique<ProvaFirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        case 99:
            return std::make_unique<QuizoFirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        case 105: case 106:
            return std::make_unique<TindrelFirmwareUpdater>(hid, thread, firmwareData, clock, sleep);
        default:
            return nullptr;
    }
}

void GenericFirmwareUpdater::DropEngine()
{
    engineDownload.disconnect();
    engineProgress.disconnect();
    engineTarget.disconnect();
    engineState.disconnect();
    engineFinished.disconnect();
    if (engine == nullptr)
        return;
    // This connection is not held in a scoped member, so it is cut on the signal itself.
    engine->ImageReady.disconnect_all();
    fetcherStarted.disconnect();
    fetcherFinished.disconnect();
    fetcherReady.disconnect();
    engine.reset();
}

void GenericFirmwareUpdater::OnTargetChanged(int newTarget)
{
    DropEngine();
    attemptEnded = false;
    const auto info = hid.GetDeviceInfo(newTarget);
    if (!info)
        return;
    engine = MakeEngine(*info, hid, *thread, firmwareData, clock);
    if (engine == nullptr)
        return;

    // The flag is set before Start so that Load, still waiting for engine->Load to return, can
    // tell that an image came.
    engine->ImageReady.connect([this] {
        imageSignalled = true;
        Start();
    });
    // Sent through the engine's own signal, which the connection below passes on, so listeners
    // hear Downloading by the same path as the engine's own download states.
    fetcherStarted = firmwareData.DownloadStarted.connect([this] { engine->DownloadState(Downloading); });
    fetcherFinished = firmwareData.DownloadFinished.connect([this, newTarget] { Load(newTarget); });
    fetcherReady = firmwareData.ImageReady.connect([this, newTarget] { Load(newTarget); });
    engineDownload = engine->DownloadState.connect([this](State state) { DownloadState(state); });
    engineProgress = engine->Progress.Changed.connect([this](const double& value) { Progress.Set(value); });
    engineTarget = engine->Target.Changed.connect([this](const int& value) {
        // The engine follows its device (a new id after a restart) or ends: mirror it, build nothing.
        followingEngine = true;
        Target.Set(value);
        followingEngine = false;
    });
    engineState = engine->StateChanged.connect([this](State state) { StateChanged(state); });
    // Target and Mode are reset before Finished goes out because a listener may begin again from
    // it: FirmwareUpdateQueue sets the same target anew for a retry, and a later reset would wipe
    // that out.
    engineFinished = engine->Finished.connect([this](State state) {
        plexo::PostToJob(self, [state](GenericFirmwareUpdater& updater) {
            updater.Target.Set(-1);
            updater.Mode.Set(Current);
            updater.Finished(state);
        });
    });

    Progress.Set(engine->Progress.Get());
    engine->Mode.Set(Mode.Get());
    // Comes last, so that anything the engine emits on receiving its target finds the connections
    // and the mode in place.
    engine->Target.Set(Target.Get());
}

void GenericFirmwareUpdater::PostFailedEnd()
{
    plexo::PostToJob(self, [](GenericFirmwareUpdater& updater) {
        // As after an engine's own end, an engine that could not begin stays built until the next target.
        updater.followingEngine = true;
        // Without the flag, OnTargetChanged would drop the engine and clear attemptEnded, and a
        // later Start would take the branch without an engine and report a second end.
        updater.Target.Set(-1);
        updater.followingEngine = false;
        updater.Mode.Set(Current);
        updater.Finished(Failed);
    });
}

void GenericFirmwareUpdater::Start()
{
    if (engine == nullptr)
    {
        PostFailedEnd();
        return;
    }
    // An attempt already reported as failed (no image) is over: starting its engine would end it twice.
    if (attemptEnded)
        return;
    // Copied again because Mode can change after Target built the engine, as in
    // FirmwareUpdateQueue::StartNext, which sets Target first.
    engine->Mode.Set(Mode.Get());
    engine->Start();
}

void GenericFirmwareUpdater::Load(int forTarget)
{
    if (engine == nullptr || engine->IsRunning())
        return;
    imageSignalled = false;
    engine->Load(forTarget);
    // No image and no running update means that nothing else would end this attempt. attemptEnded
    // is set before the end is posted, so a Start arriving in between is already ignored.
    if (!imageSignalled && !engine->IsRunning())
    {
        attemptEnded = true;
        PostFailedEnd();
    }
}

bool GenericFirmwareUpdater::IsRunning() const
{
    return engine != nullptr && engine->IsRunning();
}
