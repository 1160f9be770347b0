#include "devices/audio/CommsInputDevice.h"

#include "devices/audio/AudioQueries.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "devices/audio/InputVolumePoll.h"

#include <mutex>

CommsInputDevice::ImplBase::ImplBase(HidDevices* hid, Property<int>& t, Property<std::uint8_t>& c)
    : hidDevices(hid), target(&t), channel(&c)
{
}

CommsInputDevice::Impl::Impl(HidDevices* hid, Property<int>& t, Property<std::uint8_t>& c,
                             const plexo::HidIdentitySource& ids, plexo::AudioHal& h)
    : ImplBase(hid, t, c), identities(ids), hal(h)
{
}

bool CommsInputDevice::Impl::IsAlive() { return plexo::IsInputDeviceAlive(hal, deviceId); }

bool CommsInputDevice::Impl::IsValid() { return deviceInfo.has_value() && deviceId != plexo::kNoAudioObject; }

/** The lookup of a target's audio device and its volume control. The identity is read on the message
    thread; the rest asks the audio layer. */
struct CommsInputDevice::Lookup
{
    std::optional<plexo::HidIdentity> identity;
    AudioObjectID deviceId = plexo::kNoAudioObject;
    bool found = false;
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f;

    bool Succeeded() const { return identity.has_value() && deviceId != plexo::kNoAudioObject; }

    void Run(plexo::AudioHal& hal, std::uint8_t channel)
    {
        if (!identity)
            return;
        const auto uid = GetCoreAudioDeviceUID(identity->productId, identity->serialNumber);
        deviceId = uid.isEmpty() ? plexo::kNoAudioObject : hal.TranslateUIDToDevice(uid);
        if (deviceId != plexo::kNoAudioObject)
            plexo::ReadInputVolumeControl(hal, deviceId, channel, found, minimum, maximum, step);
    }

    /** Hands the result to PublishInputVolumeLookup as a lookup that has already run. */
    bool Refresh(bool& f, float& mn, float& mx, float& st) const
    {
        f = found;
        mn = minimum;
        mx = maximum;
        st = step;
        return Succeeded();
    }
};

bool CommsInputDevice::Impl::Refresh(bool& found, float& minimum, float& maximum, float& step)
{
    Lookup lookup;
    lookup.identity = identities.GetIdentity(target->Get());
    lookup.Run(hal, channel->Get());
    deviceInfo = lookup.identity;
    deviceId = lookup.deviceId;
    return lookup.Refresh(found, minimum, maximum, step);
}

void CommsInputDevice::Impl::Reset()
{
    deviceInfo.reset();
    deviceId = plexo::kNoAudioObject;
}

void CommsInputDevice::Impl::SetVolume(float decibels) { plexo::WriteInputVolume(hal, deviceId, channel->Get(), decibels); }

bool CommsInputDevice::Impl::GetVolume(float& decibels)
{
    return plexo::ReadInputVolume(hal, deviceId, channel->Get(), decibels);
}

/** What one poll asked and what the audio layer answered. */
struct CommsInputDevice::Poll
{
    // Asked, on the message thread.
    int target = -1;
    std::uint8_t channel = 0;
    bool lookUp = false;                  // the device is not known yet
    Lookup lookup;                        // its identity, when looked up
    AudioObjectID deviceId = plexo::kNoAudioObject; // the known device
    bool available = false;
    std::uint64_t targetChanges = 0, volumeSets = 0;
    // Answered, on the query thread.
    std::optional<float> volume;
};

/** The part of the object the query thread uses; it outlives the object while work is queued. */
struct CommsInputDevice::Queries
{
    explicit Queries(plexo::AudioHal& h) : hal(h) {}

    plexo::AudioHal& hal;
    std::mutex running;   // held by each piece of work, and by the object's end
    bool gone = false;    // under running: the object is gone, the audio layer may be too
    std::mutex writeLock;
    struct Write
    {
        AudioObjectID device;
        std::uint8_t channel;
        float decibels;
    };
    std::optional<Write> pendingWrite; // under writeLock

    void RunPoll(Poll& poll)
    {
        if (poll.lookUp)
        {
            poll.lookup.Run(hal, poll.channel);
            poll.deviceId = poll.lookup.deviceId;
            poll.available = poll.lookup.Succeeded() && poll.lookup.found;
            if (!poll.lookup.Succeeded())
                return;
        }
        if (poll.target == -1 || !poll.available || !plexo::IsInputDeviceAlive(hal, poll.deviceId))
            return;
        float decibels = 0.0f;
        if (plexo::ReadInputVolume(hal, poll.deviceId, poll.channel, decibels))
            poll.volume = decibels;
    }
};

CommsInputDevice::CommsInputDevice(HidDevices* hid, const plexo::HidIdentitySource& identities, plexo::AudioHal& hal)
    : CommsTargeteable(hid), impl(std::make_unique<Impl>(hid, target, channel, identities, hal)),
      queries(std::make_shared<Queries>(hal)), lifetime(std::make_shared<bool>(true))
{
    targetConnection = target.Changed.connect(&CommsInputDevice::OnTargetChanged, this);
}

CommsInputDevice::~CommsInputDevice()
{
    stopTimer();
    targetConnection.disconnect();
    volumeConnection.disconnect();
    {
        // Waits for work already running; work still queued finds the object gone and asks nothing.
        std::lock_guard<std::mutex> guard(queries->running);
        queries->gone = true;
    }
    impl->Reset();
    plexo::ClearInputVolumeControl(available, minVolume, maxVolume);
}

void CommsInputDevice::OnTargetChanged(int newTarget)
{
    ++targetChanges;
    pollOut = false; // the poll of the old target, if out, is dropped when it comes back
    impl->Reset();
    plexo::ClearInputVolumeControl(available, minVolume, maxVolume);
    volumeConnection.disconnect();
    if (newTarget == -1)
    {
        stopTimer();
        return;
    }
    volumeConnection = volume.Changed.connect(&CommsInputDevice::OnVolumeChanged, this);
    startTimer(kPollIntervalMs);
    timerCallback();
}

void CommsInputDevice::timerCallback()
{
    if (pollOut)
        return; // the audio layer has not answered the last one yet
    auto poll = std::make_shared<Poll>();
    poll->target = target.Get();
    poll->channel = channel.Get();
    poll->targetChanges = targetChanges;
    poll->volumeSets = volumeSets;
    // A valid device is not looked up again; an invalid one is, on every tick.
    poll->lookUp = !impl->IsValid();
    if (poll->lookUp)
        poll->lookup.identity = impl->identities.GetIdentity(poll->target);
    else
    {
        poll->deviceId = impl->deviceId;
        poll->available = available.Get();
    }
    if (!poll->lookUp && (poll->target == -1 || !poll->available))
        return; // nothing to ask
    pollOut = true;
    plexo::AudioQueries::Shared().Post(
        [q = queries, poll] {
            std::lock_guard<std::mutex> guard(q->running);
            if (!q->gone)
                q->RunPoll(*poll);
        },
        [this, alive = std::weak_ptr<bool>(lifetime), poll] {
            if (!alive.expired())
                ApplyPoll(*poll);
        });
}

void CommsInputDevice::ApplyPoll(const Poll& poll)
{
    if (poll.targetChanges != targetChanges)
        return; // asked for an earlier target; the poll of the current one is its own
    pollOut = false;
    if (poll.lookUp)
    {
        impl->deviceInfo = poll.lookup.identity;
        impl->deviceId = poll.lookup.deviceId;
        plexo::PublishInputVolumeLookup(poll.lookup, minVolume, maxVolume, volumeStep, available);
        if (impl->IsValid())
            found();
    }
    // A reading taken before the user's latest set would put the old value back.
    if (poll.volume && poll.volumeSets == volumeSets && target.Get() != -1 && impl->IsValid() && available.Get())
        volume.Set(*poll.volume);
}

void CommsInputDevice::OnVolumeChanged(float decibels)
{
    if (target.Get() == -1 || !impl->IsValid())
        return;
    ++volumeSets;
    {
        std::lock_guard<std::mutex> guard(queries->writeLock);
        const bool waiting = queries->pendingWrite.has_value();
        queries->pendingWrite = Queries::Write { impl->deviceId, channel.Get(), decibels };
        if (waiting)
            return; // the write already queued takes the new value
    }
    plexo::AudioQueries::Shared().Post([q = queries] {
        std::lock_guard<std::mutex> guard(q->running);
        std::optional<Queries::Write> write;
        {
            std::lock_guard<std::mutex> pending(q->writeLock);
            write.swap(q->pendingWrite);
        }
        if (write && !q->gone)
            plexo::WriteInputVolume(q->hal, write->device, write->channel, write->decibels);
    });
}
