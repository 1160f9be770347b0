#pragma once
// The drop area of a row on the channel assignment page. It holds the row's card (a device card or a
// virtual-device card, at most one) and takes cards dropped from the lists below the rows or from other rows.

#include "devices/hid/BaseSessionInfo.h"
#include "ui/session_edit/AudioDevice.h"
#include "ui/session_edit/VirtualDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
