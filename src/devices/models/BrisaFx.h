#pragma once
// Keeps one input channel of a microphone's on-board Brisa processing in step with the device.
//
// Switched on (`enable`) and pointed at a target that supports on-board processing, the controller opens
// the target, reads the four records from the device into its properties and from then on sends every
// change, field by field: one register write per changed field (register protocol), or the whole record
// in one block write (block protocol). Requests and replies are 28 bytes on report 4 (6 for product 35):
//
//     [channel * 4 + processor, operation, register / payload...]      processor 0 compressor, 1 gate,
//     operation 0 block write, 1 block read, 2 register write, 3 read   2 Sheenex, 3 Bassolo
//
// A reply echoes the block byte and carries "A" in byte 1 when accepted. Each sender remembers the value the
// device last acknowledged; a failed send keeps the old copy, so the next change resends every field that
// was not acknowledged.
//
// Threads: everything here runs on the message thread (the macro controller posts its changes there), so
// the sent copies need no lock of their own; each exchange holds HidDevices::exchangeLock.

#include "core/Clock.h"
#include "core/Property.h"
#include "devices/models/BrisaEncoding.h"
#include "devices/models/BrisaProcessingParams.h"
#include "devices/models/DeviceExchange.h"

#include <array>
#include <cstdint>
#include <memory>

class BrisaFx
{
public:
    /** Passed to the microphone classes: 1 switches the controller on, anything else leaves it off. */
    enum FxEnable : std::int32_t { Off = 0, On = 1 };

    static constexpr std::size_t kMessageLength = 28;
    static constexpr std::uint32_t kTimeoutMs = 500;

    BrisaFx(HidDevices& hidDevices, int channel);
    ~BrisaFx();

    BrisaFx(const BrisaFx&) = delete;
    BrisaFx& operator=(const BrisaFx&) = delete;

    Property<bool> enable {false};
    Property<int> target {-1};
    Property<CompressorParams> compressor;
    Property<NoiseGateParams> noiseGate;
    Property<SheenexParams> sheenex;
    Property<BassoloParams> bassolo;

    /** Reads the four records from the device and sets the properties (and the sent copies). Stops at the
        first failed or refused exchange, leaving that record and those after it as they were. */
    void ReadFromDevice();

    bool SendCompressor(const CompressorParams& value);
    bool SendNoiseGate(const NoiseGateParams& value);
    bool SendSheenex(const SheenexParams& value);
    bool SendBassolo(const BassoloParams& value);

    /** One 28-byte request and its reply (500 ms). False without sending when the target has no processing
        report. The caller tests reply byte 1. */
    bool Exchange(const std::uint8_t* request, std::uint8_t* reply);

    /** The clock that times the exchanges; set before binding. */
    void SetClock(const plexo::Clock& newClock) noexcept { clock = &newClock; }
    int Channel() const noexcept { return channel; }

private:
    template <typename T>
    struct SentCopy
    {
        T value {};
        bool valid = false;
    };

    void OnEnableChanged(bool on);
    void OnTargetChanged(int newTarget);
    void ConnectSenders();
    plexo::brisa::Capabilities Caps() const;
    std::uint8_t Block(int processor) const noexcept { return std::uint8_t(channel * 4 + processor); }

    bool WriteRegisters(int processor, const std::vector<plexo::brisa::RegisterWrite>& writes);
    bool WriteBlock(int processor, const std::vector<std::uint8_t>& payload);
    bool ReadRegister(int processor, int reg, std::array<std::uint8_t, kMessageLength>& reply);
    bool ReadBlock(int processor, std::array<std::uint8_t, kMessageLength>& reply);

    bool ReadCompressor(const plexo::brisa::Capabilities& caps);
    bool ReadNoiseGate(const plexo::brisa::Capabilities& caps);
    bool ReadSheenex(const plexo::brisa::Capabilities& caps);
    bool ReadBassolo(const plexo::brisa::Capabilities& caps);

    HidDevices* const hidDevices;
    std::unique_ptr<HidTargetRef> targetRef;
    const int channel;
    SentCopy<CompressorParams> sentCompressor;
    SentCopy<NoiseGateParams> sentNoiseGate;
    SentCopy<SheenexParams> sentSheenex;
    SentCopy<BassoloParams> sentBassolo;
    const plexo::Clock* clock = &plexo::Clock::System();
    sigslot::scoped_connection enableConnection, targetConnection, compressorConnection, noiseGateConnection,
        sheenexConnection, bassoloConnection;
};

/** Whether the target's device has on-board processing (product and firmware). */
bool SupportsBrisaFx(HidDevices& hidDevices, int target);
/** The processing generation of the target's device: 0 none, 1 or 2. */
int GetBrisaFxVersion(HidDevices& hidDevices, int target);
bool UsesBlockProtocol(HidDevices& hidDevices, int target);
bool UsesQ31Values(HidDevices& hidDevices, int target);
