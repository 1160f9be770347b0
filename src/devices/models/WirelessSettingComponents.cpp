/*
 * Connects single settings to their device commands. Simple ones hand a property, command, address
 * and swap flag to ConnectSetter, while the others install their own handlers, which stay silent
 * during an update. Components with a Poll here complete their reads before delivering values, so
 * a failed exchange changes no property. The charge case is read-only and stops asking after a
 * number of good answers.
 */
#include "devices/models/WirelessSettingComponents.h"

#include <array>

WirelessBackLight::WirelessBackLight(WirelessDevice& d, bool& u) : WirelessComponentBase(d, u)
{
    ConnectSetter(backLight, 4, 0, false);
}

WirelessSafetyChannel::WirelessSafetyChannel(WirelessDevice& d, bool& u) : WirelessComponentBase(d, u)
{
    ConnectSetter(safetyChannel, 7, 0, false);
}

// Command and address are kept because the models read the brightness themselves through GetInto
// and need the same pair.
WirelessLEDsBrightness::WirelessLEDsBrightness(WirelessDevice& d, bool& u, std::uint8_t command, std::uint8_t address, bool swap)
    : WirelessComponentBase(d, u), ledsCommand(command), ledsAddress(address)
{
    ConnectSetter(ledsBrightness, command, address, swap);
}

WirelessLavGain::WirelessLavGain(WirelessDevice& d, bool& u, std::uint8_t command, std::uint8_t address, bool swap)
    : WirelessComponentBase(d, u), lavCommand(command), lavAddress(address)
{
    ConnectSetter(lavGain, command, address, swap);
}

WirelessQuizoLockMute::WirelessQuizoLockMute(WirelessDevice& d, bool& u, std::uint8_t command, std::uint8_t address, bool swap)
    : WirelessComponentBase(d, u)
{
    ConnectSetter(lockMute, command, address, swap);
}

WirelessTimeoutEnabled::WirelessTimeoutEnabled(WirelessDevice& d, bool& u, std::uint8_t command) : WirelessComponentBase(d, u)
{
    ConnectSetter(timeoutEnabled, command, 0, false);
}

WirelessHpf::WirelessHpf(WirelessDevice& d, bool& u, std::uint8_t command) : WirelessComponentBase(d, u)
{
    ConnectSetter(hpf, command, 0, false);
}

WirelessDropoutEnabled::WirelessDropoutEnabled(WirelessDevice& d, bool& u)
{
    // The handler captures the constructor's arguments because the base is default-constructed
    // here and is not given them. Both must outlive the connection.
    setter = dropoutEnabled.Changed.connect([&d, &u](const bool& v) {
        if (!u)
            d.SetByte(33, v ? 1 : 0);
    });
}

WirelessTrimwise::WirelessTrimwise(WirelessDevice& d, bool& u, std::uint8_t command)
    : WirelessComponentBase(d, u), trimwiseCommand(command)
{
    setter = trimwiseMode.Changed.connect([this](const WirelessDevice::TrimwiseMode& mode) {
        if (*ownerUpdating)
            return;
        MarkPending();
        device->SetByte(trimwiseCommand, std::uint8_t(mode));
        // Modes 2 to 32 carry a level of mode minus 2, so mode 12 stores level 10. Other modes
        // leave the level as it was. During a poll the handler has already returned, and the level
        // comes from the device's second byte.
        if (mode >= 2 && mode <= 32)
            trimwiseLevel.Set(std::uint8_t(mode - 2));
    });
}

bool WirelessTrimwise::Poll(bool refresh)
{
    std::array<std::uint8_t, 2> bytes {};
    if (!device->Get(trimwiseCommand, bytes.data(), 2, 0))
        return false;
    DeliverPolled(refresh, [this, bytes] {
        trimwiseMode.Set(WirelessDevice::TrimwiseMode(bytes[0]));
        trimwiseLevel.Set(bytes[1]);
    });
    return true;
}

WirelessPairing::WirelessPairing(WirelessDevice& d, bool& u) : WirelessComponentBase(d, u)
{
    setter = pairingState1.Changed.connect([this](const WirelessDevice::PairingState& s) { Send(24, s); });
    setter2 = pairingState2.Changed.connect([this](const WirelessDevice::PairingState& s) { Send(25, s); });
}

void WirelessPairing::Send(std::uint8_t command, WirelessDevice::PairingState state)
{
    if (*ownerUpdating)
        return;
    MarkPending();
    // State 2, which MirvexRx counts as paired, is not sent to the device, but the change is still
    // marked pending.
    if (state != 2)
        device->SetByte(command, std::uint8_t(state));
}

bool WirelessPairing::Poll(bool refresh)
{
    std::uint8_t first = 0, second = 0;
    // Both answers are needed before either state is delivered, so the pair comes from one poll.
    if (!device->GetByte(24, first) || !device->GetByte(25, second))
        return false;
    DeliverPolled(refresh, [this, first, second] {
        pairingState1.Set(WirelessDevice::PairingState(first));
        pairingState2.Set(WirelessDevice::PairingState(second));
    });
    return true;
}

WirelessChargeCase::WirelessChargeCase(WirelessDevice& d) : owner(d) {}

// Expects five bytes: a flag, then a 32-bit id with its low byte first. The bytes 1, 0x2A, 0, 0, 0
// give "0000002A". The id is empty when the flag is not 1 or the number is 0.
void WirelessChargeCase::Decode(const std::uint8_t* bytes, bool& nowInCase, juce::String& id)
{
    nowInCase = bytes[0] == 1;
    id = juce::String();
    if (nowInCase)
    {
        const std::uint32_t value = plexo::ReadLE32(bytes + 1);
        // Widening to 64 bits keeps an id with its top bit set positive, so it still prints as
        // eight digits.
        if (value != 0)
            id = juce::String::toHexString(std::int64_t(value)).toUpperCase().paddedLeft('0', 8);
    }
}

bool WirelessChargeCase::Query(bool& nowInCase, juce::String& id)
{
    std::array<std::uint8_t, 5> bytes {};
    // On failure both outputs keep what the caller put in them.
    if (!owner.Get(32, bytes.data(), 5, 0))
        return false;
    Decode(bytes.data(), nowInCase, id);
    return true;
}

bool WirelessChargeCase::Poll(bool refresh)
{
    // After ten successful polls this reports success without an exchange. Failed queries return
    // before the count is raised, so they do not use up the ten.
    if (pollCount.load() > 9)
        return true;
    bool nowInCase = false;
    juce::String id;
    if (!Query(nowInCase, id))
        return false;
    owner.Deliver(refresh, [this, nowInCase, id] {
        inCase.Set(nowInCase);
        caseId.Set(id);
    });
    ++pollCount;
    return true;
}
