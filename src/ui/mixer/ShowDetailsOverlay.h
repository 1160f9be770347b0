#pragma once
// The channel details: a window-sized dimming layer over the main window with, in its centre, the details
// panel of one device channel (its gain, meter, device settings and Brisa page) and a header button for each
// connected TALO device. `target` chooses the channel (6 none); the overlay closes itself on its close
// button, a click outside the panel or the channel's device leaving.

#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "mixer/Mixer.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/DetailsPages.h"
#include "ui/toolkit/DrawnButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

class ShowDetailsComponent : public juce::Component
{
public:
    static constexpr int kWidth = 859;
    static constexpr int kHeight = 418;
    static constexpr int kHeaderHeight = 76;

    ShowDetailsComponent(TaloPlexoSession& session, Mixer& mixer, Property<MixerChannelTypePlexo>& target,
                         sigslot::signal_st<>& closeRequested, Property<bool>& modalShown);
    ~ShowDetailsComponent() override;

    void AddPanelPages(TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters,
                       MixerChannelTypePlexo type);
    void OnTargetChanged(MixerChannelTypePlexo t);
    /** Feeds the shown channel's details meter from its readings; the record panel's tick calls it. Returns
        whether the meter moved. */
    bool UpdateMeters();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    TaloPlexoSession& session;
    Property<MixerChannelTypePlexo>& target;
    sigslot::signal_st<>& closeRequested;
    Property<bool>& modalShown;
    std::unordered_map<MixerChannelTypePlexo, std::unique_ptr<PanelPages>> pages;
    std::unique_ptr<CloseButton> closeButton;
    juce::Label restoreLabel;

private:
    sigslot::scoped_connection brisaConnection;
};

class ShowDetailsOverlay : public juce::Component
{
public:
    ShowDetailsOverlay(TaloPlexoSession& session, Mixer& mixer);
    ~ShowDetailsOverlay() override;

    void OnTargetChanged(MixerChannelTypePlexo t);
    /** Closes: dismisses open menus and sets the target to none. */
    void Close();
    bool UpdateMeters();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    Property<MixerChannelTypePlexo> target { kStreamOutput };
    Property<bool> modalShown { false };
    sigslot::signal_st<> closeRequested;
    TaloPlexoSession& session;
    Mixer& mixer;
    std::unique_ptr<ShowDetailsComponent> details;

private:
    sigslot::scoped_connection connectedConnection, componentTargetConnection, targetConnection, closeConnection;
};
