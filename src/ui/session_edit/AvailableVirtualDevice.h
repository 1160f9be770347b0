#pragma once
// An entry of the virtual-device list below the rows of the channel assignment page: the card of one virtual
// device in a white frame, half transparent while it is disabled.

#include "core/Property.h"
#include "core/Signals.h"
#include "session/SessionData.h"
#include "ui/session_edit/VirtualDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
