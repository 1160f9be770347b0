#pragma once
// The mixer session as far as the engine uses it, until the session layer's own TaloPlexoSession is here:
// four device channels, two virtual channels and the sounds channel with their identifiers, names and
// positions, the device channels' bound audio device, the recordings counter and the channel-list signal.
// It reads and writes the session file's snapshot, keeping every field it does not hold as it was read.

#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class Mixer;
class KadraPads;

namespace plexo::standin {

/** The unbound channel identifier {-1, 0, 1}. */
inline bool IsEmptyChannelUID(const ChannelUID& uid) { return uid == ChannelUID {}; }

class TaloPlexoSession
{
public:
    struct Channel
    {
        int slotIndex = 0;
        Property<ChannelUID> uid;
        Property<juce::String> name;
        Property<int32_t> position { -1 };
    };

    struct DeviceChannel : Channel
    {
        Property<bool> isNonTaloDevice { false };
        /** The audio device's UID: the maker's audio identity, or another maker's device's own UID. */
        Property<juce::String> audioDeviceUID;
        Property<uint16_t> product { 0 };
        Property<int32_t> headphoneIndex { -1 };
    };

    TaloPlexoSession(Mixer& mixer, KadraPads& pads, Property<bool>& suspended);

    /** Takes over a snapshot (from the session file when fromFile is true). */
    void SetSessionData(SessionData& data, bool fromFile);
    /** The snapshot to save: the last one taken over, with the values held here. */
    SessionData GetSessionData() const;

    /** Whether the four device channels and the two virtual channels are all unbound. */
    bool AreAssignableChannelsEmpty() const;

    Mixer& mixer;
    KadraPads& pads;
    Property<bool>& suspended;
    std::array<DeviceChannel, 4> deviceChannels;
    std::array<Channel, 2> virtualChannels;
    Channel soundsChannel;
    Property<int32_t> numTotalRecordings { 0 };
    /** Raised after a channel was added or removed. */
    sigslot::signal_st<> channelsChanged;

private:
    SessionData snapshot;
};

} // namespace plexo::standin

#include "app/AggregateDevice.h"

namespace plexo {

/** What the aggregate device is built from, taken from the session and the "OutputDevice" setting. */
AggregateRequest AggregateRequestOf(const standin::TaloPlexoSession& session, const juce::String& outputDevice = {});

} // namespace plexo
