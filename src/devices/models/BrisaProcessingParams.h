#pragma once
// Parameter records of the microphones' on-board Brisa processing: compressor, noise gate, the Sheenex
// harmonic exciter and the Bassolo low-frequency enhancer, plus the high-pass filter setting that travels
// with them. Plain values; a property of one of them only stores a value that differs by the equality below,
// so an equal value never reaches the device.

#include <cstdint>

/** Compressor. `mode` names the live block: 1 `gen1`, 2 `gen2`, 0 while no device has been read. */
struct CompressorParams
{
    struct Gen1
    {
        float threshold = 0.0f;     // dB
        float ratio = 0.0f;         // ratio to 1
        float attack = 0.0f;        // ms
        float release = 0.0f;       // s
        float smoothingTime = 0.0f; // s
        float gain = 0.0f;          // make-up gain, dB
        uint8_t flag = 0;           // device switch the panels do not show
    };

    struct Gen2
    {
        float threshold = 0.0f; // dB
        float ratio = 0.0f;     // ratio to 1
        float attack = 0.0f;    // ms
        float release = 0.0f;   // ms
        float gain = 0.0f;      // make-up gain, dB
    };

    int32_t mode = 0;
    Gen1 gen1;
    Gen2 gen2;
    uint8_t enabled = 0;
};

/** Only the block that `mode` names is compared; any mode other than 0, 1 and 2 never compares equal. */
inline bool operator==(const CompressorParams& a, const CompressorParams& b)
{
    switch (a.mode)
    {
        case 0:
            return b.mode == 0 && a.enabled == b.enabled;
        case 1:
            return b.mode == 1 && a.gen1.threshold == b.gen1.threshold && a.gen1.ratio == b.gen1.ratio
                   && a.gen1.attack == b.gen1.attack && a.gen1.release == b.gen1.release
                   && a.gen1.smoothingTime == b.gen1.smoothingTime && a.gen1.gain == b.gen1.gain
                   && a.gen1.flag == b.gen1.flag && a.enabled == b.enabled;
        case 2:
            return b.mode == 2 && a.gen2.threshold == b.gen2.threshold && a.gen2.ratio == b.gen2.ratio
                   && a.gen2.attack == b.gen2.attack && a.gen2.release == b.gen2.release
                   && a.gen2.gain == b.gen2.gain && a.enabled == b.enabled;
        default:
            return false;
    }
}
inline bool operator!=(const CompressorParams& a, const CompressorParams& b) { return !(a == b); }

struct NoiseGateParams
{
    uint8_t enabled = 0;
    float threshold = 0.0f;  // dB
    float attack = 0.0f;     // ms
    float hold = 0.0f;       // s
    float release = 0.0f;    // s
    float range = 0.0f;      // dB
    float hysteresis = 0.0f; // 0 to 1
};

inline bool operator==(const NoiseGateParams& a, const NoiseGateParams& b)
{
    return a.enabled == b.enabled && a.threshold == b.threshold && a.attack == b.attack && a.hold == b.hold
           && a.release == b.release && a.range == b.range && a.hysteresis == b.hysteresis;
}
inline bool operator!=(const NoiseGateParams& a, const NoiseGateParams& b) { return !(a == b); }

struct SheenexParams
{
    uint8_t enabled = 0;
    float harmonics = 0.0f; // percent
    float tune = 0.0f;      // Hz
    float extra = 0.0f;     // raw device byte value held as a float
};

inline bool operator==(const SheenexParams& a, const SheenexParams& b)
{
    return a.enabled == b.enabled && a.harmonics == b.harmonics && a.tune == b.tune && a.extra == b.extra;
}
inline bool operator!=(const SheenexParams& a, const SheenexParams& b) { return !(a == b); }

struct BassoloParams
{
    uint8_t enabled = 0;
    float drive = 0.0f; // percent
    float tune = 0.0f;  // Hz
    float extra = 0.0f; // raw device byte value held as a float
};

inline bool operator==(const BassoloParams& a, const BassoloParams& b)
{
    return a.enabled == b.enabled && a.drive == b.drive && a.tune == b.tune && a.extra == b.extra;
}
inline bool operator!=(const BassoloParams& a, const BassoloParams& b) { return !(a == b); }

/** A device's high-pass filter setting, carried as the device's own byte value in a 32-bit word. */
struct HighPassFiltrable
{
    uint32_t value = 0;
};

inline bool operator==(const HighPassFiltrable& a, const HighPassFiltrable& b) { return a.value == b.value; }
inline bool operator!=(const HighPassFiltrable& a, const HighPassFiltrable& b) { return !(a == b); }
