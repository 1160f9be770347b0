#pragma once
// A simulated wireless receiver or transmitter that takes firmware, from the device side. It keeps the
// settings protocol and "B"/"Y"/"N"/"Q" of SimulatedWirelessDevice and adds:
//
//  * report 1 (16 bytes): "S", "h", "7", "a", "b" -> [letter, "A"]; "O" -> [O, A, resume offset (u32 BE)];
//    "Z" (no answer) restarts it after an OTA image, as product 45/46 when it was 30/31, with the next
//    version from SetVersionsAfterUpdate; "R" (no answer) restarts it as it is.
//  * report 3 (16 bytes, little-endian numbers), the loader: "U" [U, A] starts the RAM-program upload;
//    "F" -> [F, A, 1 once both programs came]; "V"/"A" (address, length) -> [letter, A, CRC-32 of that Pemsa
//    or nordic flash range]; "P"/"N" (11-byte range header) -> [letter, A], then a credit
//    [C, 0, count A, count B, range start] per 14,000 bytes, and [letter, A, start] once the range is
//    complete; "N" with the erase byte erases the nordic flash and acknowledges [N, A, 0].
//  * report 5 (1072 bytes): RAM-program slices after "U" (length u16, data, XOR, checked; acknowledged
//    [B, A, length]), range chunks after a header (length u16, data).
//  * report 7 (1536 bytes): an OTA block at the device's offset, answered [A, 0, next offset (u32 BE)].
// Flash reads 0xFF where nothing was written. Faults: a flash that never verifies, no credits, an early
// credit in the middle of a burst, extra reports after a range header, odd OTA offsets or an "S" status,
// a refused letter, and everything the reply script allows (reports a script answers miss the wire log). A restart is carried out by ApplyRestart between time slices.

#include "sim/HidTestRig.h"
#include "sim/SimulatedUpdatableMicrophone.h"
#include "sim/SimulatedWirelessDevice.h"

#include <atomic>
#include <deque>
#include <optional>

namespace plexo::sim {

class SimulatedWirelessUpdateDevice : public SimulatedWirelessDevice
{
public:
    SimulatedWirelessUpdateDevice(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber);

    /** The offset the "O" answer names. */
    void SetResumeOffset(std::uint32_t offset);
    /** Versions shown after each restart that follows an OTA image, in order. */
    void SetVersionsAfterUpdate(std::vector<std::uint16_t> versions);
    /** Stores every written byte damaged, so no range ever verifies. */
    void SetFlashCorrupts(bool corrupts);
    /** Sends no credits at all. */
    void SetGivesCredits(bool gives);
    /** Sends each burst's next credit after the burst's first chunk instead of after its last. */
    void SetEarlyCredit(bool early);
    /** Reports sent (raw, report 5) after the next range header's answer instead of the first credit. */
    void InjectAfterHeader(std::vector<Bytes> reports);
    /** Answers OTA blocks with this offset instead of the next one (once per call). */
    void SetNextOtaOffset(std::optional<std::uint32_t> offset);
    /** Answers the next OTA block with ["S", status]. */
    void SetOtaStatus(std::optional<std::uint8_t> status);
    /** Answers no OTA block. */
    void SetOtaSilent(bool silent);
    /** Answers this report-1 letter with a refusal [letter, "N"] (0: none). */
    void SetRefusing(std::uint8_t letter);
    /** Presets flash contents (as if written before). */
    void PresetFlash(bool nordic, std::uint32_t start, const Bytes& bytes);

    /** Flash contents of a range (0xFF where unwritten). */
    Bytes Flash(bool nordic, std::uint32_t start, std::uint32_t length) const;
    /** The OTA image as received (by offset). */
    Bytes OtaImage() const;
    std::size_t OtaBlocks() const;
    /** RAM programs received (data only). */
    std::vector<Bytes> RamPrograms() const;
    int Erases() const;
    /** Range headers received ("P"/"N" payloads, erase included). */
    std::vector<Bytes> RangeHeaders() const;
    std::uint16_t ProductId() const { return Properties().productId; }

    WireLog wire;

    /** Carries out a requested restart (unplug, new properties, plug); false when none was asked for. */
    bool ApplyRestart(HidTestRig& rig) { return ApplyRestart(rig.Access()); }
    bool ApplyRestart(const BusAccess& bus);

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

private:
    void Loader(const std::uint8_t* payload, std::size_t length);
    void Data(const std::uint8_t* payload, std::size_t length);
    void Ota(const std::uint8_t* payload, std::size_t length);
    void SendCredit();
    Bytes& FlashOf(bool nordic) { return nordic ? nordicFlash : pemsaFlash; }
    void Write(bool nordic, std::uint32_t address, const std::uint8_t* bytes, std::size_t length);

    enum class DataMode { None, Blob, Range } mode = DataMode::None;
    Bytes pemsaFlash, nordicFlash;
    Bytes blob;
    std::vector<Bytes> ramPrograms;
    std::vector<Bytes> headers;
    int erases = 0;
    bool rangeNordic = false;
    std::uint8_t rangeLetter = 0;
    std::uint32_t rangeStart = 0, rangeLength = 0, received = 0, lastCredit = 0;
    bool earlyCreditSent = false;
    std::vector<Bytes> afterHeader;
    std::uint32_t resumeOffset = 0, otaOffset = 0;
    std::optional<std::uint32_t> nextOtaOffset;
    std::optional<std::uint8_t> otaStatus;
    bool otaSilent = false;
    std::uint8_t refusing = 0;
    Bytes ota;
    std::size_t otaBlocks = 0;
    bool corrupts = false, givesCredits = true, earlyCredit = false;
    std::deque<std::uint16_t> versionsAfterUpdate;
    std::atomic<int> restart { 0 }; // 0 none, 1 plain, 2 after an OTA image
};

} // namespace plexo::sim
