#pragma once
// The one firmware updater the program holds. Setting its Target builds the engine that fits the device's
// product, wires the engine's signals to its own and hands on the target and the flash mode. It owns the
// "Firmware Updater" thread every engine runs on.
//
// An update starts once, when the engine has its image (the package fetcher's ImageReady or
// DownloadFinished lead to Load, the engine's ImageReady to Start); a Start that comes earlier is ignored
// by the engine. Every way an update can end without running (no engine, no image) reports the usual end
// on the message thread: Target -1, Mode Current, Finished(Failed), once: a Start after an imageless end
// runs nothing until the next Target.

#include "core/Clock.h"
#include "devices/hid/HidDevices.h"
#include "updates/engines/FirmwareUpdater.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class GenericFirmwareUpdater final : public FirmwareUpdater
{
public:
    GenericFirmwareUpdater(FirmwareDataOTA& firmwareData, HidDevices& hid,
                           const plexo::Clock& clock = plexo::Clock::System());
    ~GenericFirmwareUpdater() override;

    void Start() override;
    void Load(int target) override;
    bool IsRunning() const override;

    /** The engine for a device, or null when no engine serves it. `sleep` stands in for the pauses of the
        wireless engines (a real sleep when empty). */
    static std::unique_ptr<FirmwareUpdater> MakeEngine(const HidDeviceInfo& info, HidDevices& hid,
                                                       juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                                                       const plexo::Clock& clock,
                                                       const std::function<void(int)>& sleep = {});

    /** Whether an engine serves the maker's product (MakeEngine builds one for it). */
    static bool HasEngine(std::uint16_t productId);

    FirmwareUpdater* Engine() const noexcept { return engine.get(); }
    juce::TimeSliceThread& Thread() noexcept { return *thread; }

private:
    void OnTargetChanged(int newTarget);
    void DropEngine();
    void PostFailedEnd();

    HidDevices& hid;
    const plexo::Clock& clock;
    std::unique_ptr<juce::TimeSliceThread> thread;
    std::unique_ptr<FirmwareUpdater> engine;
    sigslot::scoped_connection fetcherStarted, fetcherFinished, fetcherReady;
    sigslot::scoped_connection engineDownload, engineProgress, engineTarget, engineState, engineFinished;
    bool imageSignalled = false;
    bool attemptEnded = false;    // the engine's attempt was reported failed (no image); Start runs nothing
    bool followingEngine = false; // Target is being set to the engine's own

    JUCE_DECLARE_WEAK_REFERENCEABLE(GenericFirmwareUpdater)
    juce::WeakReference<GenericFirmwareUpdater> self { this };
};
