#pragma once
// The sounds channel's strip at the left of the pads column. Selecting it puts the pads into edit mode (the
// column binds the strip's showDetails to the pads' keyboardBlocked both ways); a hint then covers the
// fader. While the pad bank is locked the strip cannot be selected.

#include "ui/mixer/Strip.h"

class TaloPlexoKadraPads;

class SoundsStrip : public Strip
{
public:
    /** The hint shown over the fader while the strip is selected. */
    class DetailOverlay : public juce::Component
    {
    public:
        DetailOverlay();
        void paint(juce::Graphics& g) override;
    };

    SoundsStrip(TaloPlexoSession::Channel& channel, std::vector<Meter>& meters, Mixer& mixer,
                MultiTrackRecorder& recorder, TaloPlexoSession& session, TaloPlexoKadraPads& pads);
    ~SoundsStrip() override;

    void OnPadsLockedChanged(bool locked);

    void RemoveChannel() override;
    void resized() override;

    std::unique_ptr<DetailOverlay> overlay;

private:
    sigslot::scoped_connection detailsConnection, lockedConnection;
};
