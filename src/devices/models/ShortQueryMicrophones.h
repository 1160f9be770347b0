#pragma once
// Two USB microphones partly driven through short reports on report id 2.
//
// Cardino (21, update-mode id 22): 9-byte letters, 250 ms, sent only to product 21 —
//     "D" query [D, 0] -> [D, "A", switch];  "D" set [D, 1, v, v];  "M" set [M, level];  "L" set [L, v]
// and inputMute as settings command 8. Every attach sets `level` to 91 without sending it.
//
// Farovin (76 and 84, update-mode id 77): the 27-byte "N" query [N, 1] every 100 ms gives `statusFlag`
// (false when it fails); hpf is settings command 1. It owns the Depth/Sparkle/Punch macros.
//
// Both poll only while `polling` is on (UsbMicrophone): the device session switches it on once the
// message thread owns the object.

#include "devices/models/DepthSparklePunch.h"
#include "devices/models/UsbMicrophone.h"

class Cardino final : public plexo::UsbMicrophone
{
public:
    Cardino(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~Cardino() override;

    void OnPollTimer() override;
    /** The "D" query: true on an "A" answer, with the switch (reply byte 2 != 0). */
    bool QueryLevelSwitch(bool& on);

    Property<bool> unreportedSwitch {false};
    Property<bool> inputMute {false};
    Property<HighPassFiltrable> hpf; // never sent; joined to the session record, which takes its value on attach
    Property<bool> levelSwitch {false};
    Property<std::uint8_t> level {0};

    static constexpr int kTimerPeriodMs = 500;
    static constexpr std::uint8_t kAttachLevel = 91;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 21; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    bool ShortExchange(std::array<std::uint8_t, 9> request, std::array<std::uint8_t, 9>& reply);
    void ShortSet(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2 = 0, std::uint8_t b3 = 0);

    sigslot::scoped_connection connections[4];
};

class Farovin final : public plexo::UsbMicrophone
{
public:
    Farovin(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable);
    ~Farovin() override;

    /** The 100 ms poll: the "N" query, posted to `statusFlag`. */
    void OnPollTimer() override;

    Property<HighPassFiltrable> hpf;
    Property<bool> statusFlag {false};
    DepthSparklePunch depthSparklePunch;

    static constexpr int kTimerPeriodMs = 100;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 76 || product == 84; }
    void Attach(int newTarget) override;
    void Detach() override;

private:
    sigslot::scoped_connection hpfConnection;
};
