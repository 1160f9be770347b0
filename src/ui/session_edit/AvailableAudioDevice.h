#pragma once
// An entry of the device list below the rows of the channel assignment page: the card of one assignable
// device channel in a white frame, a cover that dims it while it is disabled, and the pairing link of the
// wireless receivers that pair.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/session/ModelValueTypes.h"
#include "session/SessionData.h"
#include "ui/session_edit/AudioDevice.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FirmwareUpdater;
class FirmwareWatcher;
class HidDevices;
class TaloPlexoSession;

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

    sigslot::scoped_connection uidConnection, pairingConnection, deviceConnection, answeredConnection;
};
