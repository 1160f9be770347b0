#include "session/SessionSnapshot.h"

#include "session/TaloPlexoSession.h"

namespace plexo {

void GetChannelData(const SessionChannel&, SessionData::ChannelData&) {}
void SetChannelData(SessionChannel&, const SessionData::ChannelData&, unsigned) {}
void SetAudioDeviceChannelData(SessionAudioDeviceChannel&, const SessionData::AudioDeviceChannelData&, unsigned) {}

} // namespace plexo

void TaloPlexoSession::GetSessionData(SessionData&) {}
void TaloPlexoSession::SetSessionData(const SessionData&, bool) {}
void TaloPlexoSession::FillAudioDeviceChannelData(SessionData::AudioDeviceChannelData&, bool) {}
