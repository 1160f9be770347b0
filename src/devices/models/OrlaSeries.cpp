/*
 * Keeps the Orla properties and the microphone's settings in step in both directions. A property
 * change sends its command unless `updating` is set; the reads hold that flag while they fill the
 * properties, so a value just read is not written back. Attach restores defaults if asked, then
 * reads; later, timer ticks call the virtual Poll and repeat the periodic command when it is due.
 */
#include "devices/models/OrlaSeries.h"

using plexo::FlagScope;

OrlaSeries::OrlaSeries(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic)
    : UsbMicrophone(hid, fxEnable, periodic)
{
    hpfConnection = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        if (!updating)
            SendCommand(1, std::uint8_t(v.value));
    });
    unreportedConnection = unreportedSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            SendCommand(5, on ? 1 : 0);
    });
    levelSwitchConnection = levelSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            SendSwitchWithLevel(3, on, 4, level.Get());
    });
    levelConnection = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            SendCommand(4, v);
    });
    restoreConnection = RestoreDefaults.connect([this] { SendRestoreDefaults(true); });
}

// Derived destructors call Shutdown as well, so it runs again here after their members are gone
// and has to bear repeated calls.
OrlaSeries::~OrlaSeries() { Shutdown(); }

bool OrlaSeries::IsOwnProduct(std::uint16_t product) const { return product == 51 || product == 58 || product == 62; }

void OrlaSeries::Attach(int newTarget)
{
    if (periodicValue != -1)
    {
        StartPolls(kTimerPeriodMs);
        // Counts the command sent here as the latest one, so a tick 500 ms later does not repeat
        // it.
        lastPeriodicTime.store(GetClock().NowMs());
        SendCommand(6, std::uint8_t(periodicValue));
    }
    if (restoreOnAttach.Get())
        SendRestoreDefaults(false);
    {
        // The controller reads the processing as it takes the target: after the restore, once.
        FlagScope filling(updating);
        AttachProcessing(newTarget);
    }
    // The processing is read here only while brisaFx is disabled; otherwise the read made during
    // AttachProcessing stands.
    RefreshWith(!brisaFx->enable.Get());
    // Makes the request one-shot: a later attach restores nothing unless it is set again.
    restoreOnAttach.Set(false);
}

void OrlaSeries::Detach()
{
    if (periodicValue != -1)
        StopPolls();
    restoreOnAttach.Set(false);
}

void OrlaSeries::Refresh() { RefreshWith(true); }

void OrlaSeries::RefreshWith(bool readProcessing)
{
    FlagScope filling(updating);
    if (readProcessing)
        brisaFx->ReadFromDevice();
    // Poll and ReadSettings are virtual, so derived classes fill their own properties here while
    // `updating` is still held.
    Poll(true);
    ReadSettings();
}

void OrlaSeries::ReadSettings()
{
    FlagScope filling(updating);
    std::uint8_t filter = 0, onOff = 0, value = 0;
    // The first failed read ends the method before any property is set, so no mix of old and new
    // values appears.
    if (!ReadCommand(1, filter) || !ReadCommand(3, onOff) || !ReadCommand(4, value))
        return;
    hpf.Set({filter});
    levelSwitch.Set(onOff == 1);
    level.Set(value);
    // The device does not report this setting, so the property falls back to false without
    // sending.
    unreportedSwitch.Set(false);
}

bool OrlaSeries::Poll(bool) { return true; }

void OrlaSeries::OnPollTimer()
{
    Poll(false);
    const double now = GetClock().NowMs();
    // A tick at 990 ms is skipped and the next, at 1,490 ms, sends: the spacing is a minimum, not
    // a period.
    if (now - lastPeriodicTime.load() >= kPeriodicSpacingMs)
    {
        lastPeriodicTime.store(now);
        SendCommand(6, std::uint8_t(periodicValue));
    }
}

void OrlaSeries::SendRestoreDefaults(bool refresh)
{
    std::array<std::uint8_t, plexo::kSettingsLength> request {9};
    std::array<std::uint8_t, plexo::kSettingsLength> reply {};
    // Byte 1 of the reply carries the acknowledgement; without it the properties keep their
    // values.
    if (plexo::SettingsExchange(*hidDevices, ExchangeTarget(), request, reply) && reply[1] == plexo::kAcknowledge
        && refresh)
        Refresh();
}

// ---------------------------------------------------------------------------------------------------------

OrlaSeriesWithInputMute::OrlaSeriesWithInputMute(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic)
    : OrlaSeries(hid, fxEnable, periodic)
{
    inputMuteConnection = inputMute.Changed.connect([this](const bool& on) {
        if (updating || pollBusy)
            return;
        // Raised before the send, so the mark already stands while the command is under way.
        setPending.store(true);
        SendCommand(8, on ? 1 : 0);
    });
}

OrlaSeriesWithInputMute::~OrlaSeriesWithInputMute() { Shutdown(); }

bool OrlaSeriesWithInputMute::Poll(bool refresh)
{
    std::uint8_t value = 0;
    if (!ReadCommand(8, value))
        return false;
    Deliver(refresh, [this, value] { ApplyPolledSwitch(inputMute, value); });
    return true;
}

// ---------------------------------------------------------------------------------------------------------

OrlaTenor::OrlaTenor(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic) : OrlaSeries(hid, fxEnable, periodic)
{
    hfBoostConnection = hfBoost.Changed.connect([this](const bool& on) {
        if (!updating)
            SendCommand(2, on ? 1 : 0);
    });
}

OrlaTenor::~OrlaTenor() { Shutdown(); }

void OrlaTenor::ReadSettings()
{
    // A failed read in the base does not stop the hfBoost read; the base's own flag scope has
    // ended by then, hence another below.
    OrlaSeries::ReadSettings();
    FlagScope filling(updating);
    std::uint8_t value = 0;
    if (ReadCommand(2, value))
        hfBoost.Set(value == 1);
}
