/*
 * Extends the plain row with a link picture placed within its indent and, while an update is
 * required, the USB plug, both painted over the base row.
 */
#include "ui/firmware/FirmwareItemWireless.h"

#include "ui/firmware/FirmwareArtwork.h"

FirmwareUpdateComponent::ItemWireless::ItemWireless(UID uid_, std::unique_ptr<juce::Drawable> picture_,
                                                    Property<bool>& busy_)
    : Item(uid_, {}, std::move(picture_), busy_, None, false, kIndent),
      link(plexo::firmwareart::CreateWirelessLinkPicture())
{
}

void FirmwareUpdateComponent::ItemWireless::paint(juce::Graphics& g)
{
    Item::paint(g);
    const int w = getWidth(), h = getHeight();
    // The integer halves centre a 15 x 15 box: in a row 55 high its top is 10 + 30 / 2 = 25.
    if (link != nullptr)
        link->drawWithin(g,
                         juce::Rectangle<float>(float(15 + (std::min(w - 15, kIndent) - 15) / 2),
                                                float(10 + (h - 10 - 15) / 2), 15.0f, 15.0f),
                         juce::RectanglePlacement::centred, 1.0f);
    if (UpdateRequired.Get())
        DrawPlug(g);
}

