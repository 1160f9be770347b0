#pragma once
// The pages of one device channel in the channel details panel: its button in the header, its details page
// (name, gain and meter at a larger scale, the device's own settings) and its Brisa page. Only the pages of
// the channel the details show are active; activating them rebuilds the settings pages for the device bound
// at that moment.

#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "mixer/Meter.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/BrisaPanel.h"
#include "ui/mixer/DeviceSettingPages.h"
#include "ui/mixer/InputPanels.h"
#include "ui/toolkit/DrawnButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SubPanel : public juce::Component
{
public:
    SubPanel(TaloPlexoSession& session, TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters,
             Property<bool>& modalShown);
    ~SubPanel() override;

    void OnActiveChanged(bool a);
    void OnNameChanged(const juce::String& name);

    void paint(juce::Graphics& g) override;
    void resized() override;

    Property<bool> active { false };
    TaloPlexoSession& session;
    TaloPlexoSession::AudioDeviceChannel& channel;
    /** The device type in the channel's uid at the last activation. */
    int deviceType = 0;
    juce::Label title;
    std::unique_ptr<InputMeterPanel> meterPanel;
    std::unique_ptr<InputLevelPanel> levelPanel;
    std::unique_ptr<TogglePropertyPanel> padPanel;
    std::unique_ptr<TrimwisePanel> trimwisePanel;
    std::unique_ptr<HpfPanel> hpfPanel;
    std::unique_ptr<HfBoostPanel> hfBoostPanel;

private:
    sigslot::scoped_connection nameConnection, updatingConnection, activeConnection;
};

class PanelPages : public juce::Component, public juce::Button::Listener
{
public:
    PanelPages(TaloPlexoSession& session, TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters,
               Property<MixerChannelTypePlexo>& target, Property<bool>& modalShown, MixerChannelTypePlexo type);
    ~PanelPages() override;

    void OnUidChanged();
    void OnProductChanged();
    void buttonClicked(juce::Button* button) override;

    Property<bool> active { false };
    TaloPlexoSession::AudioDeviceChannel& channel;
    Property<MixerChannelTypePlexo>& target;
    ChannelButton channelButton { 33 };
    std::unique_ptr<SubPanel> subPanel;
    std::unique_ptr<BrisaPanel> brisaPanel;
    const MixerChannelTypePlexo type;

private:
    void RefreshIcon();

    sigslot::scoped_connection productConnection, uidConnection, activeConnection;
};
