/*
 * Shows the card of one virtual device, named by its channel kind, and swaps it whenever the
 * entry's uid changes; a default uid leaves the entry empty.
 */
#include "ui/session_edit/AvailableVirtualDevice.h"

#include "ui/session_edit/ChannelCards.h"

#include <algorithm>

AvailableVirtualDevice::AvailableVirtualDevice()
{
    uidConnection = uid.Changed.connect([this](const ChannelUID& u) { OnUIDChanged(u); });
}

void AvailableVirtualDevice::OnUIDChanged(ChannelUID u)
{
    if (virtualDevice != nullptr)
    {
        removeChildComponent(virtualDevice.get());
        virtualDevice.reset();
    }
    if (u != ChannelUID {})
    {
        virtualDevice = std::make_unique<VirtualDevice>(u.sessionUID, int(u.inputChannelBitmap),
                                                        ChannelKindNames(u.sessionUID.commsUID));
        virtualDevice->setComponentID("availableVirtualUID#");
        addAndMakeVisible(*virtualDevice);
    }
    resized();
    repaint();
}

void AvailableVirtualDevice::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void AvailableVirtualDevice::paint(juce::Graphics& g)
{
    ChannelCards::PaintEntryFrame(*this, g);
}

void AvailableVirtualDevice::resized()
{
    // One pixel stays free on each side, so the frame shows as a border; the max keeps a collapsed
    // entry from giving the card a negative size.
    if (virtualDevice != nullptr)
        virtualDevice->setBounds(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0));
}
