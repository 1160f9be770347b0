#pragma once
// The firmware updater every part of the program follows: a target device, the image to take, a pause flag,
// the state signals and the progress. Engines speak one product family's update protocol; the generic
// updater picks the engine for each target and forwards its state.

#include "core/Property.h"
#include "core/Signals.h"

class FirmwareDataOTA;

class FirmwareUpdater
{
public:
    enum State { None = 0, Downloading = 1, Updating = 2, Failed = 4, Done = 5 };
    enum FlashMode { Current = 0, Previous = 1 };

    explicit FirmwareUpdater(FirmwareDataOTA& firmwareData) : firmwareData(firmwareData) {}
    virtual ~FirmwareUpdater() = default;

    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    /** HID target of the device to update; -1 for none. Message thread, like Mode and Paused. */
    Property<int> Target { -1 };
    Property<FlashMode> Mode { Current };
    Property<bool> Paused { false };
    sigslot::signal_st<State> StateChanged;
    /** An update has ended (Failed or Done); Progress, Target and Mode are already reset. */
    sigslot::signal_st<State> Finished;
    sigslot::signal_st<State> DownloadState;
    /** 0 at the start of an update, 1 at its end. */
    Property<double> Progress { 0.0 };
    /** Load has obtained an image for the target. */
    sigslot::signal_st<> ImageReady;

    /** Begins the update of Target. Ignored while an update runs or while the image is still awaited. */
    virtual void Start() = 0;
    /** Obtains the target's image according to Mode; emits ImageReady when one was obtained. Does nothing
        while an update runs. */
    virtual void Load(int target) = 0;
    /** Whether an update is on its way (started and not yet ended). */
    virtual bool IsRunning() const { return false; }

protected:
    FirmwareDataOTA& firmwareData;
};
