/*
 * Carries an update between two threads: the message thread loads the image and calls Begin, the
 * slices of the derived engine advance the step, and End posts Finish back to the message thread.
 * The step decides who may act: at 0 and 1 an image may still be loaded, from 2 on the update is
 * running and loading is refused.
 */
#include "updates/engines/SlicedFirmwareUpdater.h"

#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"

SlicedFirmwareUpdater::SlicedFirmwareUpdater(HidDevices& hid_, juce::TimeSliceThread& thread_,
                                             FirmwareDataOTA& firmwareData_, const plexo::Clock& clock_)
    : FirmwareUpdater(firmwareData_), hid(hid_), thread(thread_), clock(clock_), stallStamp(plexo::ClockMs(clock_))
{
}

SlicedFirmwareUpdater::~SlicedFirmwareUpdater()
{
    // The signals go first so that no handler enters a half-destroyed engine, then the slices
    // stop, and only then is the handle they use released. Clearing the master reference turns
    // posts still under way into no-ops.
    downloadStarted.disconnect();
    imageReady.disconnect();
    targetChanged.disconnect();
    pausedChanged.disconnect();
    thread.removeTimeSliceClient(this);
    keptHandle.reset();
    masterReference.clear();
}

void SlicedFirmwareUpdater::ConnectCommon()
{
    targetChanged = Target.Changed.connect([this](int value) { OnTargetChanged(value); });
    downloadStarted = firmwareData.DownloadStarted.connect([this] {
        // A download for another device must not pull a running update off its course.
        int idle = 0;
        // Succeeds only from step 0, so a running update keeps its step and reports no change.
        if (step.compare_exchange_strong(idle, 1))
            StateChanged(StateOfStep(1));
    });
    imageReady = firmwareData.ImageReady.connect([this] { StateChanged(StateOfStep(step)); });
    OnTargetChanged(Target.Get());
}

void SlicedFirmwareUpdater::FollowPaused()
{
    pausedChanged = Paused.Changed.connect([this](bool value) {
        // The stamp is renewed before the flag is cleared; otherwise a slice could see the engine
        // resumed with a stamp that ran out during the pause.
        if (!value)
            RestartStallTimer();
        paused = value;
    });
}

bool SlicedFirmwareUpdater::IsRunning() const
{
    return step.load() >= 2;
}

void SlicedFirmwareUpdater::OnTargetChanged(int newTarget)
{
    SetIdentity({});
    target = newTarget;
    const auto info = hid.GetDeviceInfo(newTarget);
    if (!info)
        return;
    // In any other step the loaded state and the prepared package stay, and only the target and
    // its identity follow the change.
    if (step == 0)
    {
        loaded = false;
        firmwareData.PrepareForDevice(info, Mode.Get() != Current);
    }
    SetIdentity(info->serialNumber);
    OnTargetFollowed();
}

void SlicedFirmwareUpdater::Begin(int firstStep)
{
    RestartStallTimer();
    Progress.Set(0.0);
    step = firstStep;
    // From here a slice may run at once on the other thread, so the stamp and the step have to be
    // set beforehand.
    thread.addTimeSliceClient(this);
    StateChanged(Updating);
}

void SlicedFirmwareUpdater::End()
{
    thread.removeTimeSliceClient(this);
    RestartStallTimer();
    keptHandle.reset();
    // Read before the step returns to 0, for which StateInOrder gives None.
    const State state = StateOfStep(step);
    step = 0;
    plexo::PostToJob(self, [state](SlicedFirmwareUpdater& engine) { engine.Finish(state); });
}

void SlicedFirmwareUpdater::Finish(State state)
{
    loaded = false;
    Target.Set(-1);
    Mode.Set(Current);
    Progress.Set(1.0);
    SetIdentity({});
    // Emitted last, so a listener finds the engine already reset.
    Finished(state);
}

void SlicedFirmwareUpdater::PostProgress(double value)
{
    plexo::PostToJob(self, [value](SlicedFirmwareUpdater& engine) { engine.Progress.Set(value); });
}

void SlicedFirmwareUpdater::PostTargetNotify()
{
    plexo::PostToJob(self, [](SlicedFirmwareUpdater& engine) { engine.Target.Notify(); });
}

void SlicedFirmwareUpdater::PostTargetQuietly(int newTarget)
{
    plexo::PostToJob(self, [newTarget](SlicedFirmwareUpdater& engine) {
        // With both signals blocked OnTargetChanged does not run either, so the atomic target and
        // the identity keep their values.
        engine.Target.Changing.block();
        engine.Target.Changed.block();
        engine.Target.Set(newTarget);
        engine.Target.Changed.unblock();
        engine.Target.Changing.unblock();
    });
}

juce::String SlicedFirmwareUpdater::Identity() const
{
    std::lock_guard<std::mutex> guard(identityLock);
    return identity;
}

void SlicedFirmwareUpdater::SetIdentity(const juce::String& text)
{
    std::lock_guard<std::mutex> guard(identityLock);
    identity = text;
}

std::optional<HidDeviceInfo> SlicedFirmwareUpdater::ListedSameDevice() const
{
    auto info = hid.GetDeviceInfo(target);
    // Another device may now be listed under the same id, so the serial number must match as well.
    if (!info || info->serialNumber != Identity())
        return std::nullopt;
    return info;
}

void SlicedFirmwareUpdater::ReopenTarget()
{
    // Assigning alone would open the new handle before the old one is released.
    keptHandle.reset();
    keptHandle = std::make_unique<HidDeviceHandle>(hid, target);
}

void SlicedFirmwareUpdater::Load(int forTarget)
{
    if (IsRunning())
        return;
    const auto info = hid.GetDeviceInfo(forTarget);
    if (!info)
        return;
    LoadImage(forTarget, Mode.Get() != Current ? plexo::GetEmbeddedImage(info->productId, true) : firmwareData.GetImage(info));
}

void SlicedFirmwareUpdater::LoadImage(int forTarget, std::unique_ptr<juce::InputStream> obtained)
{
    if (IsRunning())
        return;
    const auto info = hid.GetDeviceInfo(forTarget);
    if (!info)
        return;
    // Set even when no image was obtained, and before ImageReady, so that a listener can call
    // Start straight away.
    loaded = true;
    if (KeepImage(*info, std::move(obtained)))
        ImageReady();
}
