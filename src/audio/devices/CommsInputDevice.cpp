/*
 * Links a volume property to the input volume of the audio device that belongs to the selected
 * target. A target change drops the old lookup and starts a timer; each tick looks the device up
 * until it is valid, then copies its volume into the property. In the other direction, a change of
 * the property is written to the device. Both directions use the device id kept in Impl.
 */
#include "audio/devices/CommsInputDevice.h"

#include "audio/devices/MakerDeviceAudio.h"
#include "audio/devices/InputVolumePoll.h"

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

// Both parts are needed: Refresh can keep an identity with no device id, or lose the identity
// while an old id remains.
bool CommsInputDevice::Impl::IsValid() { return deviceInfo.has_value() && deviceId != plexo::kNoAudioObject; }

bool CommsInputDevice::Impl::Refresh(bool& found, float& minimum, float& maximum, float& step)
{
    deviceInfo = identities.GetIdentity(target->Get());
    if (!deviceInfo)
        return false;
    const auto uid = GetCoreAudioDeviceUID(deviceInfo->productId, deviceInfo->serialNumber);
    // An empty UID counts as no device and is not passed to the HAL.
    deviceId = uid.isEmpty() ? plexo::kNoAudioObject : hal.TranslateUIDToDevice(uid);
    if (deviceId == plexo::kNoAudioObject)
        return false;
    plexo::ReadInputVolumeControl(hal, deviceId, channel->Get(), found, minimum, maximum, step);
    return true;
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

CommsInputDevice::CommsInputDevice(HidDevices* hid, const plexo::HidIdentitySource& identities, plexo::AudioHal& hal)
    : CommsTargeteable(hid), impl(std::make_unique<Impl>(hid, target, channel, identities, hal))
{
    targetConnection = target.Changed.connect(&CommsInputDevice::OnTargetChanged, this);
}

CommsInputDevice::~CommsInputDevice()
{
    // The timer and both connections stop first, so no callback runs on an Impl that has been
    // reset.
    stopTimer();
    targetConnection.disconnect();
    volumeConnection.disconnect();
    impl->Reset();
    plexo::ClearInputVolumeControl(available, minVolume, maxVolume);
}

void CommsInputDevice::OnTargetChanged(int newTarget)
{
    // Makes IsValid() false, so the timerCallback() call below looks up the new target instead of
    // keeping the former device.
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
    // A valid device is not looked up again; an invalid one is, on every tick.
    if (!impl->IsValid())
        plexo::PublishInputVolumeLookup(*impl, minVolume, maxVolume, volumeStep, available);
    if (target.Get() == -1 || !impl->IsValid() || !available.Get() || !impl->IsAlive())
        return;
    float decibels = 0.0f;
    // A failed read leaves the last volume in place.
    if (impl->GetVolume(decibels))
        volume.Set(decibels);
}

void CommsInputDevice::OnVolumeChanged(float decibels)
{
    if (target.Get() != -1 && impl->IsValid())
        impl->SetVolume(decibels);
}
