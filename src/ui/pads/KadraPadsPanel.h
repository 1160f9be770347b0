#pragma once
// The mixer view's pads column: the sounds channel's strip at the left, the pad bank at the right and a shade
// over the bank while the sounds channel is off in the mix on show.

#include "ui/mixer/SoundsStrip.h"
#include "ui/pads/KadraPadsBank.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The strip's selection (`showDetails`) and the pads' edit mode (`keyboardBlocked`) are one value: linked both
    ways while a strip exists. The strip is rebuilt on every layout change, after the signal has returned (the
    strip's own remove button emits it). Message thread.
*/
class KadraPadsPanel : public juce::Component, private juce::AsyncUpdater
{
public:
    KadraPadsPanel(Mixer& mixer, MultiTrackRecorder& recorder, TaloPlexoSession& session, TaloPlexoKadraPads& pads,
                   SoundPadAssigner& assigner, juce::AudioFormatManager& formatManager);
    ~KadraPadsPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void RebuildSoundsStrip();
    void OnEditModeChanged(const bool& on);
    void UpdateDimming();

    Mixer& mixer;
    MultiTrackRecorder& recorder;
    TaloPlexoSession& session;
    TaloPlexoKadraPads& pads;
    std::unique_ptr<SoundsStrip> soundsStrip;
    std::unique_ptr<KadraPadsBank> bank;
    std::unique_ptr<FillComponent> shade;

private:
    void handleAsyncUpdate() override;

    PropertyLink editLink;
    sigslot::scoped_connection stripConnection, disabledConnection, mixConnection, editModeConnection,
        layoutConnection;
};
