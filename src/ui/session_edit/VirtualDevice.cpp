/*
 * Shows an input source as a small card with an icon above a name, and starts a drag that carries
 * a text description of it. The constructor settles the name and prepares two versions of the
 * icon. Painting and dragging both read the component ID, so the owner has to set it before the
 * card is shown or dragged.
 */
#include "ui/session_edit/VirtualDevice.h"

#include "core/MixerNumbering.h"
#include "core/ShownText.h"
#include "ui/mixer/InputPanels.h"
#include "ui/toolkit/StripImages.h"
#include "ui/session_edit/DragDescription.h"
#include "ui/toolkit/BrandFonts.h"

juce::String ChannelKindNames(int kind)
{
    static const char* const names[] = { "MIC1",   "MIC2",   "MIC3",    "MIC4",  "SYSTEM",
                                         "VIRTUAL", "STREAM", "MONITOR", "SOUNDS" };
    return kind >= 0 && kind <= 8 ? juce::String(names[kind]) : juce::String();
}

VirtualDevice::VirtualDevice(BaseSessionInfo::UID u, int bitmap, const juce::String& name)
    : nameText(plexo::IsValidUtf8(name) ? juce::translate(name) : name), uid(u), inputChannelBitmap(bitmap)
{
    nameLabel.setText(plexo::ShownText(nameText), juce::dontSendNotification);
    nameLabel.setFont(GetFont(0, 14.0f));
    nameLabel.setJustificationType(juce::Justification::centred);
    // Mouse events pass through the label, so a drag that begins on the name still reaches the
    // card's mouseDrag.
    nameLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(nameLabel);
    icon = CreateChannelTypeIcon(static_cast<MixerChannelTypePlexo>(u.commsUID));
    // Black copy of the icon for paint to use on the coloured square; it stays null when the
    // channel type has no icon.
    if (icon != nullptr)
        darkIcon = strip_images::Recoloured(*icon, juce::Colours::white, juce::Colours::black);
}

juce::String VirtualDevice::GetDragDescription() const
{
    return getComponentID() + juce::String(uid.commsUID) + "#" + plexo::EscapeDescriptionField(nameText);
}

void VirtualDevice::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff181818u));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    auto* drawn = icon.get();
    if (getComponentID().startsWith("channelVirtualUID#"))
    {
        g.setColour(colour);
        // The square spans x 28 to 74, centred on 51. The icon is centred on the card's width, so
        // the two line up on a card 102 pixels wide, the width the label also assumes.
        g.fillRoundedRectangle({ 28.0f, 9.0f, 46.0f, 46.0f }, 4.0f);
        drawn = darkIcon.get();
    }
    if (drawn != nullptr)
        drawn->drawWithin(g, { float(getWidth() - 30) * 0.5f, 18.0f, 30.0f, 30.0f }, juce::RectanglePlacement::centred,
                          1.0f);
}

void VirtualDevice::resized()
{
    nameLabel.setBounds(0, 60, 102, 25);
}

void VirtualDevice::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown() || !isEnabled())
        return;
    auto image = createComponentSnapshot(getLocalBounds(), true, 1.0f);
    image.multiplyAllAlphas(0.6f);
    // The card is its own drag container, so the final true is needed to let the drag travel into
    // other JUCE windows.
    startDragging(GetDragDescription(), this, juce::ScaledImage(image), true);
}
