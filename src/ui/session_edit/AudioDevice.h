#pragma once
// The draggable card of one input channel of a device on the channel assignment page: a maker device's
// channel (a USB microphone, one input of a two-input microphone, one transmitter of a wireless receiver)
// or one of the four inputs from other makers' devices.
//
// A maker card shows the device's icon, display name and firmware version; it dims while the device is away,
// shows the red update marker while the device needs new firmware and "Updating" while the updater works on
// it. A press makes the device identify itself for at least 1100 ms, or as long as the button is held; with
// the marker, a click asks for the firmware window instead. A drag carries the card's drag description.
//
// Message thread only. The card reads the transport, the session and the updater; it writes only the
// devices' identify properties. It never waits on a device: whether a wireless device needs new firmware
// comes from the session's answers, and the card shows the marker once the device has said so.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/FirmwareVersion.h"
#include "session/SessionData.h"
#include "ui/mixer/MicrophoneStrip.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class FirmwareUpdater;
class FirmwareWatcher;
class HidDevices;
class TaloPlexoSession;

class AudioDevice : public juce::Component, public juce::DragAndDropContainer, public juce::Timer
{
public:
    static constexpr int kIdentifyMs = 1100;

    AudioDevice(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater, FirmwareWatcher& firmwareWatcher,
                TaloPlexoSession& session, ChannelUID uid, std::uint16_t typeCode, const juce::String& name,
                const juce::String& versionText, const juce::String& serialNumber);
    ~AudioDevice() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Re-reads the device: dimming, product change, update marker, version line, display name. */
    void RefreshState();
    /** The name drawn: a Mirvex reads "Mirvex"; like wireless devices get " (n)" by ascending target id. */
    void RefreshDisplayName();
    /** Sets the version line's text: kept as its bytes, shown as the window shows such bytes. */
    void SetVersionText(const juce::String& text);
    void UpdateIcon(bool assigned);
    void OnHidTargetChanged(int target);
    void OnTransmitterChanged(BaseSessionInfo::UID u);

    /** Component ID + commsUID#type#bitmap#product#name#version text#serial, text fields escaped. */
    juce::String GetDragDescription() const;

    Property<bool> assigned { false };

    HidDevices& hidDevices;
    FirmwareUpdater& firmwareUpdater;
    FirmwareWatcher& firmwareWatcher;
    TaloPlexoSession& session;

    const ChannelUID uid;
    std::uint16_t typeCode;
    std::unique_ptr<juce::Drawable> icon;
    /** Set by the available-device list entry; drawn instead of the icon. */
    std::unique_ptr<juce::Drawable> statusIcon;
    juce::String displayName;
    /** Set by the available-device list entry; drawn instead of the display name when not empty. */
    juce::String statusText;
    juce::Label versionLine;
    /** The version line's text as its bytes: a stored or dragged one may hold bytes that are no UTF-8, which
        JUCE's text steps misread (a label takes "\xF0#" for an empty text); the line shows it as ShownText. */
    juce::String versionLineText;
    const juce::String serialNumber;
    WarningIcon warningMarker;
    FillComponent overlay { juce::Colour(0x66000000u), 1, 3.0f };
    std::unique_ptr<plexo::Keyless<juce::DrawableButton>> channelBadge;
    std::unique_ptr<juce::Drawable> inputIcon, inputIconDark;
    juce::String name;
    juce::Colour accentColour { 0x00000000u };
    bool dragStarted = false;
    /** True while this card's press keeps the device identifying; only that card ends it. */
    bool identifying = false;
    const bool isMakerDevice;

private:
    /** Ends the identify that this card started, if it did. */
    void EndIdentify();

    sigslot::scoped_connection targetAdded, targetRemoved, updaterTarget, transmitterAdded, transmitterRemoved;
    sigslot::scoped_connection assignedConnection, updateNeedAnswered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioDevice)
};

/** Sets the identify property that answers for the device channel's type; nothing for other types and for
    a type-22 device without a record. */
void SetDeviceIdentify(TaloPlexoSession& session, BaseSessionInfo::UID u, bool on);

namespace plexo {

/** Whether a uid stands for one of the four inputs from other makers' devices: {0..3, 0, 1}. */
bool IsNonMakerSlot(const ChannelUID& uid) noexcept;

/** "Version 1.2.3" in the current language. */
juce::String VersionText(FirmwareVersion version);

/** The 29 x 29 receiver badge that a list entry shows for a transmitter that is not there. */
std::unique_ptr<juce::Drawable> CreateReceiverBadge();

} // namespace plexo
