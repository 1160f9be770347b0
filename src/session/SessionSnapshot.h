#pragma once
// Conversions between live channels and their records in the session file.

#include "session/SessionChannels.h"
#include "session/SessionData.h"

#include <cstdint>

namespace plexo {

/** Reads a channel into its record. */
void GetChannelData(const SessionChannel& channel, SessionData::ChannelData& record);
/** Writes a record into a channel; selectedMix is the mix the channel's currentMix shows. */
void SetChannelData(SessionChannel& channel, const SessionData::ChannelData& record, unsigned selectedMix);
/** Writes a device record into a device channel. */
void SetAudioDeviceChannelData(SessionAudioDeviceChannel& channel, const SessionData::AudioDeviceChannelData& record,
                               unsigned selectedMix);

} // namespace plexo
