/*
 * Compares session snapshots value by value, from a single mix up to the whole session. Each level
 * relies on the one below through the element comparison of the standard containers, so list order
 * counts: the same channels in another order are unequal.
 */
#include "session/SessionData.h"

bool operator==(const SessionData::ChannelMixData& a, const SessionData::ChannelMixData& b)
{
    // Levels are compared exactly, without a tolerance, so 0.0 and 0.0001 dB differ and a NaN
    // makes a mix unequal even to itself.
    return a.outputLevelDB == b.outputLevelDB && a.mute == b.mute && a.disabled == b.disabled && a.link == b.link;
}

bool operator==(const SessionData::ChannelData& a, const SessionData::ChannelData& b)
{
    return a.version == b.version && a.uid == b.uid && a.name == b.name && a.stereo == b.stereo
           && a.inputLevelDB == b.inputLevelDB && a.solo == b.solo && a.colour == b.colour
           && a.position == b.position && a.mixes == b.mixes;
}

bool operator==(const SessionData::AudioDeviceChannelData& a, const SessionData::AudioDeviceChannelData& b)
{
    // The casts select the ChannelData overload for the shared fields. Without them this operator
    // would call itself without end. A field added to the struct must be added here as well.
    return static_cast<const SessionData::ChannelData&>(a) == static_cast<const SessionData::ChannelData&>(b)
           && a.product == b.product && a.fwVersion == b.fwVersion && a.sn == b.sn && a.compressor == b.compressor
           && a.noiseGate == b.noiseGate && a.sheenex == b.sheenex && a.bassolo == b.bassolo && a.pad == b.pad
           && a.hpf == b.hpf && a.hfBoost == b.hfBoost && a.trimwise == b.trimwise
           && a.isNonTaloDevice == b.isNonTaloDevice && a.nonTaloDeviceUID == b.nonTaloDeviceUID
           && a.nonTaloDeviceName == b.nonTaloDeviceName && a.numDeviceChannels == b.numDeviceChannels
           && a.numDeviceOutputChannels == b.numDeviceOutputChannels
           && a.nonTaloChannelsMask == b.nonTaloChannelsMask && a.headphoneIndex == b.headphoneIndex;
}

bool operator==(const SessionData& a, const SessionData& b)
{
    return a.version == b.version && a.audioDevices == b.audioDevices && a.virtualDevices == b.virtualDevices
           && a.sounds == b.sounds && a.numTotalRecordings == b.numTotalRecordings
           && a.headphoneMute == b.headphoneMute && a.monitorMute == b.monitorMute
           && a.cachedDevices == b.cachedDevices;
}
