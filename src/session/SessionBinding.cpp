// Joining device channels to their devices: cut, decide, copy settings both ways, then sync the mixer.
// Devices that are present but not ready wait in channelsToBind; a 50 ms timer retries them for up to 15 s
// after the last device change.

#include "devices/audio/MakerDeviceAudio.h"
#include "devices/hid/HidDevices.h"
#include "devices/session/UpdateCheck.h"
#include "session/RecordValues.h"
#include "session/TaloPlexoSession.h"

#include <algorithm>
#include <cmath>

namespace {

using plexo::IsOtherMakersDevice;
// Bitmaps 2 and 3 both select the second input's gain mirror, since the test is "not 1".
// UsesSecondFx is narrower: a channel with bitmap 3 takes inputGain2 but the first input's effects
// and high-pass record.
bool UsesSecondInput(const ChannelUID& uid)
{
    return uid.sessionUID.type == BaseSessionInfo::Embrelo && uid.inputChannelBitmap != 1;
}
bool UsesSecondFx(const ChannelUID& uid)
{
    return uid.sessionUID.type == BaseSessionInfo::Embrelo && uid.inputChannelBitmap == 2;
}
// The input bitmap takes no part, so two channels on different inputs of one device match the same
// record.
bool SameDevice(const BaseSessionInfo::UID& a, const BaseSessionInfo::UID& b)
{
    return a.commsUID == b.commsUID && a.type == b.type;
}
void EraseAll(std::vector<ChannelUID>& list, const ChannelUID& uid)
{
    list.erase(std::remove(list.begin(), list.end(), uid), list.end());
}
bool Contains(const std::vector<ChannelUID>& list, const ChannelUID& uid)
{
    return std::find(list.begin(), list.end(), uid) != list.end();
}
// The null tests come before the calls they protect, so an input that has not been created yet
// counts as not ready. A target of -1 does too.
bool InputReady(const CommsInputDevice* input)
{
    return input != nullptr && input->target.Get() != -1 && input->impl != nullptr && input->impl->IsValid();
}

} // namespace

bool TaloPlexoSession::IsUpdateRequired(BaseSessionInfo::UID uid)
{
    // A device whose need must be asked over HID is asked off the message thread (not required until it
    // has answered: a device that needs an update gets no record, so it is not bound meanwhile either); its
    // answer refreshes the channels (RefreshUpdateRequired).
    ++updateChecks;
    // A device without an answer yet counts as needing no update. A negative commsUID skips the
    // lookup and goes straight to the type test.
    if (uid.commsUID >= 0 && updateNeedAnswers->Find(uid.commsUID).value_or(false))
        return true;
    if (uid.type == 13 || uid.type == 14)
        return IsTransmitterUpdateRequired(uid);
    return false;
}

plexo::UpdateNeedAnswers& TaloPlexoSession::ProcessUpdateNeedAnswers()
{
    // A null list, or a pointer to the process-wide one, does not count as the session's own.
    const bool ownList = services.session.firmwareOffers != nullptr
                         && services.session.firmwareOffers != &plexo::FirmwareOfferList();
    if (!ownList && &clock == &plexo::Clock::System())
        return *updateNeedAnswers;
    // Built on first use and kept, so later calls return the same object. It works with the
    // process-wide offers and the system clock even where the session was given others.
    if (processUpdateNeedAnswers == nullptr)
        processUpdateNeedAnswers = std::make_unique<plexo::UpdateNeedAnswers>(hidDevices, plexo::FirmwareOfferList(),
                                                                              plexo::Clock::System());
    return *processUpdateNeedAnswers;
}

bool TaloPlexoSession::IsDeviceReady(const ChannelUID& uid)
{
    // The first record with the same commsUID and type decides. An Embrelo needs both of its
    // inputs ready, even for a channel that uses one of them. A device without a record is not
    // ready.
    for (auto& record : devices)
        if (SameDevice(record.uid, uid.sessionUID))
            return InputReady(record.inputDevice.get())
                   && (uid.sessionUID.type != BaseSessionInfo::Embrelo || InputReady(record.inputDevice2.get()));
    return false;
}

// Returns the first slot whose channel has exactly this uid, bitmap included, or -1. The search
// ends at kNumDeviceSlots, and callers must test for -1 before indexing.
int TaloPlexoSession::SlotOf(const ChannelUID& uid) const
{
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        if (audioDeviceChannels[size_t(slot)].uid.Get() == uid)
            return slot;
    return -1;
}

void TaloPlexoSession::ApplyGainRange(AudioDeviceChannel& channel, int slot, bool valid)
{
    // Without a usable gain control the channel gets -12 to +12 dB. The limits are plain members,
    // so writing them notifies nobody.
    if (!valid)
    {
        channel.gainMinDB = -12.0f;
        channel.gainMaxDB = 12.0f;
    }
    else if (channel.isNonTaloDevice.Get())
    {
        // Outside the device slots there is no system input to ask, and the limits stay as they
        // were.
        if (slot >= 0 && slot < kNumDeviceSlots)
        {
            channel.gainMinDB = systemInputDevices[size_t(slot)]->minVolume.Get();
            channel.gainMaxDB = systemInputDevices[size_t(slot)]->maxVolume.Get();
        }
    }
    else
    {
        const auto uid = channel.uid.Get();
        const auto& record = FindDevice(uid.sessionUID);
        // Must pick the same mirror as BindMakerDevice, or the limits would belong to a different
        // input than the level.
        const auto& mirror = UsesSecondInput(uid) ? record.inputGain2 : record.inputGain;
        channel.gainMinDB = mirror.minGainDB.Get();
        channel.gainMaxDB = mirror.maxGainDB.Get();
    }
}

void TaloPlexoSession::UnbindSystemDevice(AudioDeviceChannel& channel, int slot)
{
    if (slot < 0 || slot >= kNumDeviceSlots)
        return; // the fallback channel has no system input device
    auto& sid = *systemInputDevices[size_t(slot)];
    // The bindings are cut before sid.uid is emptied, so that the clearing stays with the system
    // input and the channel keeps the UID it remembers.
    Property<juce::String>::Unbind(channel.nonTaloDeviceUID, sid.uid);
    Property<bool>::Unbind(sid.alive, channel.connected);
    sid.uid.Set({});
}

void TaloPlexoSession::BindSystemDevice(AudioDeviceChannel& channel, int slot)
{
    if (slot < 0 || slot >= kNumDeviceSlots)
        return;
    auto& sid = *systemInputDevices[size_t(slot)];
    // The UID comes from the session file: it is only compared with the enumerated devices' UIDs.
    Property<juce::String>::Bind(channel.nonTaloDeviceUID, sid.uid);
    Property<bool>::Bind(sid.alive, channel.connected);
    ApplyGainRange(channel, slot, sid.available.Get());
    // While a binding runs, volume reports are dropped, so the level stored in the channel is not
    // overwritten before SyncChannelToMixer has run.
    channel.deviceConnections[0] = sid.volume.Changed.connect([this, &channel](const float& db) {
        if (!bindingInProgress)
            channel.inputLevelDB.Set(db);
    });
    channel.deviceConnections[1] = sid.available.Changed.connect(
        [this, &channel, slot](const bool& valid) { ApplyGainRange(channel, slot, valid); });
}

// Moves a channel to the device its uid names. Old links go first, then the channel is bound to a
// system input or a maker device, or left disconnected. Early returns leave out the mixer sync.
// Nothing happens while session data is being applied.
void TaloPlexoSession::OnAudioDeviceUIDChanged(ChannelUID uid, int slot)
{
    if (applyingSessionData || slot < 0 || slot > kFallbackSlot)
        return;
    auto& channel = audioDeviceChannels[size_t(slot)];
    const bool wasBinding = bindingInProgress;
    bindingInProgress = true;
    // Puts the earlier value back on each way out. A nested call therefore restores true, not
    // false, and the outer binding stays guarded until it ends.
    struct Restore
    {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore { bindingInProgress, wasBinding };

    // The old device's signals must be cut before new links are made, or they would go on writing
    // into a channel that now stands for another device.
    channel.CutDeviceConnections();
    UnbindSystemDevice(channel, slot);

    if (IsOtherMakersDevice(channel.uid.Get()))
        BindSystemDevice(channel, slot);
    else
    {
        const auto& record = FindDevice(uid.sessionUID);
        const bool update = IsUpdateRequired(uid.sessionUID);
        // A free record means the device is not there. Both this and a required update end with
        // the channel disconnected; updateRequired tells the two apart.
        if (record.IsFree() || update)
        {
            channel.connected.Set(false);
            channel.updateRequired.Set(update);
            RefreshHeadphoneOutputs();
            for (int m = 0; m < plexo::kNumMixes; ++m)
                UpdateMixSourceMute(channel.mixerChannelType, m);
            return;
        }
        if (!IsDeviceReady(uid))
        {
            // The device is present but cannot be bound yet. The list pass queues unconnected
            // channels like this one and starts the timer, whose ticks call back here once
            // IsDeviceReady holds.
            OnDeviceListChanged();
            return;
        }
        BindMakerDevice(channel, uid, slot);
    }
    // Runs with bindingInProgress still set, because the flag is restored when the function's
    // scope ends.
    SyncChannelToMixer(channel, slot);
}

// Expects a present, ready device and freshly cut links. For each setting it decides which side
// wins at the start, copies that value across, then connects the record's Changed signal for later
// changes. Each kind of setting has its own fixed index in links, and the scoped connections end
// with the channel that their handlers refer to.
void TaloPlexoSession::BindMakerDevice(AudioDeviceChannel& channel, const ChannelUID& uid, int slot)
{
    // FindDevice gives a const reference, but the settings below are written into the session's
    // own record, so a copy would not do.
    auto& record = *const_cast<Session::Device*>(&FindDevice(uid.sessionUID));
    const auto info = hidDevices.GetDeviceInfo(uid.sessionUID.commsUID);
    const int type = uid.sessionUID.type;
    auto& links = channel.deviceConnections;

    channel.connected.ForceSet(true);
    channel.updateRequired.Set(false);
    // Two set bits mean two inputs feed the strip: bitmap 3 is stereo, 1 and 2 are mono.
    channel.stereo.Set(juce::countNumberOfBits(static_cast<juce::uint32>(uid.inputChannelBitmap)) == 2);

    // Counts not read yet keep the channel's own; it takes them when they are.
    if (const auto counts = info.has_value() ? KnownDeviceChannelCounts(info->productId, info->serialNumber)
                                             : plexo::ChannelCounts {})
    {
        channel.numDeviceChannels.Set(counts->inputs);
        channel.numDeviceOutputChannels.Set(counts->outputs);
    }

    auto& mirror = UsesSecondInput(uid) ? record.inputGain2 : record.inputGain;
    ApplyGainRange(channel, slot, mirror.hasGainControl.Get());
    links[0] = mirror.gainDB.Changed.connect([this, &channel](const float& db) {
        if (!bindingInProgress)
            channel.inputLevelDB.Set(db);
    });
    links[1] = mirror.hasGainControl.Changed.connect(
        [this, &channel, slot](const bool& valid) { ApplyGainRange(channel, slot, valid); });

    // The type is read when the level arrives, not captured at binding time.
    const auto levelRule = [&channel](std::uint8_t v) {
        return HeadphoneLevelFromDevice(channel.uid.Get().sessionUID.type, v);
    };
    if (channel.product.Get() == 53)
    {
        // Headphone index 0 to 3 maps to mixes 1 to 4, so index 2 sets mixes[3]. An index of -1
        // means no headphone output and changes nothing; mix 0 is not reachable from here.
        links[2] = record.inputControl.level.Changed.connect([&channel, levelRule](const std::uint8_t& v) {
            const int h = channel.headphoneIndex.Get();
            if (h >= 0 && h <= 3)
                channel.mixes[size_t(h + 1)].outputLevelDB.Set(levelRule(v));
        });
        // Changed reports later changes, so the level the record already holds is copied once by
        // hand.
        const int h = channel.headphoneIndex.Get();
        if (h >= 0 && h <= 3)
            channel.mixes[size_t(h + 1)].outputLevelDB.Set(levelRule(record.inputControl.level.Get()));
    }

    if (type >= 15 && type <= 24)
    {
        // With bitmap 2 the effects come from audioFx2; with 1 or 3 they come from audioFx.
        auto& fxRecord = UsesSecondFx(uid)
                             ? *const_cast<Session::Device*>(&FindDevice({ uid.sessionUID.commsUID, BaseSessionInfo::Embrelo }))
                             : record;
        auto& fx = UsesSecondFx(uid) ? fxRecord.audioFx2 : fxRecord.audioFx;
        const auto product = channel.product.Get();
        // The generation the device reports (the constructor fills every unset default service).
        const auto version = services.defaults.brisaFxVersion(uid.sessionUID);
        // Decides who owns the processing values. For these types and products the device's record
        // fills the channel; for the others the channel takes the product's defaults and sends
        // them to the device.
        if (type == 23 || type == 24 || product == 51 || product == 58 || product == 62)
        {
            auto sheen = plexo::SheenexFromRecord(fx.sheenex.Get());
            // The on/off switch stays the channel's, as it is the one part of each processor the
            // session file stores. If the record says on and the channel was saved off, it stays
            // off. The three processors below follow the same rule.
            sheen.enabled = channel.sheenex.Get().enabled;
            channel.sheenex.Set(sheen);
            auto bass = plexo::BassoloFromRecord(fx.bassolo.Get());
            bass.enabled = channel.bassolo.Get().enabled;
            channel.bassolo.Set(bass);
            auto gate = plexo::FromRecord(fx.noiseGate.Get());
            gate.enabled = channel.noiseGate.Get().enabled;
            channel.noiseGate.Set(gate);
            auto comp = plexo::FromRecord(fx.compressor.Get());
            comp.enabled = channel.compressor.Get().enabled;
            channel.compressor.Set(comp);
            // The protocol generation is the device's; no one needs to hear of it.
            const_cast<CompressorParams&>(channel.compressor.Get()).mode = version;
            // Later changes are taken whole, including the enabled flag that the first copy held
            // back.
            links[3] = fx.sheenex.Changed.connect(
                [&channel](const plexo::records::SheenexParams& v) { channel.sheenex.Set(plexo::SheenexFromRecord(v)); });
            links[4] = fx.bassolo.Changed.connect(
                [&channel](const plexo::records::BassoloParams& v) { channel.bassolo.Set(plexo::BassoloFromRecord(v)); });
            links[5] = fx.noiseGate.Changed.connect(
                [&channel](const plexo::records::NoiseGateParams& v) { channel.noiseGate.Set(plexo::FromRecord(v)); });
            links[6] = fx.compressor.Changed.connect(
                [&channel](const plexo::records::CompressorParams& v) { channel.compressor.Set(plexo::FromRecord(v)); });
        }
        else
        {
            // The product id reported over HID is preferred; the channel's own product stands in
            // when there is no device info.
            const auto code = info.has_value() ? info->productId : product;
            auto comp = channel.compressor.Get();
            // Set before the defaults service receives comp, so the service is handed the device's
            // generation along with the values.
            comp.mode = version;
            auto gate = channel.noiseGate.Get();
            auto sheen = channel.sheenex.Get();
            auto bass = channel.bassolo.Get();
            services.defaults.compressor(comp, code);
            services.defaults.noiseGate(gate, code);
            services.defaults.sheenex(sheen, code);
            services.defaults.bassolo(bass, code);
            channel.compressor.Set(comp);
            channel.noiseGate.Set(gate);
            channel.sheenex.Set(sheen);
            channel.bassolo.Set(bass);
            // Pushed after the Set calls and read back from the channel, so the device is sent
            // what the properties hold by then.
            PushCompressorParams(uid.sessionUID, uid.inputChannelBitmap, channel.compressor.Get());
            PushNoiseGateParams(uid.sessionUID, uid.inputChannelBitmap, channel.noiseGate.Get());
            PushSheenexParams(uid.sessionUID, uid.inputChannelBitmap, channel.sheenex.Get());
            PushBassoloParams(uid.sessionUID, uid.inputChannelBitmap, channel.bassolo.Get());
        }
    }

    if (type == 21 || type == 16)
    {
        // At binding the channel's pad wins and goes to the device. The link back is made
        // afterwards, for product 26.
        PushPad(uid.sessionUID, channel.pad.Get());
        if (channel.product.Get() == 26)
            links[7] = record.viskoStilo.pad.Changed.connect([this, &channel](const bool& v) {
                if (bindingInProgress || syncingDeviceSetting)
                    return;
                // Marks the change as coming from the device, and a further pad report that
                // arrives while it is set is ignored. That stops the two sides from answering each
                // other in a loop.
                syncingDeviceSetting = true;
                const int own = channel.uid.Get().sessionUID.type;
                if (own == 21 || own == 16)
                    channel.pad.Set(v);
                syncingDeviceSetting = false;
            });
    }

    // Types 15 to 21, 23 and 24 have the filter setting; 22 is left out. The handler tests again,
    // because the channel's uid may have changed by the time it runs.
    const auto hpfType = [](int t) { return (t >= 15 && t <= 21) || t == 23 || t == 24; };
    if (hpfType(type))
    {
        auto& target = UsesSecondFx(uid) ? record.hpf2 : record.hpf;
        // The channel's filter is written to the record before the link exists, so this write does
        // not come back as a device change.
        target.ForceSet(plexo::ToRecord(channel.hpf.Get()));
        links[8] = target.Changed.connect([&channel, hpfType](const plexo::records::HighPassFiltrable& v) {
            if (hpfType(channel.uid.Get().sessionUID.type))
                channel.hpf.Set(plexo::FromRecord(v));
        });
    }

    if (type == 16 || type == 19 || type == 21)
    {
        PushHfBoost(uid.sessionUID, channel.hfBoost.Get());
        // Each of these products keeps the setting in its own part of the record. For a product
        // not listed the value is still pushed, but no link back is made.
        Property<bool>* source = nullptr;
        switch (channel.product.Get())
        {
            case 26: source = &record.viskoStilo.hfBoost; break;
            case 28: source = &record.viskoLite2.hfBoost; break;
            case 58: source = &record.orlaTenor.hfBoost; break;
            default: break;
        }
        if (source != nullptr)
            links[9] = source->Changed.connect([&channel](const bool& v) {
                const int own = channel.uid.Get().sessionUID.type;
                if (own == 16 || own == 19 || own == 21)
                    channel.hfBoost.Set(v);
            });
    }

    // The device's mute drives the channel's first mix and no other. No value is copied at
    // binding; the mute follows from the next change on.
    if (type == 17 || type == 20 || type == 22 || type == 23)
        links[10] = GetInputMuteProperty(uid.sessionUID).Changed.connect(
            [&channel](const bool& v) { channel.mixes[0].mute.Set(v); });

    const auto product = channel.product.Get();
    if (product == 68 || product == 86 || product == 99)
    {
        auto& wireless = GetModelInfo(uid.sessionUID);
        // The two enums are converted by number, so their values must stay in step.
        wireless.trimwiseMode.Set(static_cast<plexo::records::TrimwiseMode>(channel.trimwise.Get()));
        // Product 68 receives the channel's mode but does not report changes back into it.
        if (product != 68)
            links[11] = wireless.trimwiseMode.Changed.connect([&channel](const plexo::records::TrimwiseMode& v) {
                channel.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(v));
            });
    }
}

// Compares the slots with the devices now present and sorts them into the two waiting lists. A uid
// leaves one list before it enters the other, so a device that comes and goes quickly is not
// queued for both. The bindings themselves happen on the timer.
void TaloPlexoSession::OnDeviceListChanged()
{
    ++deviceListRebuilds;
    std::vector<BaseSessionInfo::UID> present;
    for (const auto& record : devices)
        if (record.connected.Get() && !record.IsFree())
            present.push_back(record.uid);

    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        const auto uid = c.uid.Get();
        // Another maker's channel follows its system input through the connected binding, so it is
        // not queued here.
        if (IsOtherMakersDevice(uid))
            continue;
        const bool found = std::any_of(present.begin(), present.end(),
                                       [&](const BaseSessionInfo::UID& u) { return SameDevice(u, uid.sessionUID); });
        if (!found)
        {
            EraseAll(channelsToBind, uid);
            // A channel that is already disconnected needs no unbinding, and the Contains test
            // keeps repeated list changes from adding duplicates.
            if (c.connected.Get() && !Contains(channelsToUnbind, uid))
                channelsToUnbind.push_back(uid);
        }
        else
        {
            EraseAll(channelsToUnbind, uid);
            // Connected channels are left alone, and a device that needs an update is not queued,
            // since it would be refused at binding.
            if (!Contains(channelsToBind, uid) && !c.connected.Get() && !IsUpdateRequired(uid.sessionUID))
                channelsToBind.push_back(uid);
        }
    }

    if (!channelsToBind.empty() || !channelsToUnbind.empty())
    {
        // With entries pending, a new list change restarts the window: a change 10 s into a 15 s
        // window moves its end to 25 s after the first.
        bindingStartMs = NowMs();
        juce::Timer::startTimer(kBindingIntervalMs);
    }
}

void TaloPlexoSession::timerCallback()
{
    const auto elapsed = NowMs() - bindingStartMs;

    // The lists are tidied after both walks, from the connected state the walks left behind.
    // Success is thus read from the channel rather than reported by the binding call.
    WalkPending(channelsToBind, true);
    WalkPending(channelsToUnbind, false);

    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        if (c.isNonTaloDevice.Get())
            continue;
        const auto uid = c.uid.Get();
        if (c.connected.Get())
            EraseAll(channelsToBind, uid);
        else
            EraseAll(channelsToUnbind, uid);
        // Set after the erasing above, so a channel bound in this tick stops showing as waiting at
        // once.
        c.waitingForDevice.Set(Contains(channelsToBind, uid));
    }

    // The time limit is tested first, so waiting marks are cleared even with entries left.
    // Otherwise the timer stops as soon as both lists are empty.
    if (elapsed > kBindingWindowMs)
        GiveUpBinding();
    else if (channelsToBind.empty() && channelsToUnbind.empty())
        juce::Timer::stopTimer();
}

void TaloPlexoSession::WalkPending(std::vector<ChannelUID>& list, bool onlyReady)
{
    // Bindings set off reactions that may edit the lists: walk a copy and check each entry is still wanted.
    const auto entries = list;
    for (const auto& entry : entries)
    {
        if (!Contains(list, entry))
            continue;
        const int slot = SlotOf(entry);
        if (slot < 0)
        {
            EraseAll(list, entry); // no channel carries this device any more
            continue;
        }
        // Entries skipped here stay in the list for the next tick. Unbinding has no such test,
        // because its device is gone and could not become ready.
        if (onlyReady && (audioDeviceChannels[size_t(slot)].connected.Get() || !IsDeviceReady(entry)))
            continue;
        OnAudioDeviceUIDChanged(entry, slot);
    }
}

// Ends the retries but leaves the lists as they are. Entries still pending are taken up again when
// the next list change restarts the timer.
void TaloPlexoSession::GiveUpBinding()
{
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        audioDeviceChannels[size_t(slot)].waitingForDevice.Set(false);
    juce::Timer::stopTimer();
}
