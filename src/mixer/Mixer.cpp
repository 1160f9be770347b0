/*
 * Builds the console's audio graph on the message thread and keeps it in step with settings and
 * pad flags. The constructor creates the ducker, then the channel strips that take it, then the
 * mixes and mix-minus outputs, and connects change signals to slots. Those slots pass a change on
 * as a selector input, a level mute, a bus pointer or an atomic flag, which the block render picks
 * up. A format change also resizes the work buffers and withdraws the rest shortcut. Construction
 * order matters, because later objects hold references or pointers to earlier ones.
 */
#include "mixer/Mixer.h"

#include "audio/dsp/SendEffects.h"
#include "pads/EffectsPads.h"
#include "pads/MixerPads.h"

namespace {

using Buffer = juce::AudioBuffer<float>;

/** Smoothing parameters of the seventeen selectors: 4 ms for solo and playback, 20 us for censor. */
constexpr double soloOrPlaybackTime = 0.02;
constexpr double censorTime = 1e-4;
// Indexed by selector number, so the order must agree with the two lists below: 2, 4, 6, 8 and 10
// to 15 take the censor time, 3, 5, 7, 9 and 16 the playback time, and 0 and 1, which follow solo,
// the same slower one.
constexpr std::array<double, Mixer::numSelectors> selectorTimes { soloOrPlaybackTime, soloOrPlaybackTime,
    censorTime, soloOrPlaybackTime, censorTime, soloOrPlaybackTime, censorTime, soloOrPlaybackTime, censorTime,
    soloOrPlaybackTime, censorTime, censorTime, censorTime, censorTime, censorTime, censorTime, soloOrPlaybackTime };

/** The selectors that follow the censor flag, and those that follow playbackToOutputs. */
constexpr std::array<int, 10> censorSelectors { 2, 4, 6, 8, 10, 11, 12, 13, 14, 15 };
constexpr std::array<int, 5> playbackSelectors { 3, 5, 7, 9, 16 };

/** The ducker's settings as normalised parameter values 1 to 6: threshold, attack, hold, decay, range,
    hysteresis. */
constexpr std::array<float, 6> duckerParameters { 0.12f, 0.8f, 0.1f, 0.4f, 0.7f, 0.4f };

// A raised flag picks the second input and a lowered one the first, for solo, censor and playback
// selectors alike.
SourceSelectControl::ActiveInput InputFor(bool second) noexcept
{
    return second ? SourceSelectControl::SecondInput : SourceSelectControl::FirstInput;
}

} // namespace

Mixer::Mixer(AudioSettings& settings, AudioDeviceConfig& config, FilePlayer& player, SoundPads& sounds,
             MixerPads& actions, EffectsPads<8>& effectsPads, MultiTrackRecorder& multiTrackRecorder)
    : audioSettings(settings),
      deviceConfig(config),
      filePlayer(player),
      soundPads(sounds),
      mixerPads(actions),
      recorder(multiTrackRecorder),
      headphoneLevel(settings.sampleRate),
      monitorLevel(settings.sampleRate)
{
    // The class gives these atomics no initial value, so they get one here, before any render can
    // load them.
    for (auto& own : ownChannels)
        own.store(noOwnChannel, std::memory_order_relaxed);
    for (auto& source : meterSources)
        source.store(0, std::memory_order_relaxed);
    for (size_t i = 0; i < selectors.size(); ++i)
        selectors[i] = std::make_unique<SourceSelectControl>(audioSettings.sampleRate, selectorTimes[i]);

    // Must exist before OnBlockSizeChanged below, which prepares it, and before CreateChannel,
    // which hands its pointer to the strips.
    ducker = std::make_unique<StereoDucker>(duckerInfo);
    // Parameters are numbered from 1 while the array starts at 0, so entry 0 (0.12) goes to
    // parameter 1 and entry 5 (0.4) to parameter 6.
    for (size_t i = 0; i < duckerParameters.size(); ++i)
        ducker->SetParameter(static_cast<int>(i) + 1, duckerParameters[i]);
    ducker->bypassed.Set(true);

    connections.emplace_back(audioSettings.sampleRate.Changed.connect([this](double r) { OnSampleRateChanged(r); }));
    connections.emplace_back(audioSettings.blockSize.Changed.connect([this](unsigned long n) { OnBlockSizeChanged(n); }));
    // The slots only hear later changes, so the current rate is applied by hand. The ducker needs
    // no separate call, since OnBlockSizeChanged prepares it with both rate and size.
    meterDecaySlow.store(plexo::MeterDecaySlow(audioSettings.sampleRate.Get()));
    meterDecayFast.store(plexo::MeterDecayFast(audioSettings.sampleRate.Get()));
    OnBlockSizeChanged(audioSettings.blockSize.Get());

    for (MixerChannelTypePlexo type : plexo::kStripChannels)
        CreateChannel(type, plexo::DefaultLeftSlot(type), effectsPads.GetChannelEffects(type));
    // From here CreateChannel refuses to run: replacing a strip would leave the pointers gathered
    // below dangling.
    built = true;

    streamMix = std::make_unique<StreamMix>(audioSettings, playbackToOutputs, mixerPads.backChannel, strips);
    for (auto& mix : mixes)
        mix = std::make_unique<Mix>(audioSettings, discardBuffer, strips);
    buses[kStreamMix] = streamMix.get();
    // Mix numbers start at 1 because 0 is the stream mix, so mixes[0] is filed under value 1 and
    // mixes[5] under value 6.
    for (int i = 0; i < 6; ++i)
        buses[static_cast<MixTypePlexo>(i + 1)] = mixes[static_cast<size_t>(i)].get();
    // These match the initial values of the three route properties, whose slots are not connected
    // yet and would not report a value that never changed.
    firstRouteBus.exchange(streamMix.get());
    secondRouteBus.exchange(mixes[0].get());
    thirdRouteBus.exchange(mixes[5].get());

    for (auto& m : mixMinus)
        m = std::make_unique<MixMinusStereo>(audioSettings.sampleRate, audioSettings.blockSize, silentBuffer);
    // Raw pointers into the strips and buses, which own the objects. They stay valid only while no
    // strip is replaced after this point.
    for (const auto& [type, strip] : strips)
        restInputStrips.push_back(strip.get());
    for (const auto& [type, bus] : buses)
        for (const auto& [channel, strip] : bus->strips)
            restBusStrips.push_back(strip.get());
    masterMeter = std::vector<Meter>(2);

    // Trash talk mutes the returns of the two virtual channels.
    auto setTrashTalk = [this](bool on) {
        mixMinus[4]->mute.Set(on);
        mixMinus[5]->mute.Set(on);
    };
    setTrashTalk(mixerPads.trashTalk.Get());
    connections.emplace_back(mixerPads.trashTalk.Changed.connect(setTrashTalk));

    connections.emplace_back(playbackToOutputs.Changed.connect([this](bool v) { OnPlaybackToOutputsChanged(v); }));
    connections.emplace_back(streamMix->anySolo.Changed.connect([this] { UpdateSoloSelectors(); }));
    // Any change of the talkback flag clears the crossfade of return 5. Return 4 crossfades only
    // if talkback is active and virtual channel 1's strip requests it with type TalkbackSide2; a
    // missing strip counts as no request.
    connections.emplace_back(streamMix->talkbackActive.Changed.connect([this](bool active) {
        mixMinus[5]->crossfade.Set(false);
        const StereoChannelStrip* strip = streamMix->FindStrip(kVirtualChannel1);
        const bool inTalkback = strip != nullptr && strip->talkbackRequest.Get()
                                && strip->talkbackType == StereoChannelStrip::TalkbackSide2;
        mixMinus[4]->crossfade.Set(active && inTalkback);
    }));
    connections.emplace_back(firstRouteMix.Changed.connect([this](MixTypePlexo m) { OnFirstRouteMixChanged(m); }));
    connections.emplace_back(secondRouteMix.Changed.connect([this](MixTypePlexo m) { OnSecondRouteMixChanged(m); }));
    connections.emplace_back(thirdRouteMix.Changed.connect([this](MixTypePlexo m) { OnThirdRouteMixChanged(m); }));
    connections.emplace_back(headphoneMute.Changed.connect([this](bool v) { OnHeadphoneMuteChanged(v); }));
    connections.emplace_back(monitorMute.Changed.connect([this](bool v) { OnMonitorMuteChanged(v); }));
    connections.emplace_back(muteAllInputs.Changed.connect([this](bool v) { OnMuteAllInputsChanged(v); }));
    connections.emplace_back(mixerPads.ducking.Changed.connect([this](bool on) { ducker->bypassed.Set(!on); }));
    fadeExcludesHost.store(mixerPads.excludeHost.Get());
    connections.emplace_back(mixerPads.excludeHost.Changed.connect([this](bool on) { fadeExcludesHost.store(on); }));
    auto setCensor = [this](bool on) {
        censorFlag.store(on, std::memory_order_release);
        for (int i : censorSelectors)
            selectors[static_cast<size_t>(i)]->activeInput.Set(InputFor(on));
    };
    connections.emplace_back(mixerPads.censor.Changed.connect(setCensor));
    // Flags already raised while the mixer was being built take effect too.
    if (mixerPads.censor.Get())
        setCensor(true);
    if (mixerPads.ducking.Get())
        ducker->bypassed.Set(false);
}

Mixer::~Mixer()
{
    // Slots first, so nothing calls into members while they go.
    connections.clear();
    // The forwarders hold references into sendEffectsInfos, so they have to be cut before those
    // records are destroyed.
    effectForwarders.clear();
}

void Mixer::CreateChannel(MixerChannelTypePlexo type, InputSourceSlotPlexo slot, KadraEffectsParameters& parameters)
{
    if (built || !plexo::HasStrip(type))
        return;
    auto& strip = strips[type];
    strip = std::make_unique<InputChannelStrip>(audioSettings, silentBuffer, ducker.get());
    strip->leftInputSlot.Set(slot);
    if (!plexo::IsDeviceChannel(type))
    {
        // A channel that is not a device channel is a fixed stereo pair in adjacent slots, so left
        // slot 8 would give right slot 9. Device strips get their right slot from ApplyInputLayout
        // instead.
        strip->rightInputSlot.Set(static_cast<InputSourceSlotPlexo>(slot + 1));
    }
    else
    {
        // The reference stays good as further channels are added, because std::map does not move
        // its elements. Both the forwarders and the effects chain rely on that.
        SendEffectsInfo& info = sendEffectsInfos[type];
        info.Reset();
        AttachEffectForwarders(parameters, info);
        auto chain = std::make_unique<SendEffects>(audioSettings, info);
        // The strip takes ownership before the chain is built and enabled.
        strip->effects = std::move(chain);
        strip->effects->BuildChain();
        strip->SetEffectsEnable(true);
    }
    strip->EnableDuckerFunction(type != kDeviceChannel1);
    channelMeters[type] = std::vector<Meter>(2);
    meterSources[static_cast<size_t>(type)].store(1, std::memory_order_release);
}

template <typename T>
void Mixer::Forward(Property<T>& from, Property<T>& to)
{
    // The slot captures the target by reference, so the target must outlive the connection kept in
    // effectForwarders.
    effectForwarders.emplace_back(from.Changed.connect([&to](const T& v) { to.Set(v); }));
}

void Mixer::AttachEffectForwarders(KadraEffectsParameters& from, SendEffectsInfo& to)
{
    // One way, from now on: the record's current values are not copied.
    Forward(from.echo.on, to.echo.on);
    Forward(from.echo.lowCut, to.echo.lowCut);
    Forward(from.echo.highCut, to.echo.highCut);
    Forward(from.echo.delay, to.echo.delay);
    Forward(from.echo.mix, to.echo.mix);
    Forward(from.echo.decay, to.echo.decay);
    Forward(from.reverb.on, to.reverb.on);
    Forward(from.reverb.mix, to.reverb.mix);
    Forward(from.reverb.lowCut, to.reverb.lowCut);
    Forward(from.reverb.highCut, to.reverb.highCut);
    Forward(from.reverb.model, to.reverb.model);
    Forward(from.pitchShift.on, to.pitchShift.on);
    Forward(from.pitchShift.semitones, to.pitchShift.semitones);
    Forward(from.distortion.on, to.distortion.on);
    Forward(from.distortion.intensity, to.distortion.intensity);
    Forward(from.voiceDisguise.on, to.voiceDisguise.on);
    Forward(from.robot.on, to.robot.on);
    Forward(from.robot.mix, to.robot.mix);
}

void Mixer::SetInputGain(MixerChannelTypePlexo type, float gain)
{
    if (InputChannelStrip* strip = FindChannel(type))
        strip->inputGain.Set(gain);
}

InputChannelStrip* Mixer::FindChannel(MixerChannelTypePlexo type) const noexcept
{
    // Uses find rather than operator[], which would insert a null strip that the loops over strips
    // would then dereference.
    const auto it = strips.find(type);
    return it == strips.end() ? nullptr : it->second.get();
}

void Mixer::OnSampleRateChanged(double sampleRate)
{
    meterDecaySlow.store(plexo::MeterDecaySlow(sampleRate), std::memory_order_release);
    meterDecayFast.store(plexo::MeterDecayFast(sampleRate), std::memory_order_release);
    // Zero makes the next block render in full, since the silence seen at the old rate proves
    // nothing about the new one.
    restSamples.store(0, std::memory_order_release);
    PrepareDucker();
}

void Mixer::OnBlockSizeChanged(unsigned long blockSize)
{
    Buffer* stereo[] = { &silentBuffer, &discardBuffer, &mixMinusBuffer, &soloMixMinusBuffer,
                         &playerBuffer, &padsBuffer, &censorBuffer, &recorderMixBuffer };
    const int n = static_cast<int>(blockSize);
    for (Buffer* b : stereo)
        plexo::SizeWorkBuffer(*b, n);
    plexo::SizeWorkBuffer(fadeEnvelope, n, 1);
    // SizeWorkBuffer returns early when the shape is unchanged, so silence is enforced separately
    // here. Unmapped input slots read this buffer.
    plexo::SilenceBuffer(silentBuffer);
    restSamples.store(0, std::memory_order_release);
    PrepareDucker();
}

void Mixer::PrepareDucker()
{
    const double rate = audioSettings.sampleRate.Get();
    const unsigned long size = audioSettings.blockSize.Get();
    // Rate and size arrive through separate signals, so one may still be zero. The ducker then
    // keeps its previous preparation until a later call finds both set.
    if (rate > 0.0 && size > 0)
        ducker->prepareToPlay(rate, static_cast<int>(size));
}

MixBus* Mixer::BusOf(MixTypePlexo mix) const noexcept
{
    const auto it = buses.find(mix);
    return it == buses.end() ? nullptr : it->second;
}

bool Mixer::Route(std::atomic<MixBus*>& route, MixTypePlexo mix)
{
    MixBus* bus = BusOf(mix);
    if (bus == nullptr)
        return false; // not a mix: the route keeps its bus
    // The pointer is swapped atomically, so a render that loads it sees either the old bus or the
    // new one.
    route.exchange(bus);
    return true;
}

void Mixer::OnFirstRouteMixChanged(MixTypePlexo mix) { Route(firstRouteBus, mix); }

void Mixer::OnSecondRouteMixChanged(MixTypePlexo mix) { Route(secondRouteBus, mix); }

void Mixer::OnThirdRouteMixChanged(MixTypePlexo mix)
{
    // A refused value leaves acceptedThirdRoute alone, so it keeps naming the bus in use. After
    // Mix 1, an invalid value of 9 still counts as Mix 1 for selector 1.
    if (Route(thirdRouteBus, mix))
        acceptedThirdRoute = mix;
    UpdateSoloSelectors();
}

void Mixer::UpdateSoloSelectors()
{
    const bool anySolo = streamMix->anySolo.Get();
    selectors[0]->activeInput.Set(InputFor(anySolo));
    // With a solo on and the third route at Mix 6, selector 0 takes its second input and selector
    // 1 stays on its first; moving the route to Mix 1 switches selector 1 too.
    selectors[1]->activeInput.Set(InputFor(anySolo && acceptedThirdRoute == kMix1));
}

void Mixer::OnPlaybackToOutputsChanged(bool playback)
{
    playbackFlag.store(playback, std::memory_order_release);
    for (int i : playbackSelectors)
        selectors[static_cast<size_t>(i)]->activeInput.Set(InputFor(playback));
}

void Mixer::OnHeadphoneMuteChanged(bool muted) { headphoneLevel.mute.Set(muted); }

void Mixer::OnMonitorMuteChanged(bool muted) { monitorLevel.mute.Set(muted); }

void Mixer::OnMuteAllInputsChanged(bool muted)
{
    // Overwrites the input mute of all strips, so unmuting also clears a mute that was set on a
    // single strip.
    for (auto& [type, strip] : strips)
        strip->inputMute.Set(muted);
}
