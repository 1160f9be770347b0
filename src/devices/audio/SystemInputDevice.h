#pragma once
// The input volume of another maker's device, addressed by its audio device UID.
//
// The lookup of such a device is deliberately absent: the implementation finds no device, so `available`
// and `alive` stay false and the mixer session applies the gain in software. The polling around it is
// complete, so a lookup can be added to Impl alone.

#include "core/Property.h"
#include "platform/audio/AudioHal.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>

class SystemInputDevice : public juce::Timer
{
public:
    class ImplBase
    {
    public:
        ImplBase(Property<juce::String>& uid, Property<std::uint8_t>& channel);
        virtual ~ImplBase() = default;
        virtual bool IsAlive() = 0;
        virtual bool IsValid() = 0;
        virtual bool Refresh(bool& found, float& minimum, float& maximum, float& step) = 0;
        virtual void Reset() = 0;

        Property<juce::String>* const uid;
        Property<std::uint8_t>* const channel;
        AudioObjectID deviceId = plexo::kNoAudioObject;
    };

    class Impl : public ImplBase
    {
    public:
        Impl(Property<juce::String>& uid, Property<std::uint8_t>& channel, plexo::AudioHal& hal);
        bool IsAlive() override;
        bool IsValid() override;
        bool Refresh(bool& found, float& minimum, float& maximum, float& step) override;
        void Reset() override;
        void SetVolume(float decibels);
        bool GetVolume(float& decibels);

    private:
        plexo::AudioHal& hal;
    };

    static constexpr int kPollIntervalMs = 200;

    explicit SystemInputDevice(plexo::AudioHal& hal);
    ~SystemInputDevice() override;

    void timerCallback() override;

    Property<juce::String> uid;
    Property<bool> alive { false };
    Property<std::uint8_t> channel { 0 };
    Property<float> volume { 0.0f };
    Property<float> minVolume { 0.0f };
    Property<float> maxVolume { 0.0f };
    Property<float> volumeStep { 1.0f };
    Property<bool> available { false };
    std::unique_ptr<Impl> impl;
    sigslot::scoped_connection volumeConnection;

private:
    void OnUIDChanged(const juce::String& newUid);
    void OnVolumeChanged(float decibels);

    sigslot::scoped_connection uidConnection;
};
