/*
 * Builds cards along two routes: from live HID and session state, or from the text a dragged card
 * carries. The text route cuts the description at its separators, skips the prefix and a row
 * card's source position, then parses the numbers and unescapes the texts, so name, version and
 * serial are taken as they were written.
 */
#include "ui/session_edit/ChannelCards.h"

#include "devices/hid/HidDevices.h"
#include "session/DeviceNames.h"
#include "session/TaloPlexoSession.h"
#include "ui/session_edit/DragDescription.h"

#include <climits>
#include <cstring>

namespace {

/** A whole decimal int, optionally signed; anything else (empty, other characters, out of range) reads 0. */
int ParseField(const juce::String& field)
{
    const auto text = field.toStdString();
    // Eleven characters is the length of "-2147483648"; the limit also keeps the sum below from
    // overflowing a long long.
    if (text.empty() || text.size() > 11)
        return 0;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return 0;
    long long value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return value < INT_MIN || value > INT_MAX ? 0 : int(value);
}

/** The fields after the card's prefix (and after the source position of a card in a row), cut by bytes. */
juce::StringArray FieldsOf(const juce::String& description, const char* rowPrefix)
{
    const auto tokens = plexo::SplitDescription(description);
    // "channelAudioUID#2#17" has its row position in token 1, so its fields start at 17;
    // "availableAudioUID#17" has none and starts at token 1. Reading a StringArray past its end
    // gives an empty string, which ParseField turns into 0.
    const std::size_t first = std::strncmp(description.toRawUTF8(), rowPrefix, std::strlen(rowPrefix)) == 0 ? 2 : 1;
    juce::StringArray fields;
    for (std::size_t i = first; i < tokens.size(); ++i)
        fields.add(tokens[i]);
    return fields;
}

} // namespace

std::unique_ptr<AudioDevice> ChannelCards::MakeAudioDeviceCard(ChannelUID u, HidDevices& hid,
                                                               FirmwareUpdater& updater, FirmwareWatcher& watcher,
                                                               TaloPlexoSession& s)
{
    const auto info = hid.GetDeviceInfo(u.sessionUID.commsUID);
    FirmwareVersion version = info ? info->firmwareVersion : FirmwareVersion::Unknown();
    std::uint16_t product = info ? info->productId : std::uint16_t(65535);

    const int type = u.sessionUID.type;
    // For a transmitter with a session record, the record's product and the transmitter's own
    // report replace the HID answers; without a present report the version becomes 0, 0, 0. A free
    // record leaves the HID values in place.
    if (type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2)
    {
        const auto& record = s.FindDevice(u.sessionUID);
        if (!record.IsFree())
        {
            const auto report = s.ReadTransmitter(u.sessionUID);
            version = report && report->present ? report->firmwareVersion : FirmwareVersion { 0, 0, 0 };
            product = record.wireless.transmitterProduct.Get();
        }
    }

    const auto name = GetDeviceName(hid, u, product);
    const auto serial = info ? info->serialNumber : juce::String();
    return std::make_unique<AudioDevice>(hid, updater, watcher, s, u, product, name, plexo::VersionText(version),
                                         serial);
}

std::unique_ptr<VirtualDevice> ChannelCards::MakeVirtualDeviceCard(BaseSessionInfo::UID uid, int inputChannelBitmap,
                                                                   TaloPlexoSession& s)
{
    // commsUID 4 and 5 pick the first two virtual channels; any other number falls to the third.
    const std::size_t index = uid.commsUID == 4 ? 0 : uid.commsUID == 5 ? 1 : 2;
    const auto& channel = s.virtualChannels[index];
    auto name = channel.name.Get();
    if (name.isEmpty())
        name = ChannelKindNames(int(channel.mixerChannelType));
    return std::make_unique<VirtualDevice>(uid, inputChannelBitmap, name);
}

void ChannelCards::PaintEntryFrame(juce::Component& c, juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(c.getLocalBounds().toFloat(), 4.0f);
}

std::unique_ptr<AudioDevice> ChannelCards::CreateAudioDeviceFromDescription(
    const juce::String& description, HidDevices& hid, FirmwareUpdater& updater, FirmwareWatcher& watcher,
    TaloPlexoSession& s)
{
    const auto f = FieldsOf(description, "channelAudioUID#");
    ChannelUID u;
    u.sessionUID.commsUID = ParseField(f[0]);
    u.sessionUID.type = ParseField(f[1]);
    // The bitmap passes through a signed int: "-2147483648" gives back the top bit, while
    // "2147483648" is out of range and reads 0.
    u.inputChannelBitmap = std::uint32_t(ParseField(f[2]));
    const auto product = std::uint16_t(ParseField(f[3]) & 0xffff);
    return std::make_unique<AudioDevice>(hid, updater, watcher, s, u, product, plexo::UnescapeDescriptionField(f[4]),
                                         plexo::UnescapeDescriptionField(f[5]),
                                         plexo::UnescapeDescriptionField(f[6]));
}

std::unique_ptr<VirtualDevice> ChannelCards::CreateVirtualDeviceFromDescription(const juce::String& description)
{
    const auto f = FieldsOf(description, "channelVirtualUID#");
    // Type None and bitmap 1 are the values of the page's fixed virtual channels, which are
    // compared as whole uids.
    return std::make_unique<VirtualDevice>(BaseSessionInfo::UID { ParseField(f[0]), BaseSessionInfo::None }, 1,
                                           plexo::UnescapeDescriptionField(f[1]));
}

int ChannelCards::SourcePositionOf(const juce::String& description)
{
    // A list card has its device number where a row card has its position; without this test
    // "availableAudioUID#17" would pass for row 17.
    if (!description.startsWith("channelAudioUID#") && !description.startsWith("channelVirtualUID#"))
        return -1;
    const auto tokens = plexo::SplitDescription(description);
    return tokens.size() > 1 ? ParseField(tokens[1]) : 0;
}
