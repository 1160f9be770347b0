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
#include "ui/session_edit/ColourPickerPopover.h"
#include "ui/session_edit/VirtualDevice.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SessionEditChannelAssignment : public juce::Component, private juce::AsyncUpdater
{
public:
    class AssignableChannel;

    /** A row's drop area: holds the row's card and takes cards dropped from the lists or from other rows. */
    class AssignableDragAndDropTarget : public juce::Component, public juce::DragAndDropTarget
    {
    public:
        explicit AssignableDragAndDropTarget(AssignableChannel& row);
        ~AssignableDragAndDropTarget() override;

        /** Installs a device card (or none); the row's uid follows the card. */
        void SetAudioDevice(std::unique_ptr<AudioDevice> card);
        void SetVirtualDevice(std::unique_ptr<VirtualDevice> card);
        void UpdateCardIds();
        void OnUIDChanged(ChannelUID u);
        void OnColourChanged();

        void resized() override;
        bool isInterestedInDragSource(const SourceDetails& details) override;
        void itemDropped(const SourceDetails& details) override;

        AssignableChannel& row;
        std::unique_ptr<AudioDevice> audioDevice;
        std::unique_ptr<VirtualDevice> virtualDevice;

    private:
        /** Replaces the card in a slot, gives it the row's colour and makes the row's uid follow it. */
        template <typename Card, typename Paint, typename UidOf>
        void Install(std::unique_ptr<Card>& slot, std::unique_ptr<Card> card, Paint paint, UidOf uidOf);
    };

    /** One channel slot of the page. */
    class AssignableChannel : public juce::Component
    {
    public:
        AssignableChannel(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater, FirmwareWatcher& firmwareWatcher,
                          TaloPlexoSession& session, std::function<juce::Colour()> colourSource);
        ~AssignableChannel() override;

        /** The device channel or virtual channel the row stands for; the empty value when none. */
        Property<ChannelUID> uid { ChannelUID {} };
        Property<juce::Colour> colour { juce::Colour(0x00000000u) };
        Property<int> deviceIndex { -1 };
        Property<int> headphoneIndex { -1 };
        Property<int> nonTaloDeviceIndex { -1 };
        Property<int> position { -1 };
        sigslot::signal_st<int> moveRequested;
        sigslot::signal_st<juce::String> insertRequested;
        sigslot::signal_st<> colourRequested;

        HidDevices& hidDevices;
        FirmwareUpdater& firmwareUpdater;
        FirmwareWatcher& firmwareWatcher;
        TaloPlexoSession& session;
        std::function<juce::Colour()> colourSource;

        AssignableDragAndDropTarget dropTarget { *this };
        ClearButton clearButton;
        juce::DrawableButton colourButton { "colour", juce::DrawableButton::ImageFitted };
        std::unique_ptr<juce::Drawable> plusIcon;
        std::unique_ptr<juce::Drawable> headphoneIcon;
        SessionData::AudioDeviceChannelData deviceRecord;
        SessionData::ChannelData virtualRecord;

        bool HasChannel() const { return uid.Get() != ChannelUID {}; }
        /** A row holding a virtual device: commsUID 4 or 5 and type 0. */
        bool IsVirtual() const;
        /** Whether the row's card is another maker's device. */
        bool HoldsNonMakerDevice() const;

        void UpdateButtons();
        /** The first unused palette colour, or transparent black for a product-85 device. */
        void AssignColour();
        void OnUIDChanged(ChannelUID u);
        void OnTargetChanged(int target);
        void OnTransmitterChanged(BaseSessionInfo::UID u);

        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

    private:
        sigslot::scoped_connection targetAdded, targetRemoved, transmitterAdded, transmitterRemoved;
        std::vector<sigslot::scoped_connection> connections;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AssignableChannel)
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

    /** A new empty row inserted at index (appended when negative or past the end); not numbered yet. */
    AssignableChannel& AddAssignment(int index);
    /** Drops empty rows, keeps one trailing empty row (up to eight rows), numbers the rows and rebuilds the
        lists. Rows that leave are destroyed after the current call returns. */
    void RefreshAssignments();
    void RefreshAvailableAudioDevices();
    void RefreshAvailableVirtualDevices();
    /** Rows for every non-empty channel record of the snapshot, in position order (device before virtual). */
    void LoadSessionData(const SessionData& data);
    /** Takes every row off the page (destroyed after the current call returns). */
    void RemoveAllRows();
    /** The first three assignable device channels, the system virtual device and an empty row. */
    void Reset();
    void MoveAssignment(int source, int destination);
    void InsertAssignment(AssignableChannel& row, const juce::String& description);
    void AssignDescription(AssignableChannel& row, const juce::String& description);
    void ShowColourPicker(int position);
    void OnColourPicked(int index);
    void OnEnabledChanged(bool on);

    /** Hover checks posted by layouts and not yet run (at most one). */
    int PendingHoverChecks() const noexcept { return hoverCheckPending ? 1 : 0; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    static std::unique_ptr<AudioDevice> MakeAudioDeviceCard(ChannelUID u, HidDevices& hidDevices,
                                                            FirmwareUpdater& firmwareUpdater,
                                                            FirmwareWatcher& firmwareWatcher,
                                                            TaloPlexoSession& session);
    static std::unique_ptr<VirtualDevice> MakeVirtualDeviceCard(BaseSessionInfo::UID uid, int inputChannelBitmap,
                                                                TaloPlexoSession& session);
    /** The card a device description names; missing or malformed fields read as 0 or empty text. */
    static std::unique_ptr<AudioDevice> CreateAudioDeviceFromDescription(const juce::String& description,
                                                                         HidDevices& hidDevices,
                                                                         FirmwareUpdater& firmwareUpdater,
                                                                         FirmwareWatcher& firmwareWatcher,
                                                                         TaloPlexoSession& session);
    static std::unique_ptr<VirtualDevice> CreateVirtualDeviceFromDescription(const juce::String& description);
    /** The source row position of a description written by a card in a row (0 when missing or malformed);
        -1 for any other description. */
    static int SourcePositionOf(const juce::String& description);
    /** The twelve row colours. */
    static const std::array<juce::Colour, 12>& ChannelColourPalette();

    void resized() override;

    /** The virtual devices offered: the system one, then the second one. */
    static const ChannelUID kVirtualDevices[2];

    Property<bool> enabled { false };
    Property<int> colourEditRow { -1 };
    HidDevices& hidDevices;
    FirmwareUpdater& firmwareUpdater;
    FirmwareWatcher& firmwareWatcher;
    TaloPlexoSession& session;
    juce::Label resetLabel;

    std::vector<std::unique_ptr<AssignableChannel>> rows;
    std::vector<std::unique_ptr<AvailableAudioDevice>> availableAudioDevices;
    std::vector<std::unique_ptr<AvailableVirtualDevice>> availableVirtualDevices;

    ColourPickerPopover colourPopover;
    juce::Label virtualDevicesLabel;
    InfoButton virtualDevicesInfo;
    bool suppressRefresh = false;
    bool resetting = false;

private:
    void handleAsyncUpdate() override;
    juce::Colour PickRowColour() const;
    /** A row is taken off the page and kept until the posted clean-up. */
    void RetireRow(std::unique_ptr<AssignableChannel> row);
    void ScheduleHoverCheck();
    /** Takes an entry off the page and keeps it until the posted clean-up. */
    void Retire(std::unique_ptr<juce::Component> entry);
    /** The channels in rows, of every kind or only device channels. */
    std::vector<ChannelUID> AssignedChannels(bool devicesOnly) const;
    /** Retires the entries and builds one per channel, disabled when the channel is assigned. */
    template <typename Entry, typename Make>
    void Rebuild(std::vector<std::unique_ptr<Entry>>& entries, const std::vector<ChannelUID>& channels,
                 const std::vector<ChannelUID>& assigned, Make make);

    std::vector<std::unique_ptr<juce::Component>> retired;
    bool hoverCheckPending = false;
    sigslot::scoped_connection targetAddedConnection, targetRemovedConnection, deviceConnection;
    sigslot::scoped_connection enabledConnection, colourEditConnection, pickedConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionEditChannelAssignment)
};
