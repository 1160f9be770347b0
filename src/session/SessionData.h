#pragma once
// The plain-value snapshot of the mixer session, as the session file stores it.

#include "devices/hid/BaseSessionInfo.h"
#include "devices/models/BrisaProcessingParams.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** The identity of a channel: the device that feeds it and which of the device's inputs. {-1, 0, 1} is unbound. */
struct ChannelUID
{
    BaseSessionInfo::UID sessionUID{ -1, BaseSessionInfo::None };
    uint32_t inputChannelBitmap = 1;
};

inline bool operator==(const ChannelUID& a, const ChannelUID& b)
{
    return a.sessionUID == b.sessionUID && a.inputChannelBitmap == b.inputChannelBitmap;
}
inline bool operator!=(const ChannelUID& a, const ChannelUID& b) { return !(a == b); }

/** commsUID, then type (both signed), then the bitmap (unsigned): the key order of the cached devices. */
inline bool operator<(const ChannelUID& a, const ChannelUID& b)
{
    if (a.sessionUID.commsUID != b.sessionUID.commsUID)
        return a.sessionUID.commsUID < b.sessionUID.commsUID;
    if (a.sessionUID.type != b.sessionUID.type)
        return a.sessionUID.type < b.sessionUID.type;
    return a.inputChannelBitmap < b.inputChannelBitmap;
}

/** Processing switches remembered for a device channel while its device is out of the session. */
struct CachedDevice
{
    bool compressorOn = true;
    bool noiseGateOn = false;
    bool sheenexOn = true;
    bool bassoloOn = true;
};

inline bool operator==(const CachedDevice& a, const CachedDevice& b)
{
    return a.compressorOn == b.compressorOn && a.noiseGateOn == b.noiseGateOn && a.sheenexOn == b.sheenexOn
           && a.bassoloOn == b.bassoloOn;
}

struct SessionData
{
    static constexpr int32_t currentVersion = 3;
    static constexpr int32_t channelVersion = 2;
    static constexpr size_t numMixes = 7;

    /** One channel in one mix. */
    struct ChannelMixData
    {
        float outputLevelDB = 0.0f;
        bool mute = false;
        bool disabled = false;
        bool link = true;
    };

    struct ChannelData
    {
        int32_t version = channelVersion;
        ChannelUID uid;
        std::string name;
        bool stereo = false;
        float inputLevelDB = 0.0f;
        bool solo = false;
        uint32_t colour = 0;
        int32_t position = -1;
        std::array<ChannelMixData, numMixes> mixes{};
    };

    /** The sounds channel, which carries the pads' output. */
    struct SoundsChannelData : ChannelData
    {
    };

    /** A device channel together with the settings of the device bound to it. */
    struct AudioDeviceChannelData : ChannelData
    {
        uint16_t product = 0;
        std::string fwVersion;
        std::string sn;
        CompressorParams compressor;
        NoiseGateParams noiseGate;
        SheenexParams sheenex;
        BassoloParams bassolo;
        bool pad = false;
        uint8_t hpf = 0;
        bool hfBoost = false;
        uint8_t trimwise = 2; // 2 while it was never set
        bool isNonTaloDevice = false;
        std::string nonTaloDeviceUID;
        std::string nonTaloDeviceName;
        uint8_t numDeviceChannels = 0;
        uint8_t numDeviceOutputChannels = 0;
        uint32_t nonTaloChannelsMask = 0;
        int32_t headphoneIndex = -1;
    };

    int32_t version = currentVersion;
    std::vector<AudioDeviceChannelData> audioDevices;
    std::vector<ChannelData> virtualDevices;
    SoundsChannelData sounds;
    uint32_t numTotalRecordings = 0;
    bool headphoneMute = false;
    bool monitorMute = false;
    std::map<ChannelUID, CachedDevice> cachedDevices;
};

// Field-wise equality, for comparing snapshots (the processing records compare by their own rules).
bool operator==(const SessionData::ChannelMixData& a, const SessionData::ChannelMixData& b);
bool operator==(const SessionData::ChannelData& a, const SessionData::ChannelData& b);
bool operator==(const SessionData::AudioDeviceChannelData& a, const SessionData::AudioDeviceChannelData& b);
bool operator==(const SessionData& a, const SessionData& b);
inline bool operator!=(const SessionData& a, const SessionData& b) { return !(a == b); }
