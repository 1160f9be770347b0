#pragma once
// The input volume of a maker USB device, found through its HID identity, as properties.
//
// Once a target is set the object polls every 200 ms: until the audio device is found it looks it up again
// each tick (publishing whether it has an input volume in dB at `channel` and its range); afterwards it reads
// the volume into `volume`. Setting `volume` writes it to the device.
//
// The timer runs on the message thread, but every audio-layer call runs on the shared query thread
// (AudioQueries) and its result comes back as a message: a slow audio layer makes this device's figures late,
// never the window. A tick while the previous poll is still out asks nothing; a poll that comes back after
// the target changed, or after the user set the volume, does not overwrite what is newer. Volume writes
// keep only the latest value while one is waiting.

#include "devices/audio/CommsTargeteable.h"
#include "devices/audio/HidIdentitySource.h"
#include "platform/audio/AudioHal.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
#include <optional>

class CommsInputDevice : public juce::Timer, public CommsTargeteable
{
public:
    /** The audio side: finds the device and reads and writes its volume. */
    class ImplBase
    {
    public:
        ImplBase(HidDevices* hid, Property<int>& target, Property<std::uint8_t>& channel);
        virtual ~ImplBase() = default;
        virtual bool IsAlive() = 0;
        virtual bool IsValid() = 0;
        virtual bool Refresh(bool& found, float& minimum, float& maximum, float& step) = 0;
        virtual void Reset() = 0;

        HidDevices* const hidDevices;
        Property<int>* const target;
        Property<std::uint8_t>* const channel;
        std::optional<plexo::HidIdentity> deviceInfo;
    };

    class Impl : public ImplBase
    {
    public:
        Impl(HidDevices* hid, Property<int>& target, Property<std::uint8_t>& channel,
             const plexo::HidIdentitySource& identities, plexo::AudioHal& hal);
        bool IsAlive() override;
        bool IsValid() override;
        bool Refresh(bool& found, float& minimum, float& maximum, float& step) override;
        void Reset() override;
        void SetVolume(float decibels);
        bool GetVolume(float& decibels);

        AudioObjectID deviceId = plexo::kNoAudioObject;

    private:
        friend class CommsInputDevice; // its poll reads the identity on the message thread
        const plexo::HidIdentitySource& identities;
        plexo::AudioHal& hal;
    };

    static constexpr int kPollIntervalMs = 200;

    CommsInputDevice(HidDevices* hidDevices, const plexo::HidIdentitySource& identities, plexo::AudioHal& hal);
    ~CommsInputDevice() override;

    /** Starts a poll (see above); its result arrives later, as a message. */
    void timerCallback() override;

    Property<std::uint8_t> channel { 0 };
    Property<float> volume { 0.0f };
    Property<float> minVolume { 0.0f };
    Property<float> maxVolume { 0.0f };
    Property<float> volumeStep { 1.0f };
    Property<bool> available { false };
    /** A lookup found the target's audio device (message thread). */
    sigslot::signal_st<> found;
    std::unique_ptr<Impl> impl;
    sigslot::scoped_connection volumeConnection;

private:
    struct Lookup;
    struct Poll;
    struct Queries;

    void OnTargetChanged(int newTarget);
    void OnVolumeChanged(float decibels);
    void ApplyPoll(const Poll& poll);

    sigslot::scoped_connection targetConnection;
    std::shared_ptr<Queries> queries;        // shared with the work on the query thread
    std::shared_ptr<bool> lifetime;          // results check it before they touch the object
    bool pollOut = false;                    // a poll is on the query thread
    std::uint64_t targetChanges = 0;         // a poll of an earlier target is dropped
    std::uint64_t volumeSets = 0;            // a reading taken before the latest set is dropped
};
