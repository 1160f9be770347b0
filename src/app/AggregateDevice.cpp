/*
 * Picks the devices to be joined into one aggregate device and then works out which of its
 * channels belong to each mixer key. The session is first reduced to a request, from which come
 * the ordered sub-device list, the channel totals and the description to create the device from.
 * AudioDeviceConfig carries the results from step to step. Choosing the sub-devices clears its
 * deviceId, so the new device's id must be put there before the layout is read. The layout is
 * found by adding up channel counts in sub-device order, which makes that order matter throughout.
 */
#include "app/AggregateDevice.h"

#include "devices/audio/AudioIODevices.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "session/TaloPlexoSession.h"

#include <algorithm>

namespace plexo {

namespace {

const ChannelUID emptyChannel {};

struct Counts
{
    int inputs = 0;
    int outputs = 0;
};

Counts CountChannels(AudioHal& hal, AudioObjectID device)
{
    return { static_cast<int>(GetAudioDeviceChannelCount(hal, device, true)),
             static_cast<int>(GetAudioDeviceChannelCount(hal, device, false)) };
}

bool Listed(const std::vector<juce::String>& list, const juce::String& uid)
{
    return std::find(list.begin(), list.end(), uid) != list.end();
}

// Bits 0b1100 give 2. An empty mask gives 0, the same as bit 0 alone, so the caller needs
// CountSetBits to tell the two apart.
int LowestSetBit(std::uint32_t bits)
{
    for (int b = 0; b < 32; ++b)
        if ((bits >> b) & 1u)
            return b;
    return 0;
}

bool ContainsAnyName(const juce::String& uid, const juce::StringArray& names)
{
    // An empty name is skipped because every string contains the empty string, which would make
    // any device count as a maker's.
    for (const auto& n : names)
        if (n.isNotEmpty() && uid.contains(n))
            return true;
    return false;
}

} // namespace

AggregateRequest AggregateRequestOf(const TaloPlexoSession& session, const juce::String& outputDevice)
{
    AggregateRequest request;
    for (size_t i = 0; i < request.channels.size(); ++i)
    {
        const auto& channel = session.audioDeviceChannels[i];
        auto& r = request.channels[i];
        r.uid = channel.uid.Get();
        r.isNonTaloDevice = channel.isNonTaloDevice.Get();
        r.product = channel.product.Get();
        // Another maker's device is named by its own UID; a maker's device by the UID its product and
        // serial number give.
        r.deviceUID = r.isNonTaloDevice ? channel.nonTaloDeviceUID.Get()
                                        : GetCoreAudioDeviceUID(r.product, channel.sn.Get());
        r.headphoneIndex = channel.headphoneIndex.Get();
    }
    // The flags are only ever switched on, so one channel's answer does not undo the other's.
    for (size_t i = 0; i < 2; ++i) // the two wired virtual channels
    {
        const int32_t comms = session.virtualChannels[i].uid.Get().sessionUID.commsUID;
        request.wantVirtual4 = request.wantVirtual4 || comms == 4;
        request.wantVirtual5 = request.wantVirtual5 || comms == 5;
    }
    request.outputDevice = outputDevice;
    return request;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0b1100 becomes 0b1000,
// then 0, giving 2.
int CountSetBits(std::uint32_t bits) noexcept
{
    int n = 0;
    for (; bits != 0; bits &= bits - 1)
        ++n;
    return n;
}

// With both flags set the order is _4, _5, _6, the base UID, _2, _3; with neither it is _6, _3.
// ReadAggregateLayout places keys 4, 5 and 6 in the order of the first group and steps over the
// outputs of the base and _2 devices before the monitor, so a change of order here needs one there
// too.
std::vector<juce::String> VirtualDeviceUIDsFor(const AggregateRequest& request)
{
    const juce::String base = kVirtualDriverBaseUID;
    std::vector<juce::String> uids;
    if (request.wantVirtual4)
        uids.push_back(base + "_4");
    if (request.wantVirtual5)
        uids.push_back(base + "_5");
    uids.push_back(base + "_6");
    if (request.wantVirtual4)
        uids.push_back(base);
    if (request.wantVirtual5)
        uids.push_back(base + "_2");
    uids.push_back(base + "_3");
    return uids;
}

void ChooseAggregateSubDevices(AudioHal& hal, const AggregateRequest& request, AudioDeviceConfig& config)
{
    // The system's devices by UID.
    juce::StringArray systemUIDs;
    for (AudioObjectID device : hal.GetDevices())
    {
        const juce::String uid = GetAudioObjectStringProperty(hal, device, kAudioPropertyDeviceUID);
        if (uid.isNotEmpty())
            systemUIDs.add(uid);
    }

    std::vector<juce::String> list;
    Counts total;
    // The list and the totals change together here, so a device that is skipped or already listed
    // adds no channels.
    auto append = [&](const juce::String& uid, Counts counts) {
        list.push_back(uid);
        total.inputs += counts.inputs;
        total.outputs += counts.outputs;
    };

    // The device channels' devices.
    for (const AggregateChannel& channel : request.channels)
    {
        // Channels bound to the same device share one sub-device, and its channels are counted
        // once.
        if (channel.uid == emptyChannel || channel.deviceUID.isEmpty() || Listed(list, channel.deviceUID))
            continue;
        const AudioObjectID device = hal.TranslateUIDToDevice(channel.deviceUID);
        // Only a maker's device can be listed while absent; another device that the system cannot
        // find is left out.
        if (!channel.isNonTaloDevice)
        {
            // An absent maker's device keeps its place with its product's channel counts.
            const Counts counts = device != kNoAudioObject
                                      ? CountChannels(hal, device)
                                      : Counts { GetDefaultDeviceChannelCount(channel.product, true),
                                                 GetDefaultDeviceChannelCount(channel.product, false) };
            // A match with exactly two inputs is neither listed nor counted, whether that count
            // came from the running device or from its product's defaults.
            if (channel.deviceUID.contains("Quillon") && counts.inputs == 2)
                continue;
            append(channel.deviceUID, counts);
        }
        else if (device != kNoAudioObject)
            append(channel.deviceUID, CountChannels(hal, device));
    }

    // The virtual driver's devices, when the driver is there.
    const bool driverInstalled = std::any_of(systemUIDs.begin(), systemUIDs.end(),
                                             [](const juce::String& u) { return u.contains(kVirtualDriverBaseUID); });
    if (driverInstalled)
        for (const juce::String& uid : VirtualDeviceUIDsFor(request))
            if (!Listed(list, uid))
                append(uid, CountChannels(hal, hal.TranslateUIDToDevice(uid)));

    // The monitor output.
    juce::String monitorUID;
    if (request.outputDevice.isNotEmpty())
        for (const auto& info : AudioIODevices::GetDeviceList(AudioIODevices::Direction::output, hal))
            if (info.name == request.outputDevice)
            {
                // The UID is kept even when the device is already listed for a channel, because
                // ReadAggregateLayout uses it to find key 7.
                monitorUID = info.uid;
                // A monitor joined only for listening adds its outputs to the totals and no
                // inputs.
                if (!Listed(list, monitorUID))
                    append(monitorUID, { 0, CountChannels(hal, hal.TranslateUIDToDevice(monitorUID)).outputs });
                break;
            }

    config.deviceId = kNoAudioObject;
    config.subDeviceUIDs = std::move(list);
    config.channels.clear();
    config.siblings.clear();
    config.configuredKeys = 0;
    config.inputChannelsNeeded = total.inputs;
    config.outputChannelsNeeded = total.outputs;
    config.monitorDeviceUID = monitorUID;
    config.name = AggregateDevice::name;
}

AggregateDescription DescribeAggregate(const AudioDeviceConfig& config)
{
    AggregateDescription description;
    description.name = config.name;
    description.uid = AggregateDevice::uid;
    for (const auto& uid : config.subDeviceUIDs)
        description.subDevices.push_back({ uid, true, 64 });
    description.masterUID = kVirtualDriverBaseUID;
    description.isPrivate = true;
    return description;
}

bool WaitForAudioDevice(AudioHal& hal, AudioObjectID device, Clock& clock, double timeoutMs)
{
    const double start = clock.NowMs();
    // A clock that never moves still ends the wait after a bounded number of reads.
    for (int reads = 0; reads < 1000000; ++reads)
    {
        const auto devices = hal.GetDevices();
        if (std::find(devices.begin(), devices.end(), device) != devices.end())
            return true;
        // The time is checked after the list is read, so even a timeout of 0 looks once. There is
        // no sleep between reads, so the calling thread is busy until the device appears or the
        // wait ends.
        if (clock.NowMs() - start >= timeoutMs)
            break;
    }
    return false;
}

void ReadAggregateLayout(AudioHal& hal, const AggregateRequest& request, const juce::StringArray& makerNames,
                         AudioDeviceConfig& config)
{
    config.configuredKeys = 0;
    config.channels.clear();
    config.siblings.clear();

    // A list that cannot be read counts as empty, which leaves the layout without channels.
    const auto full = hal.GetAggregateFullSubDeviceList(config.deviceId).value_or(std::vector<juce::String> {});
    const auto active = hal.GetAggregateActiveSubDeviceList(config.deviceId).value_or(std::vector<AudioObjectID> {});
    auto configured = [&config](int key) { return ((config.configuredKeys >> key) & 1u) != 0; };

    // The aggregate's channel numbers at which the current sub-device starts. Each branch must
    // move them past what it has placed, or every later key lands on the wrong channels.
    int inputBase = 0;
    int outputBase = 0;
    for (AudioObjectID device : active)
    {
        const juce::String uid = GetAudioObjectStringProperty(hal, device, kAudioPropertyDeviceUID);
        if (uid.isEmpty() || !Listed(full, uid))
            continue;

        if (ContainsAnyName(uid, makerNames))
        {
            const Counts counts = CountChannels(hal, device);
            int first = -1;
            std::vector<int> siblings;
            for (int k = 0; k < 4; ++k)
            {
                const AggregateChannel& channel = request.channels[static_cast<size_t>(k)];
                if (channel.deviceUID != uid)
                    continue;
                // With inputBase 4 and bits 0b1100, the channel starts at input 6 and has 2
                // inputs. Only a start and a count are passed on, so the set bits are taken to be
                // adjacent.
                const auto bits = channel.uid.inputChannelBitmap;
                const int firstInput = inputBase + LowestSetBit(bits);
                const int numInputs = CountSetBits(bits);
                if (first < 0)
                    first = k;
                const AggregateChannel& firstChannel = request.channels[static_cast<size_t>(first)];
                // A device without outputs gives its channels inputs only, and no siblings are
                // noted. Otherwise the first channel on the device gets up to two outputs, as does
                // a later one with a different session UID. A later one sharing the first's
                // session UID gets inputs only and is noted as its sibling.
                if (counts.outputs <= 0)
                    config.SetChannel(k, firstInput, outputBase, numInputs, 0, -1);
                else if (k == first || !(channel.uid.sessionUID == firstChannel.uid.sessionUID))
                    config.SetChannel(k, firstInput, outputBase, numInputs, std::min(2, counts.outputs),
                                      channel.headphoneIndex);
                else
                {
                    config.SetChannel(k, firstInput, outputBase, numInputs, 0, -1);
                    siblings.push_back(k);
                }
            }
            if (first >= 0 && !siblings.empty())
                config.siblings[first] = siblings;
            // The whole device is stepped over, even if no channel is bound to it or the channels
            // use only some of its inputs.
            inputBase += counts.inputs;
            outputBase += counts.outputs;
        }
        else if (uid.contains(kVirtualDriverBaseUID))
        {
            // The first virtual device met places all the wanted keys; later ones find them
            // configured and move nothing. Starting from 0 and 0 with both flags set, key 4 takes
            // inputs and outputs from 0, key 5 from 2, and key 6 takes outputs from 4, leaving the
            // bases at 4 and 6.
            if (request.wantVirtual4 && !configured(4))
            {
                config.SetChannel(4, inputBase, outputBase, 2, 2, -1);
                inputBase += 2;
                outputBase += 2;
            }
            if (request.wantVirtual5 && !configured(5))
            {
                config.SetChannel(5, inputBase, outputBase, 2, 2, -1);
                inputBase += 2;
                outputBase += 2;
            }
            if (!configured(6))
            {
                config.SetChannel(6, inputBase, outputBase, 0, 2, -1);
                outputBase += 2;
            }
        }
        else
        {
            const Counts counts = CountChannels(hal, device);
            if (config.monitorDeviceUID.isNotEmpty() && uid.contains(config.monitorDeviceUID) && !configured(7))
            {
                // The outputs of the base and second virtual devices sit before the monitor's.
                if (configured(4))
                    outputBase += 2;
                // With keys 4 and 5 both placed, an output base of 6 becomes 10 before key 7 is
                // set. A monitor met ahead of the virtual devices finds neither key configured and
                // gets no such shift.
                if (configured(5))
                    outputBase += 2;
                config.SetChannel(7, inputBase, outputBase, 0, 2, -1);
            }
            inputBase += counts.inputs;
            outputBase += counts.outputs;
        }
    }
}

void LimitLayoutToChannels(AudioDeviceConfig& config, int numInputs, int numOutputs)
{
    // Indices 0 to 3 with a count of 2 become 0 and 1, in the same order. A key whose indices are
    // all dropped stays in the map with empty lists.
    auto limit = [](std::vector<int>& indices, int count) {
        indices.erase(std::remove_if(indices.begin(), indices.end(), [count](int i) { return i < 0 || i >= count; }),
                      indices.end());
    };
    for (auto& [key, layout] : config.channels)
    {
        limit(layout.inputs, numInputs);
        limit(layout.outputs, numOutputs);
    }
}

} // namespace plexo
