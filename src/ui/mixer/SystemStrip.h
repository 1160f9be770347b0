#pragma once
// The strip of a virtual channel (the system sound or one application's sound): the channel type's icon on
// its tile and, while the strip is selected, an input panel under the fader with the input meter and the
// gain. The mixer meters the channel's input while the panel shows.

#include "ui/mixer/InputPanels.h"
#include "ui/mixer/Strip.h"
#include "ui/toolkit/FillComponent.h"

class SystemStrip : public Strip
{
public:
    SystemStrip(TaloPlexoSession::Channel& channel, std::vector<Meter>& meters, Mixer& mixer,
                MultiTrackRecorder& recorder, TaloPlexoSession& session, MixerChannelTypePlexo channelType);
    ~SystemStrip() override;

    void OnShowDetailsChanged(bool shown);

    bool PollLevelAndMeter() override;
    void resized() override;

    std::unique_ptr<FillComponent> inputPanel;
    std::unique_ptr<InputLevelPanel> levelPanel;
    std::unique_ptr<InputMeterPanel> meterPanel;

private:
    sigslot::scoped_connection detailsConnection;
};
