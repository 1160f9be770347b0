#pragma once
// The card of a virtual device ("System", "Virtual"): the channel kind's icon and the device's name.

#include "devices/hid/BaseSessionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The default channel names by kind number 0 to 8 (translation keys); empty for any other number. */
juce::String ChannelKindNames(int kind);

class VirtualDevice : public juce::Component, public juce::DragAndDropContainer
{
public:
    VirtualDevice(BaseSessionInfo::UID uid, int inputChannelBitmap, const juce::String& name);

    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Component ID + commsUID + "#" + the name label's text (escaped). */
    juce::String GetDragDescription() const;

    /** The name label's text as its bytes (the name, translated when it is a key); the label shows it as
        ShownText, since JUCE's text steps misread bytes that are no UTF-8. */
    const juce::String nameText;
    juce::Label nameLabel;
    std::unique_ptr<juce::Drawable> icon;
    std::unique_ptr<juce::Drawable> darkIcon;
    /** The colour of the row that holds the card. */
    juce::Colour colour { 0x00000000u };
    const BaseSessionInfo::UID uid;
    const int inputChannelBitmap;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualDevice)
};
