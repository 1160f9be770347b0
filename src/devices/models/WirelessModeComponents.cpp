/*
 * Translates between properties and device commands for settings that need several bytes or
 * switches. A property change runs a handler that sends the new value, and a poll reads the device
 * and stores the result in the same property. Handlers send nothing while the owner's updating
 * flag is set, so a polled value is not echoed back. The exception is a button mode re-read after
 * a recording mode change, which is sent even then. Setting a button mode can in turn change the
 * recording mode, so those two classes call into each other through their Changed signals.
 */
#include "devices/models/WirelessModeComponents.h"

#include <array>

WirelessGainMode::WirelessGainMode(WirelessDevice& d, bool& u) : WirelessComponentBase(d, u)
{
    setter = outputGainMode.Changed.connect([this](const WirelessDevice::OutputGainMode& m) { OnModeChanged(m); });
    coarseSetter = coarseGain.Changed.connect([this](const WirelessDevice::CoarseGain& g) { SendGain(0, g); });
    fineSetter = fineGain.Changed.connect([this](const WirelessDevice::OutputFineGain& g) { SendGain(1, g); });
    mode3Setter = gainMode3.Changed.connect([this](const std::int32_t& g) { SendGain(3, g); });
    mode4Setter = gainMode4.Changed.connect([this](const std::int32_t& g) { SendGain(4, g); });
}

// Sends nothing itself: it makes the new mode's gain raise Changed, and that gain's handler calls
// SendGain. The gain must be announced even when its value stays the same, or the new mode would
// not reach the device.
void WirelessGainMode::OnModeChanged(WirelessDevice::OutputGainMode mode)
{
    switch (mode)
    {
        case 0:
            if (convertOnModeChange)
            {
                const std::int32_t fine = fineGain.Get();
                // Fine 3 to 6 becomes coarse 1, 7 to 10 becomes 2 and the rest 0, so fine 8 gives
                // 2.
                coarseGain.ForceSet(WirelessDevice::CoarseGain(fine >= 3 && fine <= 6 ? 1 : fine >= 7 && fine <= 10 ? 2 : 0));
            }
            else
                coarseGain.Notify();
            break;
        case 1:
            if (convertOnModeChange)
            {
                const std::int32_t coarse = coarseGain.Get();
                // Coarse 0, 1 and 2 become fine 2, 6 and 10. Each lies in the band that converts
                // back to the same coarse value, so going to fine and back loses nothing.
                fineGain.ForceSet(WirelessDevice::OutputFineGain(coarse >= 0 && coarse < 3 ? coarse * 4 + 2 : 0));
            }
            else
                fineGain.Notify();
            break;
        case 3: gainMode3.Notify(); break;
        case 4: gainMode4.Notify(); break;
        default: break;
    }
}

void WirelessGainMode::SendGain(std::int32_t mode, std::int32_t gain)
{
    // A gain of a mode that is not selected is just stored. This relies on outputGainMode already
    // holding the new mode when its Changed handler runs.
    if (outputGainMode.Get() != mode || *ownerUpdating)
        return;
    MarkPending();
    const std::array<std::uint8_t, 2> bytes {std::uint8_t(mode), std::uint8_t(gain)};
    device->Set(5, bytes.data(), 2, 0);
}

bool WirelessGainMode::Poll(bool)
{
    std::array<std::uint8_t, 2> bytes {};
    if (!device->Get(5, bytes.data(), 2, 0))
        return false;
    // The bytes are captured by copy because the lambda may run after Poll has returned. The mode
    // is set first: its handler may convert a gain, and the polled gain stored next replaces that
    // result.
    DeliverPolled(false, [this, bytes] {
        outputGainMode.Set(WirelessDevice::OutputGainMode(bytes[0]));
        switch (outputGainMode.Get())
        {
            case 3:
            case 4:
                gainMode3.Set(bytes[1]);
                gainMode4.Set(bytes[1]);
                break;
            case 1: fineGain.Set(WirelessDevice::OutputFineGain(bytes[1])); break;
            case 0: coarseGain.Set(WirelessDevice::CoarseGain(bytes[1])); break;
            default: break;
        }
    });
    return true;
}

WirelessRecMode::WirelessRecMode(WirelessDevice& d, bool& u, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                 std::uint8_t addr, bool sw)
    : WirelessComponentBase(d, u), commandA(a), commandB(b), commandC(c), address(addr), swap(sw)
{
    setter = recordingMode.Changed.connect([this](const WirelessTxDevice::RecordingModeType& t) { SetMode(t); });
}

// Switches B, A, C per mode: 0 is 0, 0, 0; 1 is 1, 1, 0; 2 is 0, 1, 0; 3 is 0, 0, 1. The sequence
// stops at the first failed send.
void WirelessRecMode::SetMode(WirelessTxDevice::RecordingModeType t)
{
    if (*ownerUpdating)
        return;
    MarkPending();
    if (!device->SetAddressed(commandB, address, swap, t == 1 ? 1 : 0))
        return;
    if (twoStep)
    {
        MarkPending();
        if (!device->SetAddressed(commandA, address, swap, t == 1 || t == 2 ? 1 : 0))
            return;
    }
    MarkPending();
    device->SetAddressed(commandC, address, swap, t == 3 ? 1 : 0);
}

void WirelessRecMode::Poll()
{
    // Keeps the Set below from sending the mode back through SetMode.
    plexo::ScopedFlag guard(*ownerUpdating);
    std::uint8_t a = 0, b = 0, c = 0;
    if (!device->GetByte(commandB, b, address))
        return;
    bool ok = device->GetByte(commandA, a, address);
    if (hasThirdCommand && ok)
        ok = device->GetByte(commandC, c, address);
    if (!ok)
        return;
    const bool cOn = hasThirdCommand && c != 0;
    // C is tested before B, and B before A. Mode 1 switches on both A and B, so testing A first
    // would read it as mode 2.
    recordingMode.Set(WirelessTxDevice::RecordingModeType(cOn ? 3 : b != 0 ? 1 : a != 0 ? 2 : 0));
}

WirelessButtonMode::WirelessButtonMode(WirelessDevice& d, bool& u, std::int32_t st, WirelessRecMode* rm,
                                       std::uint8_t first, std::uint8_t second, std::uint8_t addr, bool sw)
    : WirelessComponentBase(d, u), style(st), recMode(rm), firstCommand(first), secondCommand(second), address(addr), swap(sw)
{
    setter = buttonMode.Changed.connect([this](const WirelessDevice::ButtonModeType& t) { SetMode(t); });
    if (recMode != nullptr)
        recModeConnection = recMode->recordingMode.Changed.connect(
            [this](const WirelessTxDevice::RecordingModeType&) { OnRecModeChanged(); });
}

void WirelessButtonMode::SetMode(WirelessDevice::ButtonModeType t)
{
    // OnRecModeChanged polls with the updating flag set, and fromRecMode lets the resulting button
    // mode through.
    if (*ownerUpdating && !fromRecMode)
        return;

    std::int32_t r = recMode != nullptr ? std::int32_t(recMode->recordingMode.Get()) : 0;
    std::uint8_t first = 0, second = 1;
    switch (t)
    {
        case 0:
            // Recording mode 3 must be left here, since with recModeLink a style 1 Poll would go
            // on reporting button mode 3.
            if (r == 3) r = 0;
            break;
        case 1:
            first = 1;
            if (r == 3) r = 0;
            break;
        case 2:
            if (style == 1)
            {
                second = 0;
                if (r == 3) r = 0;
            }
            break;
        case 3:
            if (style == 1 && recModeLink)
                r = 3;
            break;
        default: break;
    }

    MarkPending();
    device->SetAddressed(firstCommand, address, swap, first);
    if (hasSecondCommand)
    {
        MarkPending();
        device->SetAddressed(secondCommand, address, swap, second);
    }
    // Comes after the switches because a changed recording mode runs OnRecModeChanged, which reads
    // them back. Going from button mode 3 to 1, an earlier Set would still read the first switch
    // as 0 and store mode 0.
    if (recMode != nullptr)
        recMode->recordingMode.Set(WirelessTxDevice::RecordingModeType(r));
}

void WirelessButtonMode::OnRecModeChanged()
{
    plexo::ScopedFlag guard(fromRecMode);
    Poll();
}

void WirelessButtonMode::Poll()
{
    plexo::ScopedFlag guard(*ownerUpdating);
    std::uint8_t first = 0, second = 1;
    if (!device->GetByte(firstCommand, first, address))
        return;
    // Other styles skip this read and ignore the second switch.
    if (style == 1 && !device->GetByte(secondCommand, second, address))
        return;

    std::int32_t value = 0;
    if (style == 1)
    {
        const bool linkedThree = recMode != nullptr && recMode->recordingMode.Get() == 3 && recModeLink;
        // Linked mode 3 is tested first because its switches, 0 and 1, equal those of mode 0.
        // Without the link, first 0 and second 0 give mode 2.
        value = linkedThree ? 3 : first == 1 ? 1 : second == 0 ? 2 : 0;
    }
    else
        value = first == 1 ? 1 : 0;
    buttonMode.Set(WirelessDevice::ButtonModeType(value));
}
