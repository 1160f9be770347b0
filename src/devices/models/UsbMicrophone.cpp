/*
 * Carries settings to and from the device and keeps a microphone object in step with its target.
 * The free functions pick the report id from the connected device, then exchange 27 bytes;
 * SendCommand and ReadCommand apply them to the current exchange target. A target change stores
 * that target, reopens the device and runs the model's Attach or Detach. Polls need both a period
 * from StartPolls and `polling` on, in either order.
 */
#include "devices/models/UsbMicrophone.h"

#include "devices/models/DeferredSets.h"

#include <algorithm>

namespace plexo {

std::uint8_t SettingsReportId(HidDevices& hidDevices, int target)
{
    // A target without device information matches no product below and so gets 0, which callers
    // take as "send nothing".
    const auto info = hidDevices.GetDeviceInfo(target);
    if (IsMakerProduct(info, {21, 26, 28, 51, 53, 58, 60, 62, 74, 76, 84}))
        return 8;
    if (IsMakerProduct(info, {35}))
        return 10;
    return 0;
}

bool SettingsExchange(HidDevices& hidDevices, int target, const std::array<std::uint8_t, kSettingsLength>& request,
                      std::array<std::uint8_t, kSettingsLength>& reply, std::uint32_t timeoutMs)
{
    const std::uint8_t reportId = SettingsReportId(hidDevices, target);
    if (reportId == 0)
        return false;
    return ExchangeReport(hidDevices, target, reportId, request.data(), kSettingsLength, reply.data(),
                          kSettingsLength, timeoutMs);
}

void SendSetting(HidDevices& hidDevices, int target, std::uint8_t command, std::uint8_t value, std::uint32_t timeoutMs)
{
    std::array<std::uint8_t, kSettingsLength> request {command, 0, value};
    // On the message thread the set is queued when a DeferredSets exists; otherwise the exchange
    // runs here and may block for up to `timeoutMs`.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* sets = DeferredSets::For(hidDevices))
        {
            // The window does not wait for the answer nobody examines.
            if (const std::uint8_t reportId = SettingsReportId(hidDevices, target); reportId != 0)
                sets->Post(target, reportId, request.data(), kSettingsLength, kSettingsLength, timeoutMs);
            // Also reached when the report id is 0, so a device without settings gets nothing on
            // this path either.
            return;
        }
    std::array<std::uint8_t, kSettingsLength> reply {};
    SettingsExchange(hidDevices, target, request, reply, timeoutMs);
}

bool ReadSetting(HidDevices& hidDevices, int target, std::uint8_t command, std::uint8_t& value)
{
    std::array<std::uint8_t, kSettingsLength> request {command, 1};
    std::array<std::uint8_t, kSettingsLength> reply {};
    // The reply is examined only after a successful exchange, and `value` keeps its old content on
    // failure.
    if (!SettingsExchange(hidDevices, target, request, reply) || reply[1] != kAcknowledge)
        return false;
    value = reply[2];
    return true;
}

bool IsMakerProduct(const std::optional<HidDeviceInfo>& info, std::initializer_list<std::uint16_t> products)
{
    return info && info->vendorId == kMakerVendorId
           && std::find(products.begin(), products.end(), info->productId) != products.end();
}

UsbMicrophone::UsbMicrophone(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic)
    : CommsTargeteable(&hid), weakSelf(this), periodicValue(periodic), brisaFx(std::make_unique<BrisaFx>(hid, 0))
{
    targetConnection = target.Changed.connect([this](const int& t) { OnTargetChanged(t); });
    // Covers an attach that came before `polling` was switched on: StartPolls noted the period and
    // the timer starts here. With a period of 0 nothing starts.
    pollingConnection = polling.Changed.connect([this](const bool& on) {
        if (on && pollPeriodMs > 0)
            startTimer(pollPeriodMs);
        else if (!on)
            stopTimer();
    });
    Property<CompressorParams>::Bind(compressor, brisaFx->compressor);
    Property<NoiseGateParams>::Bind(noiseGate, brisaFx->noiseGate);
    Property<SheenexParams>::Bind(sheenex, brisaFx->sheenex);
    Property<BassoloParams>::Bind(bassolo, brisaFx->bassolo);
    brisaFx->enable.Set(fxEnable == BrisaFx::On);
}

UsbMicrophone::~UsbMicrophone() { Shutdown(); }

// The timer stops before the target closes, because a poll callback may still be using it. Calling
// this again from the base destructor does no harm.
void UsbMicrophone::Shutdown()
{
    stopTimer();
    targetRef.reset();
}

void UsbMicrophone::StartPolls(int periodMs)
{
    pollPeriodMs = periodMs;
    if (polling.Get())
        startTimer(periodMs);
}

void UsbMicrophone::StopPolls()
{
    // Cleared so that switching `polling` on later does not restart the timer for a detached
    // model.
    pollPeriodMs = 0;
    stopTimer();
}

void UsbMicrophone::OnTargetChanged(int newTarget)
{
    // Stored before Attach runs, since SendCommand and ReadCommand take their target from here.
    exchangeTarget.store(newTarget, std::memory_order_release);
    // The old target is released before another is opened, and stays released when the new device
    // is not one of the model's.
    targetRef.reset();
    const auto info = hidDevices->GetDeviceInfo(newTarget);
    if (info && info->vendorId == kMakerVendorId && IsOwnProduct(info->productId))
    {
        targetRef = std::make_unique<HidTargetRef>(*hidDevices, newTarget);
        Attach(newTarget);
        return;
    }
    AttachProcessing(newTarget);
    Detach();
}

void UsbMicrophone::SendCommand(std::uint8_t command, std::uint8_t value, std::uint32_t timeoutMs)
{
    SendSetting(*hidDevices, ExchangeTarget(), command, value, timeoutMs);
}

bool UsbMicrophone::ReadCommand(std::uint8_t command, std::uint8_t& value)
{
    return ReadSetting(*hidDevices, ExchangeTarget(), command, value);
}

void UsbMicrophone::ApplyPolledSwitch(Property<bool>& property, std::uint8_t byte)
{
    // Testing and clearing in one atomic step drops exactly one reading per mark. After a user
    // switches on, a stale 0 is discarded here and the next reading of 1 is applied.
    if (setPending.exchange(false))
        return;
    // Raised while Changed handlers run, so they can tell a device reading from a user change.
    // Only a byte of 1 means on; 2 would read as off.
    FlagScope busy(pollBusy);
    property.Set(byte == 1);
}

void UsbMicrophone::SendSwitchWithLevel(std::uint8_t switchCommand, bool on, std::uint8_t levelCommand,
                                        std::uint8_t level, bool sendLevel)
{
    // The level goes first so the switch does not turn on with an old one. On with level 40 sends
    // [levelCommand, 0, 40], then [switchCommand, 0, 1]; off sends only [switchCommand, 0, 0].
    if (on && sendLevel)
        SendCommand(levelCommand, level);
    SendCommand(switchCommand, on ? 1 : 0);
}

} // namespace plexo
