/*
 * Keeps the properties of a wireless receiver or transmitter in step with the device in both
 * directions. A new target decides the role, opens the device and reads it once; a timer then
 * polls the battery and settings word, while changes made to the properties go out through the
 * handlers connected in the constructor. The object's report-9 traffic runs through Set, Send and
 * Get, which share the report length and the exchange target. The flag `updating` separates values
 * read from values to send. The free functions at the end make single exchanges without an object.
 */
#include "devices/models/WirelessDevice.h"

#include "devices/hid/KnownProducts.h"
#include "devices/models/DeferredSets.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kReplyCapacity = WirelessDevice::kLongReport;
// One byte is the closing zero. The field fits the 25 value bytes of a short report, so Set and
// Get carry it whole.
constexpr std::uint8_t kStringField = 22;
constexpr std::uint8_t kNameCommand = 3;

/** Role of a product: 1 transmitter, 0 receiver, 2 neither. */
int RoleOfProduct(std::uint16_t product)
{
    switch (product)
    {
        case 30: case 41: case 45: case 68: case 86: case 95: case 99: return 1;
        case 31: case 42: case 46: case 70: case 88: case 97: return 0;
        default: return 2;
    }
}

} // namespace

WirelessDevice::WirelessDevice(HidDevices& hid) : CommsTargeteable(&hid), safePointer(this)
{
    targetConnection = target.Changed.connect([this](const int& t) { OnTargetChanged(t); });
    pollingConnection = polling.Changed.connect([this](const bool& on) { OnPollingChanged(on); });
    nameConnection = name.Changed.connect([this](const juce::String& text) { SetName(text); });
    settingsWordConnection = settingsWord.Changed.connect([this](const std::uint32_t& v) { SetSettingsWord(v); });
    updaterOptionConnection = updaterOption.Changed.connect([this](const bool& on) { SetUpdaterOption(on); });
}

WirelessDevice::~WirelessDevice()
{
    stopTimer();
    targetRef.reset();
}

void WirelessDevice::OnTargetChanged(int newTarget)
{
    // Attached on another thread: the message thread gets nothing of the object before it owns it.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        handedOver.store(false, std::memory_order_release);

    // The old target's polls end before it is closed.
    stopTimer();

    const auto info = hidDevices->GetDeviceInfo(newTarget);
    // An absent device, or one of another vendor, gets role 2 whatever its product number, and is
    // neither opened nor polled.
    role = info && info->vendorId == plexo::kMakerVendorId ? RoleOfProduct(info->productId) : 2;

    targetRef.reset();
    exchangeTarget.store(newTarget, std::memory_order_release);
    if (role == 2)
    {
        infoPolled = false;
        return;
    }

    targetRef = std::make_unique<HidTargetRef>(*hidDevices, newTarget);
    // The report length must be settled before PollInfo, as its gets take their size from it.
    if (const auto again = hidDevices->GetDeviceInfo(newTarget))
        SetShortReports(IsBelowMinimumFirmware(plexo::PackFirmwareVersion(again->firmwareVersion)));

    infoPolled = false;
    PollInfo();
    // Set even if the device did not answer, so switching polling on later does not read it all
    // again.
    infoPolled = true;
    StartOrStopPolling();
}

void WirelessDevice::HandOver()
{
    handedOver.store(true, std::memory_order_release);
    // The exchange leaves the list empty, so a second hand-over posts nothing twice.
    for (auto& post : std::exchange(heldDeliveries, {}))
        juce::MessageManager::callAsync(std::move(post));
}

void WirelessDevice::OnPollingChanged(bool on)
{
    if (on)
        HandOver();
    if (role == 2)
    {
        stopTimer();
        return;
    }
    if (!infoPolled)
    {
        PollInfo();
        infoPolled = true;
    }
    StartOrStopPolling();
}

void WirelessDevice::StartOrStopPolling()
{
    if (polling.Get())
        startTimer(kPollPeriodMs);
    else
        stopTimer();
}

void WirelessDevice::OnPollTimer() { Poll(false); }

bool WirelessDevice::Poll(bool refresh)
{
    std::uint8_t battery = 0;
    std::array<std::uint8_t, 4> word {};
    const bool gotBattery = Get(0, &battery, 1, 0);
    const bool gotWord = Get(1, word.data(), 4, 0);
    // Both values are applied or neither; a failed get leaves the properties as they were.
    if (!gotBattery || !gotWord)
        return false;

    const std::uint32_t value = plexo::ReadLE32(word.data());
    // The flag is raised inside the function because that may run later, on the message thread.
    // Without it settingsWord.Set would call SetSettingsWord and write the polled value back to
    // the device.
    Deliver(refresh, [this, battery, value] {
        plexo::ScopedFlag guard(updating);
        batteryLevel.Set(battery);
        settingsWord.Set(value);
    });
    return true;
}

void WirelessDevice::PollInfo()
{
    if (role == 2)
        return;

    // Covers the name and the updater option, whose handlers would otherwise send what was just
    // read. Poll's own guard puts back the previous value, true, so the cover holds after it
    // returns.
    plexo::ScopedFlag guard(updating);
    Poll(true);

    juce::String text;
    if (GetString(text, kNameCommand))
        name.Set(text);

    std::array<std::uint8_t, 16> reply {};
    bool answered = false;
    {
        HidTargetRef open(*hidDevices, ExchangeTarget());
        answered = SendWirelessCommand('B', ExchangeTarget(), kGetTimeoutMs, *hidDevices, reply.data(), *clock);
    }
    // No answer leaves the option as it was; a value other than 1 reads as off.
    if (answered)
        updaterOption.Set(reply[2] == 1);
}

void WirelessDevice::SetShortReports(bool shortReports)
{
    reportLength.store(shortReports ? kShortReport : kLongReport, std::memory_order_release);
}

// The base has no minimum, so reports are 36 bytes long unless a derived class overrides this.
bool WirelessDevice::IsBelowMinimumFirmware(std::uint32_t) { return false; }

void WirelessDevice::SetName(const juce::String& text)
{
    if (!updating)
        SetString(text, kNameCommand);
}

void WirelessDevice::SetSettingsWord(std::uint32_t value)
{
    if (updating)
        return;
    std::array<std::uint8_t, 4> bytes {};
    plexo::WriteLE32(bytes.data(), value);
    Send(1, bytes.data(), 4, 0);
}

void WirelessDevice::SetUpdaterOption(bool on)
{
    if (updating)
        return;
    std::array<std::uint8_t, 16> reply {};
    HidTargetRef open(*hidDevices, ExchangeTarget());
    SendWirelessCommandWithArg(on ? 'Y' : 'N', 1, ExchangeTarget(), kGetTimeoutMs, *hidDevices, reply.data(), *clock);
}

std::uint8_t WirelessDevice::SetRequest(std::uint8_t command, const void* data, std::uint8_t length,
                                        std::uint8_t selector, std::array<std::uint8_t, kLongReport>& request) const
{
    // The cap keeps a length stored in the public reportLength from exceeding the buffer.
    const std::uint8_t reportSize = std::min<std::uint8_t>(reportLength.load(std::memory_order_acquire), kLongReport);
    request.fill(0);
    request[0] = command;
    request[1] = selector;
    // Two header bytes leave 34 for the value in a long report and 25 in a short one; what exceeds
    // that is cut, not refused.
    const std::size_t n = std::min<std::size_t>(length, std::size_t(reportSize - 2));
    if (data != nullptr && n > 0)
        std::memcpy(request.data() + 2, data, n);
    return reportSize;
}

bool WirelessDevice::Set(std::uint8_t command, const void* data, std::uint8_t length, std::uint8_t selector)
{
    std::array<std::uint8_t, kLongReport> request {};
    const std::uint8_t reportSize = SetRequest(command, data, length, selector, request);
    std::array<std::uint8_t, kReplyCapacity> reply {};
    return plexo::ExchangeReport(*hidDevices, ExchangeTarget(), 9, request.data(), reportSize, reply.data(),
                                 reportSize, kSetTimeoutMs, *clock)
           && reply[1] == plexo::kAcknowledge;
}

void WirelessDevice::Send(std::uint8_t command, const void* data, std::uint8_t length, std::uint8_t selector)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* sets = plexo::DeferredSets::For(*hidDevices))
        {
            // The window does not wait for the answer nobody examines.
            std::array<std::uint8_t, kLongReport> request {};
            const std::uint8_t reportSize = SetRequest(command, data, length, selector, request);
            sets->Post(ExchangeTarget(), 9, request.data(), reportSize, reportSize, kSetTimeoutMs);
            return;
        }
    Set(command, data, length, selector);
}

bool WirelessDevice::Get(std::uint8_t command, void* destination, std::uint8_t length, std::uint8_t parameter)
{
    const std::uint8_t reportSize = std::min<std::uint8_t>(reportLength.load(std::memory_order_acquire), kLongReport);
    std::array<std::uint8_t, kReplyCapacity> request {};
    request[0] = command;
    request[1] = 1;
    request[2] = parameter;

    std::array<std::uint8_t, kReplyCapacity> reply {};
    if (!plexo::ExchangeReport(*hidDevices, ExchangeTarget(), 9, request.data(), reportSize, reply.data(),
                               reportSize, kGetTimeoutMs, *clock)
        || reply[1] != plexo::kAcknowledge)
        return false;

    // A request for 30 bytes on a 27-byte report copies 25 and still returns true; the rest of the
    // destination keeps its contents.
    const std::size_t n = std::min<std::size_t>(length, std::size_t(reportSize - 2));
    if (destination != nullptr)
        std::memcpy(destination, reply.data() + 2, n);
    return true;
}

bool WirelessDevice::SetAddressed(std::uint8_t command, std::uint8_t address, bool swap, std::uint8_t value)
{
    // With command 5, address 12 and value 1 the report starts 5, 12, 1, or 12, 5, 1 when swapped.
    return swap ? Set(address, &value, 1, command) : Set(command, &value, 1, address);
}

bool WirelessDevice::SetString(const juce::String& text, std::uint8_t command)
{
    const auto utf8 = text.toUTF8();
    const std::size_t bytes = text.getNumBytesAsUTF8();
    // The limit counts bytes, not characters: eleven two-byte letters make 22 and are refused.
    if (bytes > kStringField - 1)
        return false;
    std::array<std::uint8_t, kStringField> field {};
    std::memcpy(field.data(), utf8.getAddress(), bytes);
    return Set(command, field.data(), kStringField, 0);
}

bool WirelessDevice::GetString(juce::String& text, std::uint8_t command)
{
    std::array<std::uint8_t, kStringField> field {};
    if (!Get(command, field.data(), kStringField, 0))
        return false;
    // Ends the scan below even if the device filled the whole field.
    field[kStringField - 1] = 0;

    std::size_t end = 0;
    while (field[end] != 0)
    {
        // Only bytes before the first zero are tested. The empty text counts as a success, so
        // PollInfo replaces the name with it.
        if (field[end] >= 0x80)
        {
            text = juce::String();
            return true;
        }
        ++end;
    }
    text = juce::String::fromUTF8(reinterpret_cast<const char*>(field.data()), int(end));
    return true;
}

bool QueryBatteryLow(bool& low, HidDevices& hidDevices, int target, const plexo::Clock& clock)
{
    HidTargetRef open(hidDevices, target);
    std::array<std::uint8_t, WirelessDevice::kLongReport> request {};
    // Byte 0 stays 0, the battery command that Poll sends too. Without an object there is no
    // reportLength to consult, so the long form is used.
    request[1] = 1;
    std::array<std::uint8_t, WirelessDevice::kLongReport> reply {};
    if (!plexo::ExchangeReport(hidDevices, target, 9, request.data(), WirelessDevice::kLongReport, reply.data(),
                               WirelessDevice::kLongReport, WirelessDevice::kGetTimeoutMs, clock)
        || reply[1] != plexo::kAcknowledge)
        return false;
    low = reply[2] < 5;
    return true;
}

std::array<std::uint8_t, 8> MassStorageRequest(bool on) { return { 'Q', std::uint8_t(on ? 0 : 1), 0, 0, 0, 0, 0, 0 }; }

bool SendMassStorageRequest(int target, HidDevices* hidDevices, bool on)
{
    if (hidDevices == nullptr)
        return false;
    HidTargetRef open(*hidDevices, target);
    const auto request = MassStorageRequest(on);
    // With no reply buffer, the result tells only that the request was written, not that the
    // device acted on it.
    return plexo::ExchangeReport(*hidDevices, target, 1, request.data(), std::uint16_t(request.size()), nullptr, 0, 0);
}
