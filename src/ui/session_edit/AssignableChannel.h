#pragma once
// A row of the channel assignment page: a drop area holding at most one card, the clear and colour buttons,
// the headphone number and the colour bar. A row is a view over its uid: the card always matches it.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "session/SessionData.h"
#include "ui/session_edit/AssignableDragAndDropTarget.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class FirmwareUpdater;
class FirmwareWatcher;
class HidDevices;
class TaloPlexoSession;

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
    plexo::Keyless<juce::DrawableButton> colourButton { "colour", juce::DrawableButton::ImageFitted };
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
