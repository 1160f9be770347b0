#pragma once
// The Depth, Sparkle and Punch macros of the microphones that have them (Farovin, Tolva USB).
//
// The three macro values and the two switches are mirrored to the device on the 27-byte settings report:
// macros as command 12 ([12, 0, index, value], read [12, 1, index] -> value in reply byte 3), advanced
// processing as command 11 and bypass as command 13. Outside advanced mode each macro change also drives
// the on-board processing records: Depth the Bassolo drive, Sparkle the Sheenex harmonics, Punch the
// compressor's second-generation threshold and gain and the noise gate.
//
// Threads: the slots run on the message thread and hand macro values to the "DepthSparklePunch" thread
// through three atomic pending bytes (255 = none). The thread turns them into record changes and posts
// those back to the message thread, where the records are set and the processing controller sends them;
// the thread itself does no I/O and sets no property. It shares with the object only the pending bytes and
// its wake-up, which it holds on to: going, the object tells it to end and waits for nothing, so a departing
// microphone never holds the message thread for the thread's end.

#include "core/Property.h"
#include "devices/models/BrisaProcessingParams.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class HidDevices;

/** What the panels see of the macros. */
class DepthSparklePunchInfo
{
public:
    virtual ~DepthSparklePunchInfo() = default;

    Property<std::uint8_t> depth {0};
    Property<std::uint8_t> sparkle {0};
    Property<std::uint8_t> punch {0};
    Property<bool> advancedProcessing {false};
    Property<bool> bypassProcessing {false};
};

class DepthSparklePunch : public DepthSparklePunchInfo
{
public:
    /** The device object's processing records that the macros write. */
    struct Records
    {
        Property<CompressorParams>& compressor;
        Property<NoiseGateParams>& noiseGate;
        Property<SheenexParams>& sheenex;
        Property<BassoloParams>& bassolo;
    };

    /** Changes computed on the macro thread, applied on the message thread. */
    struct Update
    {
        std::optional<float> drive;      // Bassolo drive, percent
        std::optional<float> harmonics;  // Sheenex harmonics, percent
        std::optional<float> punch;      // 0..1
    };

    static constexpr std::uint8_t kNone = 255;

    DepthSparklePunch(HidDevices& hidDevices, Property<int>& target, Records records, bool gateOff);
    ~DepthSparklePunch() override;

    Property<bool> enable {false};

    /** The record changes of the pending values; takes each with one atomic exchange. */
    Update TakePending() noexcept;
    /** Applies an update to the records (message thread). */
    void Apply(const Update& update);

private:
    void OnEnableChanged(bool on);
    void OnMacroChanged(int index, std::uint8_t value);
    void OnAdvancedProcessingChanged(bool on);
    void OnBypassProcessingChanged(bool on);

    void SendMacro(int index, std::uint8_t value);
    bool ReadMacro(int index, std::uint8_t& value);
    void SendCommand(std::uint8_t command, std::uint8_t value);
    bool ReadCommand(std::uint8_t command, std::uint8_t& value);
    /** What the object and its macro thread share; the thread keeps it for as long as it runs. */
    struct Shared
    {
        std::atomic<std::uint8_t> pendingDepth {kNone}, pendingSparkle {kNone}, pendingPunch {kNone};
        std::mutex lock;
        std::condition_variable woken;
        bool wakeUp = false;  // under lock
        bool exiting = false; // under lock

        std::atomic<std::uint8_t>& Pending(int index) noexcept;
        Update Take() noexcept;
        void Wake();
    };
    static void Run(const std::shared_ptr<Shared>& shared, std::weak_ptr<DepthSparklePunch*> owner);

    HidDevices* const hidDevices;
    Property<int>& target;
    Records processing;
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    const bool gateOff;
    /** Posted updates hold a weak reference to this and do nothing once it has gone. */
    std::shared_ptr<DepthSparklePunch*> self;
    sigslot::scoped_connection enableConnection, depthConnection, sparkleConnection, punchConnection,
        advancedConnection, bypassConnection;
};
