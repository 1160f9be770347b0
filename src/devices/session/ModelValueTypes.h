#pragma once
// Value types that the device records share with the device objects of the device-model layer.
//
// The records only store and compare these values; they never interpret them. Until the device-model layer
// provides its own types, the records use the plain types below, each of the same shape; swapping one for the
// model's type is a change of its alias here and nothing else (the record properties are declared through
// the aliases only).

#include <cstdint>

namespace plexo::records {

// Wireless settings: one raw byte or word each, as the device sends it.
using OutputGainMode = std::uint8_t;
using CoarseGain = std::uint8_t;
using OutputFineGain = std::uint8_t;
using OutputPresetGain = std::uint8_t;
using LEDsBrightnessType = std::uint8_t;
using TrimwiseMode = std::uint8_t;
using PairingState = std::uint8_t;
using ButtonModeType = std::uint8_t;
using RecordingModeType = std::uint8_t;
using RoutingType = std::uint8_t;
using FrameRate = std::uint8_t;
using ChannelModeType = std::uint8_t;

/** A high-pass filter setting: the device's own value in a 32-bit word. */
struct HighPassFiltrable
{
    std::uint32_t value = 0;
    friend bool operator==(const HighPassFiltrable& a, const HighPassFiltrable& b) { return a.value == b.value; }
};

/** The compressor's parameters: the generation (1 or 2, 0 while unread), both blocks, the switch last. */
struct CompressorParams
{
    std::int32_t mode = 0;
    float gen1[6] {};
    std::uint8_t gen1Flag = 0;
    float gen2[5] {};
    std::uint8_t enabled = 0;

    friend bool operator==(const CompressorParams& a, const CompressorParams& b)
    {
        for (int i = 0; i < 6; ++i)
            if (a.gen1[i] != b.gen1[i])
                return false;
        for (int i = 0; i < 5; ++i)
            if (a.gen2[i] != b.gen2[i])
                return false;
        return a.mode == b.mode && a.gen1Flag == b.gen1Flag && a.enabled == b.enabled;
    }
};

/** A switch and N parameter values: the noise gate (6), the exciter and the enhancer (3 each). */
template <int N>
struct SwitchedParams
{
    std::uint8_t enabled = 0;
    float values[N] {};

    friend bool operator==(const SwitchedParams& a, const SwitchedParams& b)
    {
        for (int i = 0; i < N; ++i)
            if (a.values[i] != b.values[i])
                return false;
        return a.enabled == b.enabled;
    }
};

using NoiseGateParams = SwitchedParams<6>;
using SheenexParams = SwitchedParams<3>;
using BassoloParams = SwitchedParams<3>;

} // namespace plexo::records
