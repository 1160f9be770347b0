#pragma once
// The Orla series of USB microphones: OrlaBasso (51), OrlaTenor (58) and OrlaAlto (62), with their
// update-mode ids 52, 59 and 63 left alone.
//
// Settings commands (UsbMicrophone's protocol): 1 hpf, 2 hfBoost (Tenor), 3 levelSwitch, 4 level,
// 5 unreportedSwitch (never read), 6 the periodic command, 8 inputMute (Basso, Alto), 9 restore defaults.
//
// An attach sends the periodic command (unless periodicValue is -1), restores the defaults when
// `restoreOnAttach` is set, reads the on-board processing and the settings, and then, while `polling` is on
// (UsbMicrophone), polls every 500 ms: the input mute, and the periodic command at least 1,000 ms apart.

#include "devices/models/UsbMicrophone.h"

class OrlaSeries : public plexo::UsbMicrophone
{
public:
    OrlaSeries(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~OrlaSeries() override;

    /** Reads the device's settings (and its on-board processing) into the properties. */
    virtual void Refresh();
    /** Reads the polled settings; `refresh` applies them now, else posts them. The series reads none. */
    virtual bool Poll(bool refresh);
    void OnPollTimer() override;

    /** Sends command 9; on an "A" answer and with `refresh`, reads the settings again. */
    void SendRestoreDefaults(bool refresh);

    Property<bool> unreportedSwitch {false};
    Property<HighPassFiltrable> hpf;
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};
    sigslot::signal_st<> RestoreDefaults;
    Property<bool> restoreOnAttach {false};

    static constexpr int kTimerPeriodMs = 500;
    static constexpr double kPeriodicSpacingMs = 1000.0;

protected:
    bool IsOwnProduct(std::uint16_t product) const override;
    void Attach(int newTarget) override;
    void Detach() override;
    /** The settings reads of Refresh, without the processing. */
    virtual void ReadSettings();

private:
    void RefreshWith(bool readProcessing);

    sigslot::scoped_connection hpfConnection, unreportedConnection, levelSwitchConnection, levelConnection,
        restoreConnection;
};

class OrlaSeriesWithInputMute : public OrlaSeries
{
public:
    OrlaSeriesWithInputMute(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~OrlaSeriesWithInputMute() override;

    bool Poll(bool refresh) override;

    Property<bool> inputMute {false};

private:
    sigslot::scoped_connection inputMuteConnection;
};

class OrlaAlto final : public OrlaSeriesWithInputMute
{
public:
    using OrlaSeriesWithInputMute::OrlaSeriesWithInputMute;
    ~OrlaAlto() override { Shutdown(); }
};

class OrlaBasso final : public OrlaSeriesWithInputMute
{
public:
    using OrlaSeriesWithInputMute::OrlaSeriesWithInputMute;
    ~OrlaBasso() override { Shutdown(); }
};

class OrlaTenor final : public OrlaSeries
{
public:
    OrlaTenor(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~OrlaTenor() override;

    Property<bool> hfBoost {false};

protected:
    void ReadSettings() override;

private:
    sigslot::scoped_connection hfBoostConnection;
};
