#pragma once
// Four USB microphones on the settings protocol of UsbMicrophone: Cardova (53), TolvaUsb (74),
// ViskoLite2 (28) and ViskoStilo (26). Update-mode ids (54, 75, 29, 27) get an object but no exchange.
//
//   setting            Cardova  TolvaUsb  ViskoLite2  ViskoStilo
//   pad                   -        -         0           0
//   hpf                   1        1 (on/off) 1          1
//   hfBoost               2        -         2           2
//   levelSwitch/level    3/4      3/4       3/4         3/4
//   unreportedSwitch      5        5         5           5
//   extraSwitch           -        -         -           6
//   inputMute             -        8         -           -
//   periodic command      6        6         6           7
//
// Each attach reads the settings once (reads marked as a group all succeed or set nothing); then, while
// `polling` is on (UsbMicrophone), a timer repeats the periodic command and, for TolvaUsb and ViskoStilo,
// polls what the device changes itself.

#include "devices/models/DepthSparklePunch.h"
#include "devices/models/UsbMicrophone.h"

class Cardova final : public plexo::UsbMicrophone
{
public:
    Cardova(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue, bool levelCommands);
    ~Cardova() override;

    void OnPollTimer() override;

    Property<bool> hfBoost {false};
    Property<bool> unreportedSwitch {false};
    Property<HighPassFiltrable> hpf;
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};
    /** Sends command 10 with 0 (the device's own restore); nothing is read back. */
    sigslot::signal_st<> RestoreDefaults;
    const bool levelCommands;

    static constexpr int kTimerPeriodMs = 100;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 53; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    sigslot::scoped_connection connections[6];
};

class TolvaUsb final : public plexo::UsbMicrophone
{
public:
    TolvaUsb(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~TolvaUsb() override;

    void OnPollTimer() override;
    /** Reads the input mute and posts it to the message thread. */
    void Poll();

    Property<HighPassFiltrable> hpf;
    Property<bool> unreportedSwitch {false};
    Property<bool> inputMute {false};
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};
    DepthSparklePunch depthSparklePunch;

    static constexpr int kTimerPeriodMs = 500;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 74; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    sigslot::scoped_connection connections[5];
};

class ViskoLite2 final : public plexo::UsbMicrophone
{
public:
    ViskoLite2(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~ViskoLite2() override;

    void OnPollTimer() override;

    Property<bool> pad {false};
    Property<bool> hfBoost {false};
    Property<bool> unreportedSwitch {false};
    Property<HighPassFiltrable> hpf;
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};

    static constexpr int kTimerPeriodMs = 1000;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 28; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    sigslot::scoped_connection connections[6];
};

class ViskoStilo final : public plexo::UsbMicrophone
{
public:
    ViskoStilo(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~ViskoStilo() override;

    void OnPollTimer() override;
    /** Sends the periodic command 7 and reads pad, hpf, extraSwitch and hfBoost (applied now with
        `refresh`, else posted). False on the first failed read. */
    bool Poll(bool refresh);
    /** A set; every command but the periodic 7 marks a user change in flight. */
    void Send(std::uint8_t command, std::uint8_t value);

    Property<bool> pad {false};
    Property<bool> hfBoost {false};
    Property<bool> unreportedSwitch {false};
    Property<bool> extraSwitch {false};
    Property<HighPassFiltrable> hpf;
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};

    static constexpr int kTimerPeriodMs = 500;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 26; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    sigslot::scoped_connection connections[7];
};
