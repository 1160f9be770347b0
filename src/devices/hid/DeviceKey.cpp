/*
 * Hashes a device's identifying text into its target id.
 */
#include "devices/hid/DeviceKey.h"

#include "core/CityHash.h"

int MakeDeviceKey(int vendorId, std::uint16_t productId, const juce::String& serialText)
{
    // The vendor id prints as unsigned: -1 would become 4294967295. Changing this format changes
    // the ids.
    const juce::String text = juce::String(static_cast<juce::uint32>(vendorId)) + "#" + juce::String(productId) + "#" + serialText;
    const char* utf8 = text.toRawUTF8();
    const auto hash = plexo::CityHash64(utf8, std::strlen(utf8));
    return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(hash & 0xFFFFFFFFu)));
}
