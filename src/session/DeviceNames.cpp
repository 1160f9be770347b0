/*
 * Turns connected targets into the channels a mixer slot can take, and channels into the names
 * shown for them. ListAssignableChannels drops the targets that IsUnassignable rejects, then
 * expands the rest by product id. The channel bitmap set there is what GetDeviceName reads to tell
 * the channels of one device apart. The overloads without a query wrap the firmware check in one,
 * so both paths keep the same rules.
 */
#include "session/DeviceNames.h"

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/session/UpdateCheck.h"

#include <algorithm>

juce::String ChannelNameShown(const juce::String& storedName)
{
    // The match is exact and case-sensitive, so a channel stored as "Sounds" is shown unchanged.
    for (const char* key : { "SOUNDS", "SYSTEM", "VIRTUAL", "AUDIO_DEVICE" })
        if (storedName == key)
            return juce::translate(storedName);
    return storedName;
}

juce::String GetWirelessTxName(int channel, std::uint16_t product)
{
    juce::String family;
    switch (product)
    {
    case 68: case 70: family = "Mirvex"; break;
    case 86: case 88: family = "Prova"; break;
    case 99: family = "Quizo"; break;
    default: family = "Wexo II"; break;
    }
    return family + (channel == 1 ? " TX1" : " TX2");
}

juce::String GetDeviceName(HidDevices& devices, ChannelUID channel, std::uint16_t product)
{
    if (IsWirelessTransmitterProduct(product) || IsWirelessReceiverProduct(product))
        return GetWirelessTxName(static_cast<int>(channel.inputChannelBitmap), product);

    if (product == 48)
    {
        juce::String name = "VESTARON Ch";
        bool first = true;
        // Bit 0 stands for channel 1: a bitmap of 5 has bits 0 and 2 set and gives "VESTARON
        // Ch1/3". An empty bitmap leaves the bare "VESTARON Ch".
        for (int bit = 0; bit < 32; ++bit)
        {
            if ((channel.inputChannelBitmap & (1u << bit)) == 0)
                continue;
            if (!first)
                name << "/";
            name << juce::String(bit + 1);
            first = false;
        }
        return name;
    }

    if (product == 85)
        return {};

    const auto info = devices.GetDeviceInfo(channel.sessionUID.commsUID);
    if (!info)
        return {};
    juce::String name = info->name.replace("TALO ", "");
    if (product == 76 || product == 77 || product == 84)
        name = name.replace("Generation", "Gen");
    if (product == 35)
        name << (channel.inputChannelBitmap == 1 ? " 1" : " 2");
    return name;
}

namespace {

bool IsUnassignable(HidDevices& devices, int target, bool keepUpdateRequired, const UpdateNeedQuery& updateNeed)
{
    const auto info = devices.GetDeviceInfo(target);
    if (!info)
        return true;
    // The excluded products return before updateNeed is called, so they cost no query. With
    // keepUpdateRequired set, no target costs one.
    switch (info->productId)
    {
    case 30: case 41: case 45: case 68: case 86: case 99: return true;
    default: break;
    }
    // Not known yet counts as not assignable yet.
    return !keepUpdateRequired && updateNeed(target).value_or(true);
}

} // namespace

bool IsUnassignableDevice(HidDevices& devices, int target, bool keepUpdateRequired)
{
    // This query has an answer for each target, so the fallback for an unknown need does not come
    // into play here.
    return IsUnassignable(devices, target, keepUpdateRequired,
                          [&devices](int t) { return std::optional<bool>(IsFirmwareUpdateRequired(t, devices)); });
}

std::vector<ChannelUID> ListAssignableChannels(HidDevices& devices, bool keepUpdateRequired)
{
    return ListAssignableChannels(devices, keepUpdateRequired,
                                  [&devices](int t) { return std::optional<bool>(IsFirmwareUpdateRequired(t, devices)); });
}

std::vector<ChannelUID> ListAssignableChannels(HidDevices& devices, bool keepUpdateRequired,
                                               const UpdateNeedQuery& updateNeed)
{
    std::vector<int> targets = devices.GetTargets();
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [&](int t) { return IsUnassignable(devices, t, keepUpdateRequired, updateNeed); }),
                  targets.end());

    std::vector<ChannelUID> channels;
    for (const int target : targets)
    {
        const auto info = devices.GetDeviceInfo(target);
        // The device is looked up again because it may have gone since the filter ran, which can
        // take a while when update needs are asked.
        if (!info)
            continue;
        const auto product = info->productId;
        if (IsWirelessReceiverProduct(product))
        {
            channels.push_back({ { target, BaseSessionInfo::Transmitter1 }, 1 });
            channels.push_back({ { target, BaseSessionInfo::Transmitter2 }, 2 });
        }
        else if (product == 35)
        {
            // Both inputs share one session, so only the bitmap, 1 or 2, keeps their ChannelUIDs
            // apart.
            channels.push_back({ { target, BaseSessionInfo::Embrelo }, 1 });
            channels.push_back({ { target, BaseSessionInfo::Embrelo }, 2 });
        }
        else
        {
            channels.push_back({ GetSessionUID(product, target), 1 });
        }
    }
    return channels;
}
