#pragma once
// What the transport knows of one present device, copied out by value.

#include "devices/hid/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <cstdint>

struct HidDeviceInfo
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;        // the update-mode id while the device waits for firmware
    std::uint16_t usagePage = 0;
    juce::String uniqueId;              // one enumeration of the device, "%d"; "0" when absent
    juce::String name;                  // product name of the supported row that matched; empty when none
    juce::String serialNumber;          // serial number, else the LocationID as "%08X" when non-zero, else empty
    FirmwareVersion firmwareVersion;    // 255.255.255 when unknown
};
