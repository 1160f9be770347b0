#pragma once
// The main window's content: the top bar over the body (the mixer view or the recordings view), the
// channel details overlay, the shade that dims the window while a secondary window is open, and the
// update prompt. It owns the secondary windows (firmware, session edit, settings, export progress) and
// puts them on and off the desktop, carries out the main menu's options, shows the about box and asks
// before it moves a recording to the Trash.
//
// Only this component sees the engine; every view gets the engine members it needs. Message thread only.

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "mixer/Meter.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "ui/main/AboutBox.h"
#include "ui/main/RecordPanel.h"
#include "ui/main/SettingsWindow.h"
#include "ui/main/Top.h"
#include "ui/main/UpdatePrompt.h"
#include "ui/recordings/ExportProgressWindow.h"
#include "ui/recordings/PodcastsPanel.h"
#include "ui/session_edit/SessionEditWindow.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/MainMenuOption.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>


/** The body: the recordings view and the mixer view, one of them shown by the user interface mode. */
class Body : public juce::Component
{
public:
    Body();
    ~Body() override;

    void OnUIModeChanged(const TaloPlexoEngine::UIMode& mode);
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<PodcastsPanel> podcastsPanel;
    std::unique_ptr<RecordPanel> recordPanel;
};

class MainComponent : public juce::Component
{
public:
    MainComponent(TaloPlexoEngine& engine, ApplicationSettings& settings, TaloPlexoKeyListener& keyListener,
                  Property<bool>& active, sigslot::signal_st<>& restartRequested,
                  sigslot::signal_st<>& deleteKeyPressed);
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void OnMainMenuOption(MainMenuOption option);
    void OnSessionEditShown(const bool& shown);
    void OnSettingsShown(const bool& shown);
    void OnExportStarted(AudioExporter::State state);
    void OnExportFinished(AudioExporter::State state);
    /** Asks, then moves the selected recording's folder to the Trash. */
    void OnDeleteRecording();
    void ShowFirmwareWindow();
    void OnFirmwareUpdateRequired();
    /** Shows the about box in an arrowless call-out box over the middle of the component. */
    void ShowAboutBox();

    /** Puts a secondary window on the desktop, centred around the component (or the active window when
        null), visible; it is brought to the front with keyboard focus when toFront is set. */
    static void PutOnDesktop(juce::TopLevelWindow& window, juce::Component* reference, bool toFront = true);

    /** What the delete question's answer did, for the alert that follows a failed move. */
    enum class DeleteOutcome
    {
        none,     // not confirmed, or no valid selection
        skipped,  // confirmed; the folder was not one to move
        moved,
        failed,
    };
    /** Carries out an answer of the delete question (1 deletes). */
    DeleteOutcome OnDeleteAnswered(int result);

    Property<bool> shadeShown { false };
    sigslot::signal_st<MainMenuOption> mainMenu;
    Property<std::uint64_t> nextMarkerPosition { ~std::uint64_t { 0 } };
    Property<std::uint64_t> previousMarkerPosition { ~std::uint64_t { 0 } };

    TaloPlexoEngine& engine;
    ApplicationSettings& settings;
    TaloPlexoKeyListener& keyListener;

    std::unique_ptr<FirmwareUpdateWindow> firmwareUpdateWindow;
    std::unique_ptr<SessionEditWindow> sessionEditWindow;
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::unique_ptr<ShowDetailsOverlay> showDetailsOverlay;
    std::unique_ptr<ExportProgressWindow> exportProgressWindow;
    std::unique_ptr<AboutBox> aboutBox;
    std::unique_ptr<Body> body;
    std::unique_ptr<Top> top;
    std::unique_ptr<FillComponent> shade;
    std::unique_ptr<ZentaUpdatePromptWindow> updatePromptWindow;

    SessionEditWindow& GetSessionEditWindow() noexcept { return *sessionEditWindow; }
    ZentaUpdatePromptWindow& GetUpdatePromptWindow() noexcept { return *updatePromptWindow; }
    AboutBox& GetAboutBox() noexcept { return *aboutBox; }

    static constexpr int defaultWidth = 990;
    static constexpr int defaultHeight = 519;
    static constexpr int topBarHeight = 76;
    /** How long the export window stays after the export ends, its bar shown full (the bar redraws on a 30 ms
        timer of its own, and eases towards a value that rises fast: closing at once showed it short). */
    static constexpr int exportBarFullHoldMs = 150;

private:
    void UpdateShadeFromWindows();
    /** Dims for the windows shown; a shown window goes on the desktop after the held pads are released,
        a hidden one comes off. */
    void FollowWindowShown(juce::TopLevelWindow& window, bool shown, juce::Component* reference);

    /** Takes the export window off (after its bar has shown full), and tells a failure. */
    void CloseExportWindow(AudioExporter::State state, const juce::String& reason);

    std::vector<sigslot::scoped_connection> connections;
    sigslot::scoped_connection uiModeConnection;
    std::uint32_t exportsShown = 0; // a close pending for an export that ended is dropped when another starts
};
