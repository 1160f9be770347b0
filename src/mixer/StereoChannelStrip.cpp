/*
 * Carries one channel through one bus in two chained stages, level then mute, and feeds the solo
 * bus from a tap before or after the level. Property slots store an atomic copy for the audio
 * thread and set the matching control, which Process then runs on each block. Solo, mute and the
 * bus's talkback state are combined in the talkback methods.
 */
#include "mixer/StereoChannelStrip.h"

#include "mixer/InputChannelStrip.h"
#include "mixer/MixerBuffers.h"

StereoChannelStrip::StereoChannelStrip(AudioSettings& settings, Property<ListenSource>& listenSource,
                                       Property<bool>& talkback, TalkbackType type, InputChannelStrip& inputStrip)
    : input(inputStrip),
      audioSettings(settings),
      talkbackActive(talkback),
      talkbackType(type),
      levelControl(settings.sampleRate, 0.02),
      muteControl(settings.sampleRate),
      summingMute(settings.sampleRate)
{
    blockSizeConnection = settings.blockSize.Changed.connect([this](unsigned long n) { SetBlockSize(n); });
    // The slot is called directly because the connection only reports later changes; the listen
    // source below is set up likewise.
    SetBlockSize(settings.blockSize.Get());
    listenSourceConnection = listenSource.Changed.connect([this](ListenSource s) { OnListenSourceChanged(s); });
    OnListenSourceChanged(listenSource.Get());
    talkbackConnection = talkbackActive.Changed.connect([this] { UpdateTalkback(); });
    soloConnection = solo.Changed.connect([this](bool v) { OnSoloChanged(v); });
    muteConnection = mute.Changed.connect([this](bool v) { OnMuteChanged(v); });
    levelConnection = level.Changed.connect([this](float v) { OnLevelChanged(v); });
}

StereoChannelStrip::~StereoChannelStrip() = default;

void StereoChannelStrip::Process(juce::AudioBuffer<float>& soloBus) noexcept
{
    levelControl.TakeRampPending();
    levelControl.process(input.outputBuffer, levelOutput);
    muteControl.process(levelOutput, muteOutput);
    // Must follow the level stage, as soloSource may point at levelOutput. Tapping ahead of the
    // mute lets a muted channel still be soloed.
    summingMute.process(*soloSource.load(std::memory_order_acquire), soloBus);
}

void StereoChannelStrip::SetBlockSize(unsigned long n)
{
    plexo::SizeWorkBuffer(levelOutput, static_cast<int>(n));
    plexo::SizeWorkBuffer(muteOutput, static_cast<int>(n));
}

void StereoChannelStrip::OnListenSourceChanged(ListenSource s)
{
    soloSource.store(s == BeforeLevel ? &input.outputBuffer : &levelOutput, std::memory_order_release);
}

void StereoChannelStrip::UpdateTalkbackRequest()
{
    // Only a talkback strip that is both muted and soloed makes a request; unmuting it withdraws
    // the request.
    talkbackRequest.Set(talkbackType != NoTalkback && mute.Get() ? solo.Get() : false);
}

void StereoChannelStrip::UpdateTalkback()
{
    UpdateTalkbackRequest();
    // While talkback is active, a soloed ordinary strip drops out of the solo bus, but a soloed
    // talkback strip stays in it.
    const bool heard = talkbackType != NoTalkback ? (solo.Get() || talkbackRequest.Get())
                                                  : (solo.Get() && !talkbackActive.Get());
    summingMute.mute.Set(!heard);
}

void StereoChannelStrip::OnSoloChanged(bool v)
{
    soloValue.store(v, std::memory_order_release);
    UpdateTalkback();
}

void StereoChannelStrip::OnMuteChanged(bool v)
{
    muteValue.store(v, std::memory_order_release);
    muteControl.mute.Set(v);
    UpdateTalkbackRequest();
}

void StereoChannelStrip::OnLevelChanged(float v)
{
    levelValue.store(v, std::memory_order_release);
    levelControl.level.Set(v);
}
