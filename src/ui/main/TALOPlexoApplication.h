#pragma once
// The application object: start-up with its single-instance, competing-application and font checks,
// the settings, translations, look-and-feel, engine, main window and tooltips; shut-down in reverse.

#include "app/ApplicationSettings.h"
#include "app/ApplicationWithLifeCycleSupport.h"
#include "app/StartupUpdateChecks.h"
#include "app/TaloPlexoEngine.h"
#include "app/TaloPlexoKeyListener.h"
#include "platform/display/DisplayLoss.h"
#include "platform/locks/NamedLock.h"
#include "platform/net/HttpClient.h"
#include "platform/signals/QuitSignals.h"
#include "updates/packages/VersionString.h"

#include <functional>
#include <memory>

class TALOPlexoApplication : public ApplicationWithLifeCycleSupport
{
public:
    /** What start-up reaches outside the process, injectable for tests. */
    struct Services
    {
        /** Where the locks are taken, in order (see NamedLock). */
        juce::Array<juce::File> lockFolders = plexo::NamedLock::DefaultFolders();
        juce::File settingsFolder = ApplicationSettings::DefaultFolder();
        /** The installed font families; the brand ones must be among them (the check asks only for those). */
        std::function<juce::StringArray()> installedFontFamilies;
        /** Shows an error box with one "OK" button and calls closed once the user has closed it. */
        std::function<void(const juce::String& title, const juce::String& message, std::function<void()> closed)>
            showErrorBox;
        /** Stops the message loop. */
        std::function<void()> quit;
        TaloPlexoKeyListener::KeyState keyState = TaloPlexoKeyListener::KeyState::Real();
        /** What the engine reaches outside the process (the system's own when left empty). */
        std::function<TaloPlexoEngine::Services()> engineServices;
        /** Told the name of each shut-down step as it runs. */
        std::function<void(const char* step)> trace;
        /** Told "firmware check begins" and "firmware check" as start-up begins and ends the watcher's
            check, and "update prompt" as it announces an application update. */
        std::function<void(const char* step)> startupTrace;
        /** Reaches the update server (null: libcurl). The settings name the server. */
        std::shared_ptr<plexo::HttpClient> httpClient;
        /** Opens the unpacked application update (null: the desktop's opener, xdg-open). */
        AppOpener appOpener;

        static Services Real();
    };

    class MainWindow;

    TALOPlexoApplication();
    explicit TALOPlexoApplication(Services services);
    ~TALOPlexoApplication() override;

    const juce::String getApplicationName() override { return "TALO Plexo"; }
    const juce::String getApplicationVersion() override { return plexo::kApplicationVersion; }
    bool moreThanOneInstanceAllowed() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    /** The close button and the desktop's quit: saves (SaveAtQuit) and quits; what could not be saved is
        said on stderr and in a box, and the quit waits until the box is closed. */
    void systemRequestedQuit() override;
    /** A quit nobody is there to answer (a signal, a display gone): saves as every quit does (SaveAtQuit),
        says what could not be saved on stderr only, and stops the message loop at once. */
    void QuitWithoutWaiting();

    /**
        The quit's one save: the window's state and the settings, then the session and the pads as a pair
        (TaloPlexoEngine::SaveFiles). Runs once per run of the engine; later calls save nothing. What must be
        finished before it (a recording, an export, the factory sounds) is finished first
        (TaloPlexoEngine::FinishBeforeQuit). Returns one message per file or folder that could not be saved
        and whose cause the user has not been told yet.
    */
    juce::StringArray SaveAtQuit();

    void OnTooltipsChanged(const bool& on);

    /** The lock a start holds while it runs: the application's name in the lock folders, guarding the folders
        of its files (the Documents folder's and the settings'), each folder and lock file taken once however
        many of these paths lead to it. */
    static std::unique_ptr<plexo::NamedLock> MakeInstanceLock(const juce::Array<juce::File>& lockFolders,
                                                              const juce::File& settingsFolder);

    /** The four brand families start-up requires, in the order they are checked. */
    static juce::StringArray RequiredFontFamilies();
    /** The first required family missing from the installed list (all when the list is empty), or "". */
    static juce::String FindMissingFontFamily(const juce::StringArray& installed);
    /** Why the brand fonts are missing: a font folder left out of the toolkit's (for a name beneath it that
        is no UTF-8, say) that holds one of them is named with what is wrong there; otherwise "Missing fonts,
        please reinstall TALO Plexo". */
    static juce::String MissingFontsMessage();
    /** "<name> is running, please close it before running TALO Plexo." */
    static juce::String RunningMessage(const juce::String& otherApplication);
    /** Why no window can be shown ("" when the display is usable), asked of the toolkit's own connection to
        the display: no second connection is opened to find out. */
    static juce::String DisplayProblem();
    /** Why a folder the program keeps its files in cannot be used (its path is no UTF-8); empty when none. */
    juce::String FolderNameProblem();

    ApplicationSettings* GetSettings() const noexcept { return settings.get(); }
    MainWindow* GetMainWindow() const noexcept { return mainWindow.get(); }
    TaloPlexoEngine* GetEngine() const noexcept { return engine.get(); }
    juce::TooltipWindow* GetTooltipWindow() const noexcept { return tooltipWindow.get(); }
    juce::LookAndFeel* GetLookAndFeel() const noexcept { return lookAndFeel.get(); }
    const plexo::NamedLock* GetInstanceLock() const noexcept { return instanceLock.get(); }
    PlexoAppUpdater* GetAppUpdater() const noexcept { return appUpdater.get(); }
    FirmwareDataOTA* GetFirmwareData() const noexcept { return firmwareData.get(); }

private:
    void ShowStartupError(const juce::String& message);
    /** The display went away: saves as every quit does, says so on stderr; the process ends after it. */
    void OnDisplayLost();
    void Quit(bool mayWaitForTheUser);
    /** Whether the user was told already that file (or a folder holding it) cannot be written. */
    bool WasTold(const juce::File& file) const;
    void CheckForUpdates();
    /** A new look-and-feel on the language property becomes the default one, alert windows drawn by it. */
    void InstallLookAndFeel(Property<juce::String>& language);
    /** No longer the default look-and-feel, then deleted. */
    void DropLookAndFeel();
    void Trace(const char* step) const;

    Services services;
    // Built at start-up from what the update server offers; a restart replaces them. They outlive shutdown
    // and go after the instance lock.
    std::unique_ptr<FirmwareDataOTA> firmwareData;
    std::unique_ptr<PlexoAppUpdater> appUpdater;
    std::unique_ptr<plexo::NamedLock> instanceLock;
    std::unique_ptr<ApplicationSettings> settings;
    // The language of the look-and-feel that draws a start-up error box, before there are settings: none.
    Property<juce::String> startupLanguage;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<TaloPlexoEngine> engine;
    // SIGINT, SIGTERM and SIGHUP quit as the close button does, without waiting for a click.
    std::unique_ptr<plexo::QuitSignals> quitSignals;
    // The display going away saves before the process ends.
    std::unique_ptr<plexo::DisplayLoss> displayLoss;
    sigslot::scoped_connection tooltipsConnection;
    sigslot::scoped_connection settingsSaveConnection;
    sigslot::scoped_connection libraryConnection;
    /** Files and folders the user was told cannot be written: each cause is told once per run. */
    juce::Array<juce::File> toldCauses;
    /** Whether this run's quit save was made. */
    bool quitSaveDone = false;
    /** A quit waits for the box that says what could not be saved. */
    bool quitSaveFailureShown = false;
};
