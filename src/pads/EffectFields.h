#pragma once
// The voice-effect fields of a pad and of a channel record, group by group, as tuples of properties in the
// same order, so a pad group can be paired field by field with a record group.

#include "audio/dsp/KadraEffectsParameters.h"
#include "pads/KadraPad.h"

#include <tuple>
#include <utility>

namespace plexo {

inline auto EffectFields(ReverbInfo& g) { return std::tie(g.on, g.mix, g.lowCut, g.highCut, g.model); }
inline auto EffectFields(EchoInfo& g) { return std::tie(g.on, g.lowCut, g.highCut, g.delay, g.mix, g.decay); }
inline auto EffectFields(PitchShiftInfo& g) { return std::tie(g.on, g.semitones); }
inline auto EffectFields(DistortionInfo& g) { return std::tie(g.on, g.intensity); }
inline auto EffectFields(RobotInfo& g) { return std::tie(g.on, g.mix); }
inline auto EffectFields(VoiceDisguiseInfo& g) { return std::tie(g.on); }

inline auto EffectFields(const KadraPad::ReverbGroup& g) { return std::tie(g.on, g.mix, g.lowCut, g.highCut, g.model); }
inline auto EffectFields(const KadraPad::EchoGroup& g)
{
    return std::tie(g.on, g.lowCut, g.highCut, g.delay, g.mix, g.decay);
}
inline auto EffectFields(const KadraPad::PitchShiftGroup& g) { return std::tie(g.on, g.semitones); }
inline auto EffectFields(const KadraPad::DistortionGroup& g) { return std::tie(g.on, g.intensity); }
inline auto EffectFields(const KadraPad::RobotGroup& g) { return std::tie(g.on, g.mix); }
inline auto EffectFields(const KadraPad::VoiceDisguiseGroup& g) { return std::tie(g.on); }

namespace detail {
template <typename A, typename B, typename F, std::size_t... I>
void ForEachFieldPair(A&& a, B&& b, F& f, std::index_sequence<I...>)
{
    (f(std::get<I>(a), std::get<I>(b)), ...);
}
} // namespace detail

/** Calls f(padField, recordField) for every field of two groups of the same effect, in field order. */
template <typename PadGroup, typename RecordGroup, typename F>
void ForEachFieldPair(PadGroup&& padGroup, RecordGroup&& recordGroup, F&& f)
{
    auto a = EffectFields(padGroup);
    auto b = EffectFields(recordGroup);
    static_assert(std::tuple_size_v<decltype(a)> == std::tuple_size_v<decltype(b)>, "groups of one effect");
    detail::ForEachFieldPair(a, b, f, std::make_index_sequence<std::tuple_size_v<decltype(a)>> {});
}

/** Calls f(padGroup, recordGroup) for the six effects, in the pad's order (robot before voice disguise). */
template <typename F>
void ForEachEffectGroupPair(KadraPad& pad, KadraEffectsParameters& record, F&& f)
{
    f(pad.Reverb(), record.reverb);
    f(pad.Echo(), record.echo);
    f(pad.PitchShift(), record.pitchShift);
    f(pad.Distortion(), record.distortion);
    f(pad.Robot(), record.robot);
    f(pad.VoiceDisguise(), record.voiceDisguise);
}

} // namespace plexo
