/*
 * Wires the session's channels to the mixer and the devices. The constructor sets each channel's
 * starting values, connects handlers to its properties, pushes the current state once, then binds
 * the mix and mute selections to the mixer's routes. After that control is event driven: a
 * property change runs its handler, which writes a level, mute, gain or solo to the mixer or
 * refreshes a headphone output. Layout and audio device changes run through SessionChanged into a
 * delayed save. The destructor takes this apart in a fixed order, because the mixer and the device
 * lists are held by reference and do not belong to the session.
 */
#include "session/TaloPlexoSession.h"

#include "devices/audio/AudioIODevices.h"
#include "devices/models/BrisaDefaults.h"
#include "devices/models/BrisaFx.h"
#include "session/SessionLayout.h"

#include <algorithm>
#include <cmath>

namespace {

const std::vector<DBCurve::Point> kLevelCurvePoints {
    { -120.0f, -1.0f }, { -108.0f, -0.9f }, { -84.0f, -0.8f }, { -62.0f, -0.7f }, { -66.0f, -0.6f },
    { -63.0f, -0.5f },  { -60.0f, 0.0f },   { -48.0f, 0.1f },  { -24.0f, 0.2f },  { -12.0f, 0.3f },
    { -6.0f, 0.4f },    { -3.0f, 0.5f },    { 0.0f, 0.6f },    { 1.5f, 0.7f },    { 3.0f, 0.8f },
    { 4.5f, 0.9f },     { 6.0f, 1.0f },     { 7.5f, 1.7f },    { 9.0f, 1.8f },    { 10.5f, 1.9f },
    { 12.0f, 2.0f },
};

} // namespace

// Fills only the callbacks the caller left empty, so a service passed in with its own defaults
// keeps them.
void TaloPlexoSession::FillProcessingDefaults(ProcessingDefaults& defaults, HidDevices& hid)
{
    // The current parameters go in along with the product and the result overwrites them, so the
    // callback edits its argument in place.
    if (!defaults.compressor)
        defaults.compressor = [](CompressorParams& p, std::uint16_t product) { p = plexo::DefaultCompressorParams(p, product); };
    if (!defaults.noiseGate)
        defaults.noiseGate = [](NoiseGateParams& p, std::uint16_t product) { p = plexo::DefaultNoiseGateParams(p, product); };
    if (!defaults.sheenex)
        defaults.sheenex = [](SheenexParams& p, std::uint16_t product) { p = plexo::DefaultSheenexParams(p, product); };
    if (!defaults.bassolo)
        defaults.bassolo = [](BassoloParams& p, std::uint16_t product) { p = plexo::DefaultBassoloParams(p, product); };
    if (!defaults.brisaFxVersion)
        defaults.brisaFxVersion = [&hid](BaseSessionInfo::UID uid) {
            return static_cast<std::int32_t>(GetBrisaFxVersion(hid, uid.commsUID));
        };
}

// The base class takes services_.session before services_ is moved into the member. The clock is
// therefore picked from services, not from the emptied parameter, and services has to be declared
// before clock in the class, since members initialise in declaration order.
TaloPlexoSession::TaloPlexoSession(HidDevices& hid_, AudioIODevices& audioDevices_,
                                   plexo::SessionUpdater& firmwareUpdater_, Property<bool>& systemAsleep_,
                                   plexo::SessionMixer& mixer_, TaloPlexoKadraPads* pads_, Property<UIMode>& uiMode_,
                                   Property<bool>& padsFadeActive_, Services services_)
    : Session(hid_, audioDevices_.Hal(), firmwareUpdater_, systemAsleep_, services_.session),
      hidDevices(hid_),
      audioDevices(audioDevices_),
      mixer(mixer_),
      pads(pads_),
      uiMode(uiMode_),
      padsFadeActive(padsFadeActive_),
      systemAsleep(systemAsleep_),
      levelCurve(std::make_unique<DBCurve>(kLevelCurvePoints)),
      services(std::move(services_)),
      clock(services.session.clock != nullptr ? *services.session.clock : plexo::Clock::System()),
      hal(audioDevices_.Hal())
{
    updateNeedAnswers = std::make_unique<plexo::UpdateNeedAnswers>(
        hid_, services.session.firmwareOffers != nullptr ? *services.session.firmwareOffers : plexo::FirmwareOfferList(),
        clock);
    // The reader turns a failed read into nullopt, so counts that were only partly filled in do
    // not reach the cache.
    channelCounts = std::make_unique<plexo::ChannelCountCache>(
        [this](std::uint16_t product, const juce::String& serial) -> std::optional<plexo::ChannelCounts> {
            plexo::ChannelCounts counts;
            if (!ReadDeviceChannelCounts(product, serial, counts.inputs, counts.outputs))
                return std::nullopt;
            return counts;
        });
    // Works on the member, after the move, and comes before the channel handlers are connected.
    FillProcessingDefaults(services.defaults, hid_);
    for (auto& device : systemInputDevices)
        device = std::make_unique<SystemInputDevice>(hal);

    // Device channels: selection, type and the processing switches.
    for (int k = 0; k < kNumDeviceSlots; ++k)
    {
        auto& c = audioDeviceChannels[size_t(k)];
        c.AttachMixSelection(selectedMix);
        // The slot number doubles as the mixer channel type, so the device types have to run from
        // 0 in slot order.
        c.mixerChannelType = static_cast<MixerChannelTypePlexo>(k);
        // Get, edit, Set: each parameter block is changed as a copy and stored whole. The noise
        // gate starts off and the other three start on. The processing handlers are connected
        // further down, so these Sets do not reach OnChannelProcessingChanged.
        auto comp = c.compressor.Get();
        comp.enabled = 1;
        c.compressor.Set(comp);
        auto gate = c.noiseGate.Get();
        gate.enabled = 0;
        c.noiseGate.Set(gate);
        auto sheen = c.sheenex.Get();
        sheen.enabled = 1;
        c.sheenex.Set(sheen);
        auto bass = c.bassolo.Get();
        bass.enabled = 1;
        c.bassolo.Set(bass);
    }

    for (int i = 0; i < 2; ++i)
    {
        auto& v = virtualChannels[size_t(i)];
        v.AttachMixSelection(selectedMix);
        v.name.Set(i == 0 ? "SYSTEM" : "VIRTUAL");
        v.mixerChannelType = static_cast<MixerChannelTypePlexo>(kVirtualChannel1 + i);
        // Starts in the middle of the -24 to 0 dB range set below. No handler is connected yet, so
        // the value gets to the mixer later, through SyncVirtualChannel.
        v.inputLevelDB.Set(-12.0f);
        v.gainMinDB = -24.0f;
        v.gainMaxDB = 0.0f;
        v.stereo.Set(true);
    }

    Keep(DeviceChanged.connect([this](BaseSessionInfo::UID) { OnDeviceListChanged(); }));
    Keep(uiMode.Changed.connect([this](const UIMode& m) { OnUIModeChanged(m); }));
    Keep(systemAsleep.Changed.connect([this](const bool& s) { OnSystemSleepChanged(s); }));

    for (int k = 0; k < kNumDeviceSlots; ++k)
    {
        auto& c = audioDeviceChannels[size_t(k)];
        const auto t = c.mixerChannelType;
        c.inputLevelDB.Set(0.0f);
        c.gainMinDB = -12.0f;
        c.gainMaxDB = 12.0f;

        // A slot without such a property in the mixer gets neither connection, so a pads fade does
        // not refresh its headphones either. Both handlers post their work instead of doing it
        // here, as the signal may come from another thread.
        if (auto* voice = mixer.VoiceUnaltered(t))
        {
            Keep(voice->Changed.connect([this, k](const bool&) { PostHeadphoneRefresh(k); }));
            Keep(padsFadeActive.Changed.connect([this, k](const bool&) { PostHeadphoneRefresh(k); }));
        }

        AttachMixReactions(c, t, false);
        // The handlers just attached react to later changes; these calls bring the mixer in line
        // with the values the channel already has.
        for (int m = 0; m < plexo::kNumMixes; ++m)
        {
            UpdateMixSourceLevel(t, m, c.mixes[size_t(m)].outputLevelDB.Get());
            UpdateMixSourceMute(t, m);
        }

        Keep(c.inputLevelDB.Changed.connect([this, k, t](const float& db) { UpdateInputGain(t, k, db); }));
        Keep(c.solo.Changed.connect([this, t](const bool& v) { PushStreamSolo(t, v); }));
        Keep(c.connected.Changed.connect([this, k](const bool& v) { OnDeviceConnectedChanged(v, k); }));
        // Two or more bits make the channel stereo, wherever they sit: 0b101 has two and gives
        // stereo, 0b100 has one and gives mono, and an empty mask gives mono.
        Keep(c.nonTaloChannelsMask.Changed.connect([&c](const unsigned int& mask) {
            c.stereo.Set(juce::countNumberOfBits(static_cast<juce::uint32>(mask)) >= 2);
        }));
        Keep(c.headphoneIndex.Changed.connect([this, k](const int&) { OnHeadphoneIndexChanged(k); }));
        Keep(c.uid.Changed.connect([this, k](const ChannelUID& u) { OnAudioDeviceUIDChanged(u, k); }));
        Keep(c.compressor.Changed.connect([this, k](const CompressorParams& v) { OnChannelProcessingChanged(k, v); }));
        Keep(c.noiseGate.Changed.connect([this, k](const NoiseGateParams& v) { OnChannelProcessingChanged(k, v); }));
        Keep(c.sheenex.Changed.connect([this, k](const SheenexParams& v) { OnChannelProcessingChanged(k, v); }));
        Keep(c.bassolo.Changed.connect([this, k](const BassoloParams& v) { OnChannelProcessingChanged(k, v); }));
        Keep(c.restoreDefaults.connect([this, &c] {
            const auto p = c.product.Get();
            if (p == 51 || p == 58 || p == 62)
            {
                // The lookup hands out a const record, but firing its signal needs a mutable one.
                // A free record stands for no device and is left alone.
                auto* r = const_cast<Session::Device*>(&FindDevice(c.uid.Get().sessionUID));
                if (!r->IsFree())
                    r->audioFx.restoreDefaults();
            }
        }));
        Keep(c.pad.Changed.connect([this, k](const bool& v) { OnPadChanged(k, v); }));
        Keep(c.hpf.Changed.connect([this, k](const HighPassFiltrable& v) { OnHpfChanged(k, v); }));
        Keep(c.hfBoost.Changed.connect([this, k](const bool& v) { OnHfBoostChanged(k, v); }));
        Keep(c.trimwise.Changed.connect(
            [this, k](const WirelessDevice::TrimwiseMode& v) { OnTrimwiseChanged(k, v); }));
        PushStreamSolo(t, c.solo.Get());
    }

    for (int i = 0; i < 2; ++i)
    {
        auto& v = virtualChannels[size_t(i)];
        const auto t = v.mixerChannelType;
        // A new identity pushes the whole channel again: levels, mutes, input gain and solo.
        Keep(v.uid.Changed.connect([this, i](const ChannelUID&) { SyncVirtualChannel(i); }));
        AttachMixReactions(v, t, false);
        // The index here counts virtual channels, so 0 is SYSTEM and not device slot 0; the
        // channel type passed with it tells the two apart.
        Keep(v.inputLevelDB.Changed.connect([this, i, t](const float& db) { UpdateInputGain(t, i, db); }));
        Keep(v.solo.Changed.connect([this, t](const bool& s) { PushStreamSolo(t, s); }));
        SyncVirtualChannel(i);
    }

    soundsChannel.AttachMixSelection(selectedMix);
    soundsChannel.uid.Set(ChannelUID { { 8, BaseSessionInfo::None }, 1 });
    soundsChannel.name.Set("SOUNDS");
    soundsChannel.stereo.Set(true);
    soundsChannel.colour.Set(juce::Colour(0xFF9EFF00u));
    soundsChannel.mixerChannelType = kSoundsChannel;
    // The last argument sends level changes to SetSoundsLevel instead of UpdateMixSourceLevel.
    AttachMixReactions(soundsChannel, kSoundsChannel, true);
    for (int m = 0; m < plexo::kNumMixes; ++m)
    {
        SetSoundsLevel(m, soundsChannel.mixes[size_t(m)].outputLevelDB.Get());
        UpdateMixSourceMute(kSoundsChannel, m);
    }

    // Keeps soloActive true while at least one strip is soloed. The strip that is changing counts
    // with its incoming value v and the others with their stored one, so the result does not
    // depend on whether v is stored yet. With A and B soloed, clearing A gives false or true,
    // which stays true; clearing B then gives false.
    for (auto t : mixer.StreamStripTypes())
        if (auto* solo = mixer.StreamSolo(t))
            Keep(solo->Changing.connect([this, t](const bool& v) {
                bool any = v;
                for (auto other : mixer.StreamStripTypes())
                    if (other != t)
                        if (auto* s = mixer.StreamSolo(other))
                            any = any || s->Get();
                // Set before the refresh, so the headphone output is worked out with the new solo
                // state.
                soloActive.Set(any);
                RefreshMainHeadphoneOutput();
            }));

    Keep(soundsChannel.solo.Changed.connect([this](const bool& v) { PushStreamSolo(kSoundsChannel, v); }));
    PushStreamSolo(kSoundsChannel, soundsChannel.solo.Get());

    // DeviceChanged reports only what happens after it was connected, so a device of these types
    // that is already connected needs a direct call. One call handles the whole list, hence the
    // break.
    for (const auto& record : devices)
    {
        if (!record.connected.Get())
            continue;
        const int type = record.uid.type;
        if (type == BaseSessionInfo::Wexo2Rx || type == BaseSessionInfo::MirvexRx || type == BaseSessionInfo::Embrelo)
        {
            OnDeviceListChanged();
            break;
        }
    }

    // Connected after the set-up above, so signals sent during it do not queue a save through this
    // chain.
    Keep(LayoutChanged.connect([this] { SessionChanged(); }));
    Keep(AudioDevicesChanged.connect([this] { SessionChanged(); }));
    Keep(SessionChanged.connect([this] { SaveSessionSoon(); }));
    Keep(headphoneMix.Changed.connect([this](const MixTypePlexo& m) { OnHeadphoneMixChanged(m); }));

    // The destructor has to undo these same five pairs, because the mixer's ends can outlive the
    // session's properties.
    Property<MixTypePlexo>::Bind(selectedMix, mixer.FirstRouteMix());
    Property<MixTypePlexo>::Bind(headphoneMix, mixer.SecondRouteMix());
    Property<MixTypePlexo>::Bind(monitorMix, mixer.ThirdRouteMix());
    Property<bool>::Bind(headphoneMute, mixer.HeadphoneMute());
    Property<bool>::Bind(monitorMute, mixer.MonitorMute());

    Keep(headphoneMute.Changed.connect([this](const bool&) { RefreshMainHeadphoneOutput(); }));
    // Runs the handler once for the current mix, so levels and headphone outputs are right before
    // the user changes anything.
    headphoneMix.Notify();

    Keep(hidDevices.TargetRemoved.connect([this](int) { RefreshUpdateRequired(); }));
    Keep(updateNeedAnswers->Answered.connect([this](int) { RefreshUpdateRequired(); }));
    Keep(TransmitterRemoved.connect([this](BaseSessionInfo::UID) { RefreshUpdateRequired(); }));

    // Channel counts are read when a device arrives and again when its audio device is found (it may come
    // up after the device itself).
    const auto refreshCounts = [this](int target) {
        // The target may have no information to give, and receivers are left out; both cases skip
        // the read.
        if (const auto info = hidDevices.GetDeviceInfo(target); info && !plexo::IsReceiverProduct(info->productId))
            channelCounts->Refresh(info->productId, info->serialNumber);
    };
    Keep(hidDevices.TargetAdded.connect(refreshCounts));
    for (auto& record : devices)
        for (auto* input : { record.inputDevice.get(), record.inputDevice2.get() })
            if (input != nullptr)
                Keep(input->found.connect([this, input] {
                    // The identity is read when the signal fires, not when it is connected, so the
                    // counts asked for are those of the device behind this input at that moment.
                    const auto& identity = input->impl->deviceInfo;
                    if (identity && !plexo::IsReceiverProduct(identity->productId))
                        channelCounts->Refresh(identity->productId, identity->serialNumber);
                }));
    Keep(channelCounts->Changed.connect(
        [this](std::uint16_t product, juce::String serial) { OnChannelCountsChanged(product, serial); }));
    // Targets already present will not be announced as added. They are asked for last, once the
    // Changed handler is in place to take the answers.
    for (int target : hidDevices.GetTargets())
        refreshCounts(target);
}

// Order matters: timed and background work stops first, then the links to the mixer and the signal
// handlers go, and the device links are cut last, while the channels still exist.
TaloPlexoSession::~TaloPlexoSession()
{
    juce::Timer::stopTimer();
    saves.reset(); // a save still waiting is written first
    channelCounts.reset(); // a read in progress ends first; the answers still due are dropped
    Property<MixTypePlexo>::Unbind(selectedMix, mixer.FirstRouteMix());
    Property<MixTypePlexo>::Unbind(headphoneMix, mixer.SecondRouteMix());
    Property<MixTypePlexo>::Unbind(monitorMix, mixer.ThirdRouteMix());
    Property<bool>::Unbind(headphoneMute, mixer.HeadphoneMute());
    Property<bool>::Unbind(monitorMute, mixer.MonitorMute());
    monitorMixConnection.disconnect();
    // With the handlers gone, changes made to the channels by the two loops below no longer call
    // back into the session.
    connections.clear();
    // The device links point into records and system input devices that go before the channels.
    for (auto& c : audioDeviceChannels)
        c.CutDeviceConnections();
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        UnbindSystemDevice(audioDeviceChannels[size_t(slot)], slot);
    // Headphone refreshes still in the message queue find a null reference from here on.
    masterReference.clear();
}

// Mute and disabled share one handler, which gets no value and so has to look up the combined
// state itself. Only mix 0 drives the linked levels and mutes, through Changing, while each mix
// reports its own link switch.
void TaloPlexoSession::AttachMixReactions(Channel& channel, MixerChannelTypePlexo t, bool sounds)
{
    for (int m = 0; m < plexo::kNumMixes; ++m)
    {
        auto& mix = channel.mixes[size_t(m)];
        if (sounds)
            Keep(mix.outputLevelDB.Changed.connect([this, m](const float& db) { SetSoundsLevel(m, db); }));
        else
            Keep(mix.outputLevelDB.Changed.connect([this, t, m](const float& db) { UpdateMixSourceLevel(t, m, db); }));
        Keep(mix.mute.Changed.connect([this, t, m](const bool&) { UpdateMixSourceMute(t, m); }));
        Keep(mix.disabled.Changed.connect([this, t, m](const bool&) { UpdateMixSourceMute(t, m); }));
        Keep(mix.link.Changed.connect([this, t, m](const bool& v) { OnLinkChanged(t, m, v); }));
        if (m == 0)
        {
            Keep(mix.outputLevelDB.Changing.connect([this, t](const float& db) { ApplyLinkedLevel(t, db); }));
            Keep(mix.mute.Changing.connect([this, t](const bool& v) { ApplyLinkedMute(t, v); }));
        }
    }
}

void TaloPlexoSession::SetSoundsLevel(int m, float dB)
{
    const auto mix = static_cast<MixTypePlexo>(m);
    if (!mixer.HasBus(mix))
        return;
    // Converts decibels to a linear gain after limiting them: 0 dB gives 1.0, 6 dB about 2.0, and
    // -60 dB or lower gives 0.001, so the gain does not reach zero. A mix without a level for this
    // channel is skipped.
    if (auto* level = mixer.MixLevel(mix, kSoundsChannel))
        level->Set(std::pow(10.0f, juce::jlimit(-60.0f, 6.0f, dB) / 20.0f));
}

// The Set also runs the solo handlers from the constructor, which update soloActive. A type
// without a strip is ignored.
void TaloPlexoSession::PushStreamSolo(MixerChannelTypePlexo t, bool solo)
{
    if (auto* s = mixer.StreamSolo(t))
        s->Set(solo);
}

void TaloPlexoSession::PostHeadphoneRefresh(int slot)
{
    // May run on the audio thread or inside the mixer's lock: only post. The job holds a weak reference, so
    // a job still queued at teardown does nothing.
    juce::WeakReference<TaloPlexoSession> self(this);
    juce::MessageManager::callAsync([self, slot] {
        if (auto* s = self.get())
        {
            // Read when the job runs, so a headphone change made after posting counts; -1 means
            // the slot has no headphone output to refresh.
            const int h = s->audioDeviceChannels[size_t(slot)].headphoneIndex.Get();
            if (h != -1)
                s->RefreshHeadphoneOutput(h);
        }
    });
}

void TaloPlexoSession::SyncVirtualChannel(int i)
{
    if (i < 0 || i > 1)
        return;
    auto& v = virtualChannels[size_t(i)];
    SyncChannelToMixer(v, i);
}

// Pushes the full state, whether or not it changed, for when the mixer may hold values from an
// earlier source.
void TaloPlexoSession::SyncChannelToMixer(Channel& channel, int slot)
{
    const auto t = channel.mixerChannelType;
    for (int m = 0; m < plexo::kNumMixes; ++m)
    {
        UpdateMixSourceLevel(t, m, channel.mixes[size_t(m)].outputLevelDB.Get());
        UpdateMixSourceMute(t, m);
    }
    UpdateInputGain(t, slot, channel.inputLevelDB.Get());
    PushStreamSolo(t, channel.solo.Get());
}

void TaloPlexoSession::OnUIModeChanged(UIMode mode)
{
    RefreshHeadphoneOutputs();
    mixer.SetRecordingsViewActive(mode == kRecordingsView);
}

// Only waking up has work to do. Each occupied slot is treated as if its device had just been
// assigned, then the headphone outputs and the recordings view are set again from current state.
void TaloPlexoSession::OnSystemSleepChanged(bool asleep)
{
    if (asleep)
        return;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        const auto uid = audioDeviceChannels[size_t(slot)].uid.Get();
        if (uid != plexo::EmptyChannelUID())
            OnAudioDeviceUIDChanged(uid, slot);
    }
    RefreshHeadphoneOutputs();
    mixer.SetRecordingsViewActive(uiMode.Get() == kRecordingsView);
}

// A mix outside the range skips the loop but still refreshes the outputs.
void TaloPlexoSession::OnHeadphoneMixChanged(MixTypePlexo mix)
{
    if (mix >= 0 && mix < plexo::kNumMixes)
        for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        {
            auto& c = audioDeviceChannels[size_t(slot)];
            // Notify sends the unchanged level again, which makes UpdateMixSourceLevel run for the
            // newly chosen mix. Empty or disconnected slots have nothing to update.
            if (c.uid.Get() != plexo::EmptyChannelUID() && c.connected.Get())
                c.mixes[size_t(mix)].outputLevelDB.Notify();
        }
    RefreshHeadphoneOutputs();
}

// Uses the clock chosen in the constructor, which is also the one given to updateNeedAnswers, so
// both work on the same time.
std::int64_t TaloPlexoSession::NowMs() const { return static_cast<std::int64_t>(clock.NowMs()); }
