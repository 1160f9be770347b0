#pragma once
// Stand-ins for the views and windows of the main window that are not built yet. Each takes its own
// constructor arguments and offers the members the main component and start-up use; windows come out of
// their constructor on the desktop but hidden, as juce::DocumentWindow does.

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "ui/main/MainMenuOption.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class Strip;

namespace plexo::standin {

/** A hidden window on the desktop with a caption; closing it runs onClose. */
class Window : public juce::DocumentWindow
{
public:
    Window(const juce::String& name, int width, int height);
    void closeButtonPressed() override;

    std::function<void()> onClose;
};

/** The session edit wizard: showing it starts at firstStep; closing it on a first run asks to quit. */
class SessionEditWindow : public Window
{
public:
    SessionEditWindow(HidDevices& hidDevices, GenericFirmwareUpdater& updater, FirmwareWatcher& watcher,
                      TaloPlexoSession& session, TaloPlexoKadraPads& pads, Property<juce::String>& language,
                      Property<bool>& firmwareShown);

    Property<bool> shown { false };
    Property<int> currentStep { 0 };
    Property<int> firstStep { 1 };
    Property<int> lastStep { 1 };

private:
    sigslot::scoped_connection shownConnection;
};

/** The channel details overlay: no channel shown. */
class ShowDetailsOverlay : public juce::Component
{
public:
    ShowDetailsOverlay(TaloPlexoSession& session, Mixer& mixer);
    void UpdateMeters() {}

    Property<MixerChannelTypePlexo> target { kStreamOutput };
};

/** A view that paints its name on the main window's background. */
class NamedView : public juce::Component
{
public:
    explicit NamedView(const juce::String& name);
    void paint(juce::Graphics& g) override;
};

/** The pads column of the mixer view: the sounds strip at the left, a dim overlay and the pad bank. */
class KadraPadsPanel : public juce::Component
{
public:
    KadraPadsPanel(Mixer& mixer, MultiTrackRecorder& recorder, TaloPlexoSession& session, TaloPlexoKadraPads& pads,
                   SoundPadAssigner& assigner, juce::AudioFormatManager& formats);
    ~KadraPadsPanel() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The sounds channel's strip; none yet. */
    std::unique_ptr<::Strip> soundsStrip;
    std::unique_ptr<FillComponent> dimOverlay;
    std::unique_ptr<juce::Component> bank;
};

} // namespace plexo::standin
