#pragma once
// The firmware window's row of a transmitter that a connected receiver reaches over the air. It only shows
// the transmitter's state, with the plug when the transmitter must be connected by USB to be updated. Its code
// is with the other rows' in FirmwareRows.cpp.

#include "ui/firmware/FirmwareItem.h"

#include <memory>

class FirmwareUpdateComponent::ItemWireless : public Item
{
public:
    static constexpr int kIndent = 45;

    ItemWireless(UID uid, std::unique_ptr<juce::Drawable> picture, Property<bool>& busy);
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> link;
};
