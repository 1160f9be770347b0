#pragma once
// Simulated TALO USB microphones that take firmware, from the device side. Their settings are those of
// SimulatedUsbMicrophone.
//
//  * SimulatedUpdatableMicrophone, the default update protocol: 9-byte letters on report 2, answered on
//    report 2 with [letter, "A", ...]: "I" -> [I, A, minor << 4 | patch, major, block length (u16 LE)];
//    "W" size (u16 LE); "U" (answer set by SetUpdateAnswer; "A" restarts the device in update mode to take
//    a new updater image, after whose restart it shows update-mode version 1.0.3); "E" index (u16 LE);
//    "R" restarts the device (no answer unless SetRestartAnswer gives one). Blocks come on report 3 and are
//    answered [P, A]; in update mode a block must follow an "E" with the next index, else it is answered
//    [P, "N"].
//  * SimulatedOtaMicrophone (product 35): 12-byte "W" on report 2 (u32 LE length) -> [W, A]; 1026-byte
//    blocks on report 4 (u16 LE data length, data) -> [C, 0 x 5, running count u32 LE]; once the whole length
//    has come, a second [W, A]; "R" restarts it.
//
// Both keep a wire log of their own (Wire: report id, then payload) that lasts across restarts.
//
// A restart is a re-plug with the same serial: into the update-mode product id and back, with the version
// set for each side. It cannot happen inside the write (that runs under the transport's lock), so the
// device only asks for it; the test carries it out with ApplyRestart between time slices.

#include "sim/HidTestRig.h"
#include "sim/SimulatedUsbMicrophone.h"

#include <atomic>

namespace plexo::sim {

/** The output reports a simulated device received, across re-plugs: report id, then payload. */
class WireLog
{
public:
    void Add(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length);
    std::vector<Bytes> Reports() const;

private:
    mutable std::mutex mutex;
    std::vector<Bytes> reports;
};

class SimulatedUpdatableMicrophone : public SimulatedUsbMicrophone
{
public:
    SimulatedUpdatableMicrophone(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber,
                                 int updateModeProductId, std::uint16_t blockLength = 64);

    /** Shows the update-mode product id from the next plug, with `versionNumber`. */
    void EnterUpdateMode(std::uint16_t versionNumber);
    bool InUpdateMode() const;
    /** Byte 1 of the "U" answer ("A" or "N"). */
    void SetUpdateAnswer(std::uint8_t answer);
    /** The version the device shows after an update (from the restart out of update mode). */
    void SetVersionAfterUpdate(std::uint16_t versionNumber);
    /** Byte 1 of an answer to "R" on report 2; 0 (the default) sends none. */
    void SetRestartAnswer(std::uint8_t answer);
    /** Never comes back after its next restart. */
    void SetStaysAway(bool away);

    /** Blocks received, joined. */
    Bytes ReceivedImage() const;
    void ClearReceivedImage();

    WireLog wire;

    /** Carries out a requested restart (unplug, new properties, plug); false when none was asked for. */
    bool ApplyRestart(HidTestRig& rig) { return ApplyRestart(rig.Access()); }
    bool ApplyRestart(const BusAccess& bus);

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

private:

    const std::uint16_t normalProductId;
    const int updateModeProductId;
    const std::uint16_t blockLength;
    std::uint16_t normalVersion;
    std::uint16_t updateModeVersion = 0x0100;
    std::atomic<std::uint8_t> updateAnswer { 'A' };
    std::atomic<std::uint8_t> restartAnswer { 0 };
    std::atomic<bool> restartRequested { false };
    std::atomic<bool> staysAway { false };
    static constexpr std::uint16_t kRefreshedUpdaterVersion = 0x0103;
    bool updateMode = false;
    bool takingUpdater = false;     // restarting after "U": stays in update mode to take the updater image
    bool refreshingUpdater = false; // the next restart ends the updater image: a newer update mode
    int expectedIndex = -1;
    Bytes received;
    mutable std::mutex imageMutex;
};

class SimulatedOtaMicrophone : public SimulatedUsbMicrophone
{
public:
    explicit SimulatedOtaMicrophone(const std::string& serial, std::uint16_t versionNumber = 0x0100);

    Bytes ReceivedImage() const;
    WireLog wire;
    /** Acknowledges blocks with this count added to the true one (0: correct). */
    void SetCountError(std::uint32_t error);
    /** Answers no block at all. */
    void SetAcknowledgesBlocks(bool acknowledges);
    bool ApplyRestart(HidTestRig& rig) { return ApplyRestart(rig.Access()); }
    bool ApplyRestart(const BusAccess& bus);

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

private:
    mutable std::mutex imageMutex;
    std::uint32_t expected = 0;
    Bytes received;
    std::atomic<std::uint32_t> countError { 0 };
    std::atomic<bool> acknowledges { true };
    std::atomic<bool> restartRequested { false };
};

} // namespace plexo::sim
