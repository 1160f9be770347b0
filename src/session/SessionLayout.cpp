#include "session/TaloPlexoSession.h"

void TaloPlexoSession::AddChannel(ChannelUID) {}
void TaloPlexoSession::RemoveChannel(ChannelUID) {}
void TaloPlexoSession::AssignHeadphoneIndices() {}
