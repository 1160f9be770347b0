/*
 * Keeps one row's card in step with the row's uid and colour, and turns drops on the area into
 * changes of the row. Control runs both ways: a dropped card is installed first and the row's uid
 * then follows it, while a uid that arrives through OnUIDChanged picks, reuses or builds the
 * matching card. Both ways meet in Install, which colours the card, names it by the row's position
 * and publishes its uid. Drops that concern more than this row are handed to the row's
 * insertRequested and moveRequested.
 */
#include "ui/session_edit/AssignableDragAndDropTarget.h"

#include "session/SessionLayout.h"
#include "ui/session_edit/AssignableChannel.h"
#include "ui/session_edit/ChannelCards.h"

namespace {

bool StartsWithAny(const juce::String& s, std::initializer_list<const char*> prefixes)
{
    for (auto* p : prefixes)
        if (s.startsWith(p))
            return true;
    return false;
}

} // namespace

AssignableDragAndDropTarget::AssignableDragAndDropTarget(AssignableChannel& r) : row(r)
{
}

AssignableDragAndDropTarget::~AssignableDragAndDropTarget() = default;

template <typename Card, typename Paint, typename UidOf>
void AssignableDragAndDropTarget::Install(std::unique_ptr<Card>& slot,
                                                                        std::unique_ptr<Card> card, Paint paint,
                                                                        UidOf uidOf)
{
    // The old card leaves the component tree before the move assignment destroys it.
    if (slot != nullptr)
        removeChildComponent(slot.get());
    slot = std::move(card);
    if (slot != nullptr)
    {
        paint(*slot, row.colour.Get());
        slot->repaint();
        addAndMakeVisible(*slot);
    }
    // The slot, colour and component ID are settled before the uid is published. If the uid change
    // leads back to OnUIDChanged, that method finds a matching card and keeps it instead of
    // building another. An empty slot publishes the empty uid.
    UpdateCardIds();
    row.uid.Set(slot != nullptr ? uidOf(*slot) : ChannelUID {});
    resized();
}

void AssignableDragAndDropTarget::SetAudioDevice(std::unique_ptr<AudioDevice> card)
{
    Install(
        audioDevice, std::move(card), [](AudioDevice& c, juce::Colour colour) { c.accentColour = colour; },
        [](AudioDevice& c) { return c.uid; });
}

void AssignableDragAndDropTarget::SetVirtualDevice(std::unique_ptr<VirtualDevice> card)
{
    // The uid is put together from the same two values that OnUIDChanged compares, the card's uid
    // and its input bitmap.
    Install(
        virtualDevice, std::move(card), [](VirtualDevice& c, juce::Colour colour) { c.colour = colour; },
        [](VirtualDevice& c) { return ChannelUID { c.uid, std::uint32_t(c.inputChannelBitmap) }; });
}

void AssignableDragAndDropTarget::UpdateCardIds()
{
    const auto position = juce::String(row.position.Get());
    if (audioDevice != nullptr)
    {
        // The ID opens the card's drag description, so a row at position 3 yields
        // "channelAudioUID#3#" and a drop elsewhere can read the source position from it.
        audioDevice->setComponentID("channelAudioUID#" + position + "#");
        audioDevice->assigned.Set(true);
    }
    if (virtualDevice != nullptr)
        virtualDevice->setComponentID("channelVirtualUID#" + position + "#");
}

void AssignableDragAndDropTarget::OnUIDChanged(ChannelUID u)
{
    // Empties a slot without touching row.uid. Going through SetAudioDevice with a null card would
    // publish an empty uid over the one being handled.
    const auto dropCard = [this](auto& card) {
        if (card != nullptr)
        {
            removeChildComponent(card.get());
            card.reset();
        }
    };
    if (u == ChannelUID {})
    {
        dropCard(audioDevice);
        dropCard(virtualDevice);
    }
    else if (plexo::IsVirtualDeviceUID(u))
    {
        dropCard(audioDevice);
        // A virtual card counts as the same only if both uid and bitmap agree; a changed bitmap
        // alone builds a new card.
        if (!(virtualDevice != nullptr && virtualDevice->uid == u.sessionUID
              && std::uint32_t(virtualDevice->inputChannelBitmap) == u.inputChannelBitmap))
            SetVirtualDevice(ChannelCards::MakeVirtualDeviceCard(u.sessionUID, int(u.inputChannelBitmap), row.session));
    }
    else
    {
        dropCard(virtualDevice);
        if (!(audioDevice != nullptr && audioDevice->uid == u))
            SetAudioDevice(ChannelCards::MakeAudioDeviceCard(u, row.hidDevices, row.firmwareUpdater,
                                                             row.firmwareWatcher, row.session));
    }
    resized();
}

void AssignableDragAndDropTarget::OnColourChanged()
{
    if (audioDevice != nullptr)
    {
        audioDevice->accentColour = row.colour.Get();
        audioDevice->repaint();
    }
    if (virtualDevice != nullptr)
    {
        virtualDevice->colour = row.colour.Get();
        virtualDevice->repaint();
    }
}

void AssignableDragAndDropTarget::resized()
{
    // Centres a 100 x 100 box: an area of 140 x 120 puts it at (20, 10).
    const juce::Rectangle<int> box((getWidth() - 100) / 2, (getHeight() - 100) / 2, 100, 100);
    if (audioDevice != nullptr)
        audioDevice->setBounds(box);
    if (virtualDevice != nullptr)
        virtualDevice->setBounds(box);
}

bool AssignableDragAndDropTarget::isInterestedInDragSource(
    const SourceDetails& details)
{
    return details.description.isString()
        && StartsWithAny(details.description.toString(),
                         { "availableAudioUID#", "availableVirtualUID#", "channelAudioUID#", "channelVirtualUID#" });
}

void AssignableDragAndDropTarget::itemDropped(const SourceDetails& details)
{
    // A device card let go over its own area changes nothing.
    if ((audioDevice != nullptr && details.sourceComponent.get() == audioDevice.get())
        || !isInterestedInDragSource(details))
        return;
    const auto description = details.description.toString();
    if (description.startsWith("availableAudioUID#") || description.startsWith("availableVirtualUID#"))
    {
        // An occupied row keeps its card here and passes the description on.
        if (row.HasChannel())
        {
            row.insertRequested(description);
            return;
        }
        if (description.startsWith("availableAudioUID#"))
        {
            SetAudioDevice(ChannelCards::CreateAudioDeviceFromDescription(description, row.hidDevices,
                                                                          row.firmwareUpdater, row.firmwareWatcher,
                                                                          row.session));
            // Product 85 gets a transparent row colour and returns before colourSource is asked
            // for one.
            if (audioDevice != nullptr && audioDevice->typeCode == 85)
            {
                row.colour.Set(juce::Colour(0x00000000u));
                return;
            }
        }
        else
        {
            SetVirtualDevice(ChannelCards::CreateVirtualDeviceFromDescription(description));
        }
        // The colour comes after the card, so it reaches the new card through OnColourChanged;
        // without a colourSource it is transparent.
        row.colour.Set(row.colourSource ? row.colourSource() : juce::Colour(0x00000000u));
        return;
    }
    // A card from a row: the source row's position comes first.
    row.moveRequested(ChannelCards::SourcePositionOf(description));
}
