#pragma once
// The parameter records of the six voice effects, the channel record that groups them, and the laws that
// turn an effect plate's control positions into record values and back.
//
// One definition for the pads, the pads file, the effect plates and the mixer. Records hold natural units
// (Hz, semitones, 0 to 1) exactly as they were set; the processors make hostile values safe where the
// values enter them (see plexo::SafeEffectValue), so a record always shows what was stored.
//
// Records are never assigned as a whole: Reset() and the field visitors go field by field through
// Property_Base::Set, so followers see one signal per changed field, in field order.

#include "core/Property.h"

#include <cmath>

/** The reverb's record (processor: CReverb). */
struct ReverbInfo
{
    Property<bool> on { false };
    Property<float> mix { 0.5f }; // wet level -50 x (1 - mix) dB; exactly 0 silences the wet signal
    Property<float> lowCut { 233.0f }; // Hz, high-pass on the reverb send
    Property<float> highCut { 3111.0f }; // Hz, low-pass on the reverb send
    Property<float> model { 0.6f }; // room model index / 5

    static constexpr int fieldCount = 5;

    /** Calls f(key, property) for every field, in field order. The keys are the pads file's. */
    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
        f("mix", mix);
        f("lowCut", lowCut);
        f("highCut", highCut);
        f("model", model);
    }

    void Reset()
    {
        on.Set(false);
        mix.Set(0.5f);
        lowCut.Set(233.0f);
        highCut.Set(3111.0f);
        model.Set(0.6f);
    }
};

/** The echo's record (processor: DelayAudioProcessor). */
struct EchoInfo
{
    Property<bool> on { false };
    Property<float> lowCut { 140.0f }; // Hz
    Property<float> highCut { 5750.0f }; // Hz
    Property<float> delay { 0.165f }; // echo time 0.05 + 0.95 x delay seconds
    Property<float> mix { 0.5f }; // echo level
    Property<float> decay { 0.5f }; // feedback gain 0.9 x decay

    static constexpr int fieldCount = 6;

    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
        f("lowCut", lowCut);
        f("highCut", highCut);
        f("delay", delay);
        f("mix", mix);
        f("decay", decay);
    }

    void Reset()
    {
        on.Set(false);
        lowCut.Set(140.0f);
        highCut.Set(5750.0f);
        delay.Set(0.165f);
        mix.Set(0.5f);
        decay.Set(0.5f);
    }
};

/** The pitch shift's record (processor: PitchShiftAudioProcessor). */
struct PitchShiftInfo
{
    Property<bool> on { false };
    Property<float> semitones { 7.0f }; // -12 to +12

    static constexpr int fieldCount = 2;

    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
        f("semitones", semitones);
    }

    void Reset()
    {
        on.Set(false);
        semitones.Set(7.0f);
    }
};

/** The megaphone distortion's record (processor: MegaphoneAudioProcessor). */
struct DistortionInfo
{
    Property<bool> on { false };
    Property<float> intensity { 0.7f }; // 0 to 1, the plate steps by 1/9

    static constexpr int fieldCount = 2;

    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
        f("intensity", intensity);
    }

    void Reset()
    {
        on.Set(false);
        intensity.Set(0.7f);
    }
};

/** The robot voice's record (processor: VocoderStereo). `mix` picks the voice type: 0, 1/3 or 2/3. */
struct RobotInfo
{
    static constexpr float defaultMix = 1.0f / 3.0f; // the float nearest 1/3

    Property<bool> on { false };
    Property<float> mix { defaultMix };

    static constexpr int fieldCount = 2;

    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
        f("mix", mix);
    }

    void Reset()
    {
        on.Set(false);
        mix.Set(defaultMix);
    }
};

/** The voice disguise's record (processor: VoiceDisguiseAudioProcessor). */
struct VoiceDisguiseInfo
{
    Property<bool> on { false };

    static constexpr int fieldCount = 1;

    template <typename F>
    void ForEachField(F&& f)
    {
        f("on", on);
    }

    void Reset() { on.Set(false); }
};

/** One mixer channel's voice-effect parameters: 18 properties, groups in this order. */
struct KadraEffectsParameters
{
    ReverbInfo reverb;
    EchoInfo echo;
    PitchShiftInfo pitchShift;
    DistortionInfo distortion;
    VoiceDisguiseInfo voiceDisguise;
    RobotInfo robot;

    static constexpr int fieldCount = ReverbInfo::fieldCount + EchoInfo::fieldCount + PitchShiftInfo::fieldCount
                                      + DistortionInfo::fieldCount + VoiceDisguiseInfo::fieldCount
                                      + RobotInfo::fieldCount;

    /** Calls f(group) for every group, in member order. */
    template <typename F>
    void ForEachGroup(F&& f)
    {
        f(reverb);
        f(echo);
        f(pitchShift);
        f(distortion);
        f(voiceDisguise);
        f(robot);
    }

    /** Every field back to its default, group by group. */
    void Reset()
    {
        ForEachGroup([](auto& group) { group.Reset(); });
    }
};

namespace plexo {

/** A record value as it may enter a processor: NaN (or infinity) becomes the default, anything else is
    clamped to [lo, hi]. The records themselves keep whatever was stored. */
inline float SafeEffectValue(float v, float lo, float hi, float fallback) noexcept
{
    if (!std::isfinite(v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

/** Value laws of the effect plates and the processors' parameters. Positions s run from 0 to 1. */
namespace EffectLaws {

constexpr float lowCutMin = 20.0f, lowCutMax = 500.0f;
constexpr float highCutMin = 1000.0f, highCutMax = 20000.0f;
constexpr float semitonesMax = 12.0f;
constexpr int reverbModelCount = 5;
constexpr int intensitySteps = 9;
constexpr int robotTypeCount = 3;

inline float LowCutFromPosition(float s) noexcept { return 20.0f + 480.0f * s * s; }
inline float PositionFromLowCut(float hz) noexcept { return std::sqrt((hz - 20.0f) / 480.0f); }
inline float HighCutFromPosition(float s) noexcept { return 1000.0f + 19000.0f * s * s; }
inline float PositionFromHighCut(float hz) noexcept { return std::sqrt((hz - 1000.0f) / 19000.0f); }

/** The pitch processors' normalised parameter and back. */
inline float NormalisedFromSemitones(float semitones) noexcept { return (semitones + 12.0f) / 24.0f; }
inline float SemitonesFromNormalised(float p) noexcept { return 24.0f * p - 12.0f; }

/** Reverb size: the plate stores index / 5; the reverb takes the row round(5 x model), halves to even. */
inline float ReverbModelFromIndex(int index) noexcept { return static_cast<float>(index) / 5.0f; }
inline int ReverbModelIndex(float model) noexcept
{
    const float m = SafeEffectValue(model, 0.0f, 0.8f, 0.6f);
    return static_cast<int>(std::nearbyint(5.0f * m));
}
/** The translation keys of the five room models, by index. */
inline const char* ReverbModelLabel(int index) noexcept
{
    static const char* const labels[reverbModelCount] = { "SMALL ROOM", "MEDIUM ROOM", "LARGE ROOM", "SMALL HALL",
                                                          "LARGE HALL" };
    return labels[index < 0 ? 0 : (index >= reverbModelCount ? reverbModelCount - 1 : index)];
}

/** Megaphone intensity in the plate's steps of 1/9. */
inline float IntensityFromStep(int step) noexcept { return static_cast<float>(step) / 9.0f; }
inline int IntensityStep(float intensity) noexcept
{
    return static_cast<int>(std::nearbyint(9.0f * SafeEffectValue(intensity, 0.0f, 1.0f, 0.7f)));
}

/** Robot voice type: mix = index / 3 (0, 1/3, 2/3); back by 3 x mix rounded to nearest, halves to even. */
inline float RobotMixFromIndex(int index) noexcept { return static_cast<float>(index) / 3.0f; }
/** The robot type a mix selects, or -1 when 3 x mix rounds outside 0 to 2 (the robot then keeps its type). */
inline int RobotIndexFromMix(float mix) noexcept
{
    if (!std::isfinite(mix))
        return -1;
    const float r = std::nearbyint(3.0f * mix);
    return (r >= 0.0f && r <= 2.0f) ? static_cast<int>(r) : -1;
}

} // namespace EffectLaws
} // namespace plexo
