/*
 * Follows the audio device named by the UID property with a timer that publishes its state into
 * the other properties. A new UID clears the old state, reconnects the volume handler and polls at
 * once; an empty one stops the polling. As the implementation is never valid, each tick repeats
 * the lookup, which fails and publishes zeros, and volume is neither read nor written.
 */
#include "devices/audio/SystemInputDevice.h"

#include "devices/audio/InputVolumePoll.h"

SystemInputDevice::ImplBase::ImplBase(Property<juce::String>& u, Property<std::uint8_t>& c) : uid(&u), channel(&c) {}

SystemInputDevice::Impl::Impl(Property<juce::String>& u, Property<std::uint8_t>& c, plexo::AudioHal& h)
    : ImplBase(u, c), hal(h)
{
}

bool SystemInputDevice::Impl::IsAlive() { return plexo::IsInputDeviceAlive(hal, deviceId); }

// Another maker's device is never looked up: its gain stays in software.
bool SystemInputDevice::Impl::IsValid() { return false; }

bool SystemInputDevice::Impl::Refresh(bool&, float&, float&, float&) { return false; }

void SystemInputDevice::Impl::Reset() { deviceId = plexo::kNoAudioObject; }

void SystemInputDevice::Impl::SetVolume(float decibels) { plexo::WriteInputVolume(hal, deviceId, channel->Get(), decibels); }

bool SystemInputDevice::Impl::GetVolume(float& decibels)
{
    return plexo::ReadInputVolume(hal, deviceId, channel->Get(), decibels);
}

SystemInputDevice::SystemInputDevice(plexo::AudioHal& hal) : impl(std::make_unique<Impl>(uid, channel, hal))
{
    uidConnection = uid.Changed.connect(&SystemInputDevice::OnUIDChanged, this);
}

SystemInputDevice::~SystemInputDevice()
{
    // The timer stops and the handlers are disconnected before the state is cleared, so clearing
    // it sets off no further work here.
    stopTimer();
    uidConnection.disconnect();
    volumeConnection.disconnect();
    impl->Reset();
    plexo::ClearInputVolumeControl(available, minVolume, maxVolume);
}

void SystemInputDevice::OnUIDChanged(const juce::String& newUid)
{
    impl->Reset();
    plexo::ClearInputVolumeControl(available, minVolume, maxVolume);
    // The old connection goes first, so one volume handler at most is connected.
    volumeConnection.disconnect();
    if (newUid.isEmpty())
    {
        // No tick will follow to update alive, so it is cleared here.
        stopTimer();
        alive.Set(false);
        return;
    }
    volumeConnection = volume.Changed.connect(&SystemInputDevice::OnVolumeChanged, this);
    startTimer(kPollIntervalMs);
    // Polls now instead of leaving the properties stale for the first 200 ms.
    timerCallback();
}

void SystemInputDevice::timerCallback()
{
    if (!impl->IsValid())
        plexo::PublishInputVolumeLookup(*impl, minVolume, maxVolume, volumeStep, available);
    alive.Set(impl->IsAlive());
    if (uid.Get().isEmpty() || !impl->IsValid() || !available.Get() || !alive.Get())
        return;
    float decibels = 0.0f;
    if (impl->GetVolume(decibels))
        volume.Set(decibels);
}

void SystemInputDevice::OnVolumeChanged(float decibels)
{
    if (uid.Get().isNotEmpty() && impl->IsValid())
        impl->SetVolume(decibels);
}
