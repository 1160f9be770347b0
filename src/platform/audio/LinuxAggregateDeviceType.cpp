/*
 * Turns the aggregate descriptions held by the hardware layer into names JUCE can list and devices
 * it can open. A scan copies the names into a cached list that the name and index queries read, so
 * those queries reflect the last scan. Creating a device bypasses that cache: it asks the hardware
 * layer again, finds the description by name and builds the members in the order of the active
 * sub-devices.
 */
#include "platform/audio/LinuxAggregateDeviceType.h"

#include "platform/audio/VirtualAudioDriver.h"

namespace plexo {

LinuxAggregateDeviceType::LinuxAggregateDeviceType(LinuxAudioHal& h, ClockFactory f)
    : juce::AudioIODeviceType(kTypeName), hal(h), makeClock(std::move(f))
{
}

LinuxAggregateDeviceType::~LinuxAggregateDeviceType() = default;

void LinuxAggregateDeviceType::scanForDevices()
{
    // Only ids with an aggregate description are listed, so plain cards and virtual devices stay
    // out. Aggregates sharing a name collapse into one entry, and createDevice opens the first
    // match.
    names.clear();
    for (auto id : hal.GetDevices())
        if (auto description = hal.GetAggregateDescription(id))
            names.addIfNotAlreadyThere(description->name);
}

juce::StringArray LinuxAggregateDeviceType::getDeviceNames(bool) const { return names; }

int LinuxAggregateDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool) const
{
    return device != nullptr ? names.indexOf(device->getName()) : -1;
}

std::unique_ptr<juce::AudioIODevice> LinuxAggregateDeviceType::OpenCard(AudioObjectID device)
{
    const auto cardName = hal.GetAlsaCardName(device);
    if (cardName.isEmpty())
        return nullptr;
    // The ALSA type is created and scanned on first need, then kept. If creation yields null, the
    // pointer stays null and the next call tries again.
    if (alsa == nullptr)
    {
        alsa.reset(juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        if (alsa == nullptr)
            return nullptr;
        alsa->scanForDevices();
    }
    // JUCE names a card's devices "<card name>, <PCM name>"; the card's first device is the one used.
    auto first = [&](bool input) {
        // The separator is part of the match, so a card named "Foo" does not pick up devices of
        // "Foo Bar".
        for (const auto& n : alsa->getDeviceNames(input))
            if (n.startsWith(cardName + ", "))
                return n;
        return juce::String();
    };
    return std::unique_ptr<juce::AudioIODevice>(alsa->createDevice(first(false), first(true)));
}

juce::AudioIODevice* LinuxAggregateDeviceType::createDevice(const juce::String& outputName, const juce::String& inputName)
{
    const auto name = outputName.isNotEmpty() ? outputName : inputName;
    for (auto id : hal.GetDevices())
    {
        auto description = hal.GetAggregateDescription(id);
        if (!description || description->name != name)
            continue;
        std::vector<AggregateAudioIODevice::Member> members;
        int clock = -1;
        const auto active = hal.GetAggregateActiveSubDeviceList(id).value_or(std::vector<AudioObjectID> {});
        for (auto sub : active)
        {
            AggregateAudioIODevice::Member m;
            m.numInputs = (int) TotalChannels(hal.GetStreamConfiguration(sub, AudioScope::input));
            m.numOutputs = (int) TotalChannels(hal.GetStreamConfiguration(sub, AudioScope::output));
            const auto uid = hal.GetStringProperty(sub, kAudioPropertyDeviceUID).value_or("");
            m.virtualIndex = FindVirtualAudioDevice(uid.toRawUTF8());
            if (m.virtualIndex < 0)
            {
                m.device = OpenCard(sub);
                if (m.device == nullptr)
                    continue; // a card JUCE cannot open contributes no channels
                // The index is taken before the push, so it equals the place this member is about
                // to fill: with two members stored it is 2. A later card with outputs overwrites
                // it, and -1 remains when there is none.
                if (m.numOutputs > 0)
                    clock = (int) members.size();
            }
            members.push_back(std::move(m));
        }
        return new AggregateAudioIODevice(name, kTypeName, std::move(members), clock, makeClock());
    }
    return nullptr;
}

} // namespace plexo
