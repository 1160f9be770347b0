#pragma once
// The mixer's per-channel copy of the voice-effect parameters: 25 properties, groups in this order. The
// gate record inside is carried along but read by nothing; the chain's gate works from a record of its own.

#include "audio/dsp/KadraEffectsParameters.h"
#include "audio/dsp/NoiseGateInfo.h"

struct SendEffectsInfo
{
    EchoInfo echo;
    ReverbInfo reverb;
    PitchShiftInfo pitchShift;
    NoiseGateInfo noiseGate;
    DistortionInfo distortion;
    VoiceDisguiseInfo voiceDisguise;
    RobotInfo robot;

    static constexpr int fieldCount = EchoInfo::fieldCount + ReverbInfo::fieldCount + PitchShiftInfo::fieldCount + 7
                                      + DistortionInfo::fieldCount + VoiceDisguiseInfo::fieldCount
                                      + RobotInfo::fieldCount;

    /** Every field back to its default, field by field, in member order. */
    void Reset()
    {
        echo.Reset();
        reverb.Reset();
        pitchShift.Reset();
        const NoiseGateInfo defaults;
        noiseGate.on.Set(defaults.on);
        noiseGate.threshold.Set(defaults.threshold);
        noiseGate.attack.Set(defaults.attack);
        noiseGate.hold.Set(defaults.hold);
        noiseGate.release.Set(defaults.release);
        noiseGate.range.Set(defaults.range);
        noiseGate.hysteresis.Set(defaults.hysteresis);
        distortion.Reset();
        voiceDisguise.Reset();
        robot.Reset();
    }
};
