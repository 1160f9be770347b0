#pragma once
// The channel assignment page of the session edit wizard: the rows that channels are assigned to, and below
// them the lists of cards to drag onto the rows - one entry per assignable channel of the connected maker
// devices (two for a wireless receiver, with pairing for the receivers that pair) and one per virtual device.
// An entry whose channel sits in a row is disabled, and so is every device entry once four device channels
// are assigned.
//
// The lists are rebuilt from scratch on every refresh. Entries replaced by a rebuild are destroyed after the
// current call returns (posted, coalesced), since a rebuild may run inside a signal that still has the old
// entries' slots to call.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/session/SessionInfo.h"
#include "session/SessionData.h"
#include "ui/session_edit/AudioDevice.h"
#include "ui/session_edit/VirtualDevice.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SessionEditChannelAssignment : public juce::Component, private juce::AsyncUpdater
{
public:
    /** One channel slot of the page. */
    class AssignableChannel
    {
    public:
        /** The device channel or virtual channel the row stands for; the empty value when none. */
        Property<ChannelUID> uid { ChannelUID {} };

        bool HasChannel() const { return uid.Get() != ChannelUID {}; }
    };

    /** An entry of the device list: a card in a white frame, a dimming cover and the pairing link. */
    class AvailableAudioDevice : public juce::Component
    {
    public:
        AvailableAudioDevice(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater,
                             FirmwareWatcher& firmwareWatcher, TaloPlexoSession& session);
        ~AvailableAudioDevice() override;

        void OnUIDChanged(ChannelUID u);
        void UpdatePairingState();

        void mouseDown(const juce::MouseEvent& e) override;
        void enablementChanged() override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        Property<ChannelUID> uid { ChannelUID {} };
        HidDevices& hidDevices;
        FirmwareUpdater& firmwareUpdater;
        FirmwareWatcher& firmwareWatcher;
        TaloPlexoSession& session;
        std::unique_ptr<AudioDevice> card;
        FillComponent overlay { juce::Colour(0x80000000u), 0, 3.0f };
        juce::Label pairLabel;

    private:
        /** The pairing state of the entry's transmitter for receivers 70 and 88; null for other devices and
            for a device that has gone. */
        Property<plexo::records::PairingState>* FindPairingState();

        sigslot::scoped_connection uidConnection, pairingConnection, deviceConnection;
    };

    /** An entry of the virtual-device list. */
    class AvailableVirtualDevice : public juce::Component
    {
    public:
        AvailableVirtualDevice();

        void OnUIDChanged(ChannelUID u);

        void enablementChanged() override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        Property<ChannelUID> uid { ChannelUID {} };
        std::unique_ptr<VirtualDevice> virtualDevice;

    private:
        sigslot::scoped_connection uidConnection;
    };

    SessionEditChannelAssignment(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater,
                                 FirmwareWatcher& firmwareWatcher, TaloPlexoSession& session);
    ~SessionEditChannelAssignment() override;

    void RefreshAvailableAudioDevices();
    void RefreshAvailableVirtualDevices();

    static std::unique_ptr<AudioDevice> MakeAudioDeviceCard(ChannelUID u, HidDevices& hidDevices,
                                                            FirmwareUpdater& firmwareUpdater,
                                                            FirmwareWatcher& firmwareWatcher,
                                                            TaloPlexoSession& session);
    static std::unique_ptr<VirtualDevice> MakeVirtualDeviceCard(BaseSessionInfo::UID uid, int inputChannelBitmap,
                                                                TaloPlexoSession& session);

    void resized() override;

    /** The virtual devices offered: the system one, then the second one. */
    static const ChannelUID kVirtualDevices[2];

    HidDevices& hidDevices;
    FirmwareUpdater& firmwareUpdater;
    FirmwareWatcher& firmwareWatcher;
    TaloPlexoSession& session;

    std::vector<std::unique_ptr<AssignableChannel>> rows;
    std::vector<std::unique_ptr<AvailableAudioDevice>> availableAudioDevices;
    std::vector<std::unique_ptr<AvailableVirtualDevice>> availableVirtualDevices;

private:
    void handleAsyncUpdate() override;
    /** Takes an entry off the page and keeps it until the posted clean-up. */
    void Retire(std::unique_ptr<juce::Component> entry);
    /** The channels in rows, of every kind or only device channels. */
    std::vector<ChannelUID> AssignedChannels(bool devicesOnly) const;
    /** Retires the entries and builds one per channel, disabled when the channel is assigned. */
    template <typename Entry, typename Make>
    void Rebuild(std::vector<std::unique_ptr<Entry>>& entries, const std::vector<ChannelUID>& channels,
                 const std::vector<ChannelUID>& assigned, Make make);

    std::vector<std::unique_ptr<juce::Component>> retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionEditChannelAssignment)
};
