#pragma once
// Target ids: a device's stable number, the same across re-plugging and runs (the session file stores it).

#include <juce_core/juce_core.h>

#include <cstdint>

/** The target id of a device: CityHash64 (1.0.3, unseeded) of the UTF-8 text
    "<vendor id>#<product id>#<serial text>", low 32 bits as a signed integer. */
int MakeDeviceKey(int vendorId, std::uint16_t productId, const juce::String& serialText);
