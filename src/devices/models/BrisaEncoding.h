#pragma once
// How the fields of the on-board processing records travel as device numbers, both ways.
//
// Register writes are [block, 2, register, payload...], block writes [block, 0, payload...]; a reply carries
// its data from byte 2. Numbers are little-endian. Formats:
//   byte   a float truncated towards zero, low eight bits kept;
//   Q16    value x 65,536, truncated;
//   Q31    value x 2^31, truncated, saturating at 1 and -1 (the noise gate's "Q" on Q31 devices, else Q16);
//   table  an entry of one of the seven value tables, chosen by a float index truncated to its low 8 bits.
//
// The seven tables live in BrisaTables.inc (see tools/brisa_tables.py); decoding searches entries 0 to 254.

#include "devices/hid/FirmwareVersion.h"
#include "devices/models/BrisaProcessingParams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plexo::brisa {

enum class Table { T, A, R, M, H, U1, U2 };

constexpr int kTableSize = 256;

const std::array<std::int32_t, kTableSize>& GetTable(Table table) noexcept;

/** Index of a float: truncated towards zero, low eight bits kept (non-finite values give 0). */
std::uint8_t IndexOf(float x) noexcept;
/** The byte of a float, by the same rule. */
inline std::uint8_t ToByte(float x) noexcept { return IndexOf(x); }
std::int32_t Q16(double value) noexcept;
std::int32_t Q31(double value) noexcept;

/** Position of a device number in a rising table: how many of entries 0..254 are below it. */
int SearchRising(Table table, std::int32_t number) noexcept;
/** Position in a falling table: how many of entries 0..254 are above it. */
int SearchFalling(Table table, std::int32_t number) noexcept;

/** What a device speaks, from its product and firmware. */
struct Capabilities
{
    int version = 0;              // processing generation, 0 none
    bool supported = false;       // on-board processing at all
    bool registerProtocol = false;
    bool blockProtocol = false;
    bool q31 = false;             // noise-gate numbers in Q31
};

Capabilities CapabilitiesOf(std::uint16_t vendorId, std::uint16_t productId, FirmwareVersion firmware) noexcept;

/** One register write: the register and its payload (following the register byte). */
struct RegisterWrite
{
    std::uint8_t reg = 0;
    std::uint8_t length = 0;
    std::array<std::uint8_t, 24> payload {};
};

/** Register writes of a record in register order. With a valid `sent` copy, only the registers whose field
    differs from it. A compressor value in a mode other than 1 or 2 gives none. */
std::vector<RegisterWrite> CompressorRegisters(const CompressorParams& value, const CompressorParams* sent);
std::vector<RegisterWrite> NoiseGateRegisters(const NoiseGateParams& value, const NoiseGateParams* sent, bool q31);
std::vector<RegisterWrite> SheenexRegisters(const SheenexParams& value, const SheenexParams* sent, bool blockForm);
std::vector<RegisterWrite> BassoloRegisters(const BassoloParams& value, const BassoloParams* sent, bool blockForm);

/** Block payloads (from request byte 2). Empty for a compressor not in mode 1. */
std::vector<std::uint8_t> CompressorBlock(const CompressorParams& value);
std::vector<std::uint8_t> NoiseGateBlock(const NoiseGateParams& value, bool q31);
std::vector<std::uint8_t> SheenexBlock(const SheenexParams& value);
std::vector<std::uint8_t> BassoloBlock(const BassoloParams& value);

// Reading back.
float DecodeGen2Threshold(std::int32_t number) noexcept;
float DecodeGen2Ratio(std::uint8_t byte) noexcept;
float DecodeGen2Attack(std::int32_t number) noexcept;
float DecodeGen2Release(std::int32_t number) noexcept;
float DecodeGen2Gain(std::int32_t number) noexcept;

/** A noise gate from its six device values v (already divided by the number format's scale). */
NoiseGateParams DecodeNoiseGate(std::uint8_t enabled, const std::array<double, 6>& v) noexcept;

inline float DecodePercent(std::uint8_t byte) noexcept { return float(byte) / 255.0f * 100.0f; }
inline float DecodeSheenexTune(std::uint8_t byte) noexcept { return float(byte) / 255.0f * 4400.0f + 600.0f; }
inline float DecodeBassoloTune(std::uint8_t byte) noexcept { return float(byte) / 255.0f * 252.0f + 60.0f; }

inline std::int32_t ReadInt32(const std::uint8_t* b) noexcept
{
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

} // namespace plexo::brisa
