#include "ui/main/TALOPlexoApplication.h"

#include "core/PathBytes.h"
#include "core/ShownText.h"
#include "core/UserFolders.h"

#include "app/Translations.h"
#include "platform/display/XEventFlow.h"
#include "platform/fonts/FontFamilies.h"
#include "platform/files/RegularFile.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/power/LogindPowerSource.h"
#include "session/ApplicationFolders.h"
#include "session/SafeFileIO.h"
#include "updates/packages/UpdateNetwork.h"
#include "ui/main/MainWindow.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PopupTraces.h"
#include "ui/toolkit/QuietTooltipWindow.h"
#include "ui/toolkit/TaloLookAndFeel.h"
#include "ui/toolkit/ViewClock.h"

#include <cstdlib>
#include <iostream>

namespace {

constexpr const char* corvoName = "TALO Corvo";
constexpr const char* zentaName = "TALO ZENTA";
constexpr int tooltipDelayMs = 500;

} // namespace

TALOPlexoApplication::Services TALOPlexoApplication::Services::Real()
{
    Services s;
    s.installedFontFamilies = [] { return plexo::InstalledFontFamiliesAmong(RequiredFontFamilies()); };
    s.showErrorBox = [](const juce::String& title, const juce::String& message, std::function<void()> closed) {
        auto options = juce::MessageBoxOptions()
                           .withIconType(juce::MessageBoxIconType::WarningIcon)
                           .withTitle(title)
                           .withMessage(message)
                           .withButton(TRANS("OK"));
        juce::NativeMessageBox::showAsync(options, [closed = std::move(closed)](int) { closed(); });
    };
    s.quit = [] { juce::JUCEApplicationBase::quit(); };
    return s;
}

TALOPlexoApplication::TALOPlexoApplication() : TALOPlexoApplication(Services::Real())
{
    SetPowerSource(std::make_unique<plexo::LogindPowerSource>(juce::String(), &GetPollTick()));
}

TALOPlexoApplication::TALOPlexoApplication(Services s) : services(std::move(s))
{
    if (!services.installedFontFamilies)
        services.installedFontFamilies = [] { return plexo::InstalledFontFamiliesAmong(RequiredFontFamilies()); };
    if (!services.quit)
        services.quit = [] { juce::JUCEApplicationBase::quit(); };
    if (!services.httpClient)
        services.httpClient = std::make_shared<plexo::CurlHttpClient>();
}

TALOPlexoApplication::~TALOPlexoApplication()
{
    ViewClock::WatchOn(nullptr); // the tick goes with the application's base
    plexo::WaitForFontList();
    // What a shutdown lets go of, when none ran: each object after what refers to it.
    if (mainWindow != nullptr)
    {
        mainWindow.reset();
        Trace("window");
    }
    if (engine != nullptr)
    {
        engine.reset();
        Trace("engine");
    }
    tooltipWindow.reset();
    DropLookAndFeel();
    settings.reset();
    instanceLock.reset();
    Trace("instance lock");
    appUpdater.reset();
    Trace("app updater");
    firmwareData.reset();
    Trace("firmware data");
}

bool TALOPlexoApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own check keeps its lock in /var/tmp, shared by every user of the machine, so one user's
    // instance would silently end another user's launch. Start-up's per-user "TALO Plexo" lock does the job.
    return true;
}

juce::StringArray TALOPlexoApplication::RequiredFontFamilies()
{
    return {GetFontFamilyName(0, "hi"), GetFontFamilyName(1, "hi"), GetFontFamilyName(0, {}),
            GetFontFamilyName(1, {})};
}

juce::String TALOPlexoApplication::FindMissingFontFamily(const juce::StringArray& installed)
{
    juce::StringArray families;
    for (const auto& f : installed)
        if (!f.startsWithChar('.'))
            families.addIfNotAlreadyThere(f);
    for (const auto& required : RequiredFontFamilies())
        if (!families.contains(required, false)) // case-sensitive
            return required;
    return {};
}

juce::String TALOPlexoApplication::MissingFontsMessage()
{
    const juce::String name = "TALO Plexo";
    // A reinstall would not mend a folder the program cannot hand to the toolkit: that folder is named.
    if (const auto folder = plexo::LeftOutFolderHoldingAnyOf(RequiredFontFamilies()))
        return "The fonts " + name + " needs are in \"" + plexo::ShownText(folder->folder) + "\", which it cannot use: "
               + plexo::StringFromBytes(folder->why) + ". " + plexo::StringFromBytes(folder->advice)
               + ", then start " + name + " again.";
    return "Missing fonts, please reinstall " + name;
}

juce::String TALOPlexoApplication::RunningMessage(const juce::String& otherApplication)
{
    return otherApplication + " is running, please close it before running " + juce::String("TALO Plexo") + ".";
}

void TALOPlexoApplication::ShowStartupError(const juce::String& message)
{
    std::cerr << "TALO Plexo: " << message << std::endl;
    // The box comes before the settings and the look-and-feel: it is drawn by the application's
    // look-and-feel all the same (the toolkit's default one draws its icon off the box's corner).
    if (lookAndFeel == nullptr)
        InstallLookAndFeel(startupLanguage);
    auto quit = services.quit;
    if (services.showErrorBox)
        services.showErrorBox("Error", message, quit);
    else
        quit();
}

void TALOPlexoApplication::Trace(const char* step) const
{
    if (services.trace)
        services.trace(step);
}

juce::String TALOPlexoApplication::DisplayProblem()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return {};
    const auto bytes = plexo::EnvironmentBytes("DISPLAY");
    const juce::String name = plexo::StringFromBytes(plexo::ValidUtf8(bytes.data(), bytes.size()));
    if (name.isEmpty())
        return "no display is set (DISPLAY is empty), and none could be opened: TALO Plexo needs a graphical "
               "desktop session to run.";
    return "the display \"" + name + "\" cannot be opened: TALO Plexo needs a graphical desktop session to run.";
}

juce::String TALOPlexoApplication::FolderNameProblem()
{
    // JUCE's strings step over a path as UTF-8: a folder whose path holds other bytes would be handed back to
    // the system as other bytes, and its parents would be walked to no end. The folders are named from the
    // environment's and the desktop's bytes, and only named: nothing is made or walked before they pass. The
    // user's home comes first, as the others are made from it.
    juce::Array<juce::File> folders;
    folders.add(plexo::UserHomeFolder());
    folders.add(plexo::UserDataFolder()); // the toolkit lists fonts there
    folders.add(plexo::GetApplicationFolder());
    folders.add(services.settingsFolder);
    folders.addArray(services.lockFolders);
    folders.add(plexo::UpdateCacheFolderPath());
    for (const auto& folder : folders)
        if (!plexo::PathIsUsable(folder))
            return getApplicationName() + " cannot use the folder \""
                   + plexo::StringFromBytes(plexo::ValidUtf8(folder.getFullPathName()))
                         .replaceCharacter(juce::juce_wchar(0xFFFD), '?') // the window's fonts have no glyph for it
                   + "\": its name holds bytes that are not UTF-8 text (shown here as \"?\"), which it cannot "
                     "hand back to the system unchanged. Rename the folder, or start "
                   + getApplicationName() + " with HOME and the XDG folders set to folders whose names are UTF-8.";
    return {};
}

void TALOPlexoApplication::OnDisplayLost()
{
    std::cerr << "TALO Plexo: the connection to the display was lost; saving before quitting." << std::endl;
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        std::cerr << "TALO Plexo: it was lost outside the message thread; nothing could be saved." << std::endl;
        return;
    }
    for (const auto& line : SaveAtQuit())
        std::cerr << "TALO Plexo: " << line << std::endl;
}

std::unique_ptr<plexo::NamedLock> TALOPlexoApplication::MakeInstanceLock(const juce::Array<juce::File>& lockFolders,
                                                                        const juce::File& settingsFolder)
{
    return std::make_unique<plexo::NamedLock>(ApplicationSettings::applicationName, lockFolders,
                                              juce::Array<juce::File> { plexo::GetApplicationFolder(), settingsFolder });
}

void TALOPlexoApplication::initialise(const juce::String& commandLine)
{
    // Without a display nothing can be shown, not even a box: said on stderr, before anything starts.
    if (const juce::String problem = DisplayProblem(); problem.isNotEmpty())
    {
        std::cerr << "TALO Plexo: " << problem << std::endl;
        setApplicationReturnValue(1);
        services.quit();
        return;
    }
    // Folders whose paths the program cannot use are said once, by name, before anything is read or written.
    if (const juce::String problem = FolderNameProblem(); problem.isNotEmpty())
    {
        setApplicationReturnValue(1);
        // The toolkit reads HOME and the XDG folders again by itself while it draws the box; the program
        // quits after it, so the toolkit is given text in their place.
        plexo::GiveEnvironmentTextStandIns();
        ShowStartupError(problem);
        return;
    }
    if (displayLoss == nullptr)
        displayLoss = std::make_unique<plexo::DisplayLoss>([this] { OnDisplayLost(); });
    // Every X event reaches its window, also one taken in while a box goes or a window repaints, and the
    // windows take a close request on a display that had no window manager when the program connected.
    plexo::DispatchEveryXEvent();
    plexo::RecogniseWindowManagerRequests();
    // A key held down is one press: its auto-repeats come as presses alone, never as releases.
    plexo::ReportHeldKeysWithoutReleases();

    // This application once per user's files. The earlier lock goes first: two descriptors of one file
    // exclude each other even inside one process. The folders of the files are locked themselves, so two
    // starts on the same files meet there whatever runtime folders they were given and whether or not the
    // lock folders can hold a lock.
    instanceLock.reset();
    instanceLock = MakeInstanceLock(services.lockFolders, services.settingsFolder);
    if (!instanceLock->Enter(0))
    {
        // A lock that cannot be made is not "already running": say what is wrong.
        juce::StringArray tried;
        for (const auto& folder : services.lockFolders)
            tried.add("\"" + folder.getFullPathName() + "\"");
        ShowStartupError(instanceLock->FolderUnusable()
                             ? getApplicationName() + " cannot create its lock file in " + tried.joinIntoString(" or ")
                                   + "."
                             : RunningMessage(getApplicationName()));
        return;
    }

    // Not beside the maker's other applications.
    for (const char* other : {corvoName, zentaName})
    {
        plexo::NamedLock lock(other, services.lockFolders);
        if (!lock.Enter(0))
        {
            ShowStartupError(RunningMessage(other));
            return;
        }
    }

    if (quitSignals == nullptr)
        quitSignals = std::make_unique<plexo::QuitSignals>([this] { QuitWithoutWaiting(); });
    quitSaveDone = false;
    toldCauses.clear(); // each start-up says again what it finds

    // The brand fonts.
    if (FindMissingFontFamily(services.installedFontFamilies()).isNotEmpty())
    {
        plexo::ListSystemFontsWhenNoneIsListed(); // the box must be readable
        ShowStartupError(MissingFontsMessage());
        return;
    }
    // Sleep and wake.
    ApplicationWithLifeCycleSupport::initialise(commandLine);

    // Settings and the UI language.
    settings.reset();
    settings = std::make_unique<ApplicationSettings>(services.settingsFolder);
    UILanguageCode = settings->language.Get();

    // Texts.
    plexo::InstallTranslationTable();

    // Look-and-feel, with alert windows drawn by it.
    InstallLookAndFeel(settings->language);

    // What the update server offers.
    CheckForUpdates();

    // The engine.
    engine.reset();
    auto engineServices = services.engineServices ? services.engineServices() : TaloPlexoEngine::Services();
    if (engineServices.pollTick == nullptr)
        engineServices.pollTick = &GetPollTick();
    engine = std::make_unique<TaloPlexoEngine>(*settings, Suspended, *appUpdater, *firmwareData,
                                               std::move(engineServices));
    // The views' quiet watch wakes with the engine's polls.
    ViewClock::WatchOn(&GetPollTick());

    // The main window. It is the application's as soon as it is on the screen: a quit or a lost display
    // while the rest of the start-up runs stores its place like any other.
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *settings, *engine, engine->deleteKeyPressed,
                                              RestartRequested, services.keyState);
    auto& window = *mainWindow;

    // First use: nothing bound yet opens the session-edit window at its first step.
    if (engine->AreAssignableChannelsEmpty())
    {
        auto& edit = window.GetContent().GetSessionEditWindow();
        edit.firstStep.Set(SessionEdit::Step::Welcome);
        edit.lastStep.Set(SessionEdit::Step::ChannelAssignment);
        edit.shown.Set(true);
    }

    // The firmware watcher looks at the connected devices once.
    if (services.startupTrace)
        services.startupTrace("firmware check begins");
    engine->firmwareWatcher->OnSessionDeviceChanged();
    if (services.startupTrace)
        services.startupTrace("firmware check");

    // Keyboard shortcuts.
    window.addKeyListener(&window.GetKeyListener());

    // An available application update is announced, and from then on the watcher stays quiet: the
    // update comes first. One that could not be checked (no release key) is not offered at all.
    if (appUpdater->updateAvailable && !appUpdater->HasReleaseKey())
    {
        const auto v = appUpdater->GetManifestVersion();
        std::cerr << "TALO Plexo: the update server offers release " << (v & 0xFF) << "." << ((v >> 8) & 0xFF) << "."
                  << ((v >> 16) & 0xFF) << ", but no release key is set (\"UpdatePublicKey\"), so it cannot be "
                  << "checked and is not offered." << std::endl;
    }
    if (engine->IsAppUpdateAvailable())
    {
        auto& prompt = mainWindow->GetContent().GetUpdatePromptWindow().showPrompt;
        if (!prompt.blocked())
            prompt(true);
        engine->firmwareWatcher->Suspended = true;
        if (services.startupTrace)
            services.startupTrace("update prompt");
    }

    // Files that start-up could not use were kept aside, and folders it cannot write to lose what is saved
    // there: the user is told once, in one message, and the log gets each reason.
    juce::StringArray told = plexo::KeptAsideBoxLines(plexo::TakeKeptAsideReports());
    // A folder inside one already named is the same cause and is not named again.
    const std::pair<juce::File, const char*> folders[] = {
        {engine->documentsFolder, "session, pads, recordings and sounds"},
        {GetSoundsFolder(), "pads and sounds"},
        {services.settingsFolder, "settings"},
    };
    for (const auto& [folder, what] : folders)
    {
        const juce::String why = plexo::FolderWriteProblem(folder);
        if (why.isEmpty() || WasTold(folder))
            continue;
        const juce::String message = getApplicationName() + " cannot write to \"" + folder.getFullPathName() + "\" ("
                                     + why + "): its " + what + " will not be saved.";
        std::cerr << "TALO Plexo: " << message << std::endl;
        toldCauses.add(folder);
        told.add(message);
    }
    if (!told.isEmpty() && services.showErrorBox)
        services.showErrorBox(getApplicationName(), told.joinIntoString("\n"), [] {});

    // A settings file that cannot be written later on is said once, not dropped silently; not again when
    // start-up already said its folder cannot be written.
    settingsSaveConnection = settings->saveFailed.Changed.connect([this](const bool& failed) {
        if (!failed || WasTold(services.settingsFolder))
            return;
        toldCauses.add(services.settingsFolder);
        const juce::String message = getApplicationName() + " could not save its settings in \""
                                     + services.settingsFolder.getFullPathName() + "\".";
        std::cerr << "TALO Plexo: " << message << std::endl;
        if (services.showErrorBox)
            services.showErrorBox(getApplicationName(), message, [] {});
    });
    // A file the library could not read (a recording's "Meta.xml") is kept aside while it reads its folder,
    // after start-up has told what it kept: the user is told then.
    libraryConnection = engine->podcastsContent->itemsChanged.connect([this](int32_t) {
        const juce::StringArray told = plexo::KeptAsideBoxLines(plexo::TakeKeptAsideReports());
        if (!told.isEmpty() && services.showErrorBox)
            services.showErrorBox(getApplicationName(), told.joinIntoString("\n"), [] {});
    });

    // Tooltips.
    tooltipsConnection = settings->tooltips.Changed.connect(&TALOPlexoApplication::OnTooltipsChanged, this);
    OnTooltipsChanged(settings->tooltips.Get());
}

void TALOPlexoApplication::CheckForUpdates()
{
    // The engine and the window refer to the objects replaced here; an initialise without a shutdown
    // before it lets them go first.
    mainWindow.reset();
    engine.reset();

    plexo::UpdateNetwork network;
    network.client = services.httpClient.get();
    network.host = settings->updateServerHost.Get();
    network.caFile = settings->updateCaBundle.Get();
    auto& clock = plexo::Clock::System();
    const auto manifests = plexo::FetchStartupManifests(network, clock);
    AppUpdateOptions appOptions;
    appOptions.publicKeyHex = settings->updatePublicKey.Get();
    appOptions.maxArchiveBytes = settings->appArchiveMaxBytes.Get();
    appOptions.open = services.appOpener;
    auto updates = plexo::MakeStartupUpdates(manifests, network, settings->dontCheckManifest.Get(), clock,
                                             std::move(appOptions));
    appUpdater = std::move(updates.appUpdater);
    firmwareData = std::move(updates.firmwareData);
    plexo::FillFirmwareOffers(*firmwareData);
}

void TALOPlexoApplication::shutdown()
{
    plexo::WaitForFontList(); // before the toolkit's objects go
    ApplicationWithLifeCycleSupport::shutdown();
    Trace("power");
    // A quit that did not come through systemRequestedQuit saves here; no box can be shown any more.
    for (const auto& line : SaveAtQuit())
        std::cerr << "TALO Plexo: " << line << std::endl;
    // A box still open would answer a window and an engine that go now, would lay itself out around a
    // deleted component when the look-and-feel changes below, and at a restart would hold the new window
    // modal behind it: every open alert goes before the window. A modal one is dismissed unanswered (its
    // callback gets 0 and guards itself).
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            delete alert;
    mainWindow.reset();
    ViewClock::WatchOn(nullptr);
    Trace("window");
    libraryConnection.disconnect();
    engine.reset();
    Trace("engine");
    tooltipsConnection.disconnect();
    settingsSaveConnection.disconnect();
    // The quit's save was the last: nothing is written again.
    if (settings != nullptr)
        settings->ForgetUnsaved();
    tooltipWindow.reset();
    Trace("tooltips");
    DropLookAndFeel();
    Trace("look-and-feel");
    settings.reset();
    Trace("settings");
    plexo::RemoveTranslationTable();
    Trace("translations");
}

void TALOPlexoApplication::InstallLookAndFeel(Property<juce::String>& language)
{
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel = std::make_unique<TaloLookAndFeel>(language);
    lookAndFeel->setUsingNativeAlertWindows(false);
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
}

void TALOPlexoApplication::DropLookAndFeel()
{
    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel.reset();
}

bool TALOPlexoApplication::WasTold(const juce::File& file) const
{
    // One folder reached by two paths (the settings folder a link to the Documents folder's) is one cause.
    for (const auto& cause : toldCauses)
        if (plexo::IsSameOrInside(file, cause) || plexo::files::IsSameEntry(file, cause))
            return true;
    return false;
}

juce::StringArray TALOPlexoApplication::SaveAtQuit()
{
    juce::StringArray failed;
    if (quitSaveDone)
        return failed;
    quitSaveDone = true;
    if (engine != nullptr)
        engine->FinishBeforeQuit();
    if (settings != nullptr)
    {
        // Said once, in the quit's own message, not also as a failure during the run.
        settingsSaveConnection.disconnect();
        if (mainWindow != nullptr)
            mainWindow->StoreWindowState();
        if (!settings->Save() && !WasTold(services.settingsFolder))
        {
            toldCauses.add(services.settingsFolder);
            failed.add(getApplicationName() + " could not save its settings in \""
                       + services.settingsFolder.getFullPathName() + "\".");
        }
    }
    if (engine != nullptr)
        for (const auto& path : engine->SaveFiles())
        {
            const juce::File file(path);
            if (WasTold(file))
                continue;
            toldCauses.add(file);
            failed.add(getApplicationName() + " could not save \"" + path + "\".");
        }
    return failed;
}

void TALOPlexoApplication::systemRequestedQuit() { Quit(true); }

void TALOPlexoApplication::QuitWithoutWaiting() { Quit(false); }

void TALOPlexoApplication::Quit(bool mayWaitForTheUser)
{
    // A second request while the box is up quits at once.
    if (quitSaveFailureShown)
    {
        services.quit();
        return;
    }
    // What quitting saves is saved now, while the user can still be told what could not be.
    const juce::StringArray failed = SaveAtQuit();
    for (const auto& line : failed)
        std::cerr << "TALO Plexo: " << line << std::endl;
    if (failed.isEmpty() || !mayWaitForTheUser || !services.showErrorBox)
    {
        services.quit();
        return;
    }
    const juce::String message = failed.joinIntoString("\n") + "\n" + "The changes since the last save are lost.";
    quitSaveFailureShown = true;
    services.showErrorBox(getApplicationName(), message, services.quit);
}

void TALOPlexoApplication::OnTooltipsChanged(const bool& on)
{
    tooltipWindow.reset();
    if (!on)
        return;
    tooltipWindow = std::make_unique<QuietTooltipWindow>(tooltipDelayMs);
    tooltipWindow->setOpaque(false);
    plexo::RepaintBeneathWhenGone(*tooltipWindow);
}
