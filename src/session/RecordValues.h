#pragma once
// Conversions between the channels' processing values and the device records' plain copies of them.

#include "devices/models/BrisaProcessingParams.h"
#include "devices/session/ModelValueTypes.h"

namespace plexo {

inline records::CompressorParams ToRecord(const CompressorParams& p)
{
    records::CompressorParams r;
    r.mode = p.mode;
    const float g1[6] = { p.gen1.threshold, p.gen1.ratio, p.gen1.attack, p.gen1.release, p.gen1.smoothingTime,
                          p.gen1.gain };
    for (int i = 0; i < 6; ++i)
        r.gen1[i] = g1[i];
    r.gen1Flag = p.gen1.flag;
    const float g2[5] = { p.gen2.threshold, p.gen2.ratio, p.gen2.attack, p.gen2.release, p.gen2.gain };
    for (int i = 0; i < 5; ++i)
        r.gen2[i] = g2[i];
    r.enabled = p.enabled;
    return r;
}

inline CompressorParams FromRecord(const records::CompressorParams& r)
{
    CompressorParams p;
    p.mode = r.mode;
    p.gen1 = { r.gen1[0], r.gen1[1], r.gen1[2], r.gen1[3], r.gen1[4], r.gen1[5], r.gen1Flag };
    p.gen2 = { r.gen2[0], r.gen2[1], r.gen2[2], r.gen2[3], r.gen2[4] };
    p.enabled = r.enabled;
    return p;
}

inline records::NoiseGateParams ToRecord(const NoiseGateParams& p)
{
    return { p.enabled, { p.threshold, p.attack, p.hold, p.release, p.range, p.hysteresis } };
}
inline NoiseGateParams FromRecord(const records::NoiseGateParams& r)
{
    return { r.enabled, r.values[0], r.values[1], r.values[2], r.values[3], r.values[4], r.values[5] };
}
inline records::SheenexParams ToRecord(const SheenexParams& p) { return { p.enabled, { p.harmonics, p.tune, p.extra } }; }
inline SheenexParams SheenexFromRecord(const records::SheenexParams& r)
{
    return { r.enabled, r.values[0], r.values[1], r.values[2] };
}
inline records::BassoloParams ToRecord(const BassoloParams& p) { return { p.enabled, { p.drive, p.tune, p.extra } }; }
inline BassoloParams BassoloFromRecord(const records::BassoloParams& r)
{
    return { r.enabled, r.values[0], r.values[1], r.values[2] };
}

inline records::HighPassFiltrable ToRecord(const HighPassFiltrable& p) { return { p.value }; }
inline HighPassFiltrable FromRecord(const records::HighPassFiltrable& r) { return { r.value }; }

} // namespace plexo
