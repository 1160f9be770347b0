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
#include "ui/session_edit/AssignableChannel.h"
#include "ui/session_edit/AvailableAudioDevice.h"
#include "ui/session_edit/AvailableVirtualDevice.h"
#include "ui/session_edit/ColourPickerPopover.h"
#include "ui/toolkit/DelayedCall.h"
#include "ui/toolkit/DrawnButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SessionEditChannelAssignment : public juce::Component, private juce::AsyncUpdater
{
public:
    /** The page's parts keep their names in its scope. */
    using AssignableDragAndDropTarget = ::AssignableDragAndDropTarget;
    using AssignableChannel = ::AssignableChannel;
    using AvailableAudioDevice = ::AvailableAudioDevice;
    using AvailableVirtualDevice = ::AvailableVirtualDevice;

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
    /** The first three assignable device channels, the system virtual device and an empty row. Never waits
        on a device: one still being asked whether it needs new firmware is left out, and takes its place
        when its answer comes (FollowLateDevices). */
    void Reset();
    /** The device channels that may take a row now, without waiting on a device: a device still being asked
        whether it needs new firmware is left out until its answer comes (the asking starts here). */
    std::vector<ChannelUID> AssignableChannelsNow();
    /** While the rows stay as they are now, each late update-need answer chooses them again as Reset does
        (the late device's channels take their places among the first three). Any other change of the rows
        ends this, and so does loading a session. */
    void FollowLateDevices();
    void MoveAssignment(int source, int destination);
    void InsertAssignment(AssignableChannel& row, const juce::String& description);
    void AssignDescription(AssignableChannel& row, const juce::String& description);
    void ShowColourPicker(int position);
    void OnColourPicked(int index);
    void OnEnabledChanged(bool on);

    /** Hover checks posted by layouts and not yet run (at most one). */
    int PendingHoverChecks() const noexcept { return hoverCheck.IsPending() ? 1 : 0; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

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
    sigslot::scoped_connection targetAddedConnection, targetRemovedConnection, deviceConnection;
    sigslot::scoped_connection enabledConnection, colourEditConnection, pickedConnection, answeredConnection;
    /** The rows (channel and colour) as Reset or the wizard's first step left them; empty when not followed. */
    std::vector<std::pair<ChannelUID, std::uint32_t>> followedRows;
    std::vector<std::pair<ChannelUID, std::uint32_t>> RowsNow() const;
    void OnUpdateNeedAnswered();
    plexo::DelayedCall hoverCheck { [this] {
        for (auto& row : rows)
            row->UpdateButtons();
    } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionEditChannelAssignment)
};
