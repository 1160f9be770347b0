/*
 * Builds the secondary windows and the views from the engine's members, then joins them by
 * signals, so that menu choices, export events, firmware requests and the delete key end in
 * handlers here. The session edit and settings windows are opened by setting their shown property;
 * its handler then puts the window on the desktop or takes it off. shadeShown is the one switch
 * for the dimming, and several handlers set it. Deleting a recording takes two steps, the question
 * in OnDeleteRecording and the move in OnDeleteAnswered. The order of creation in the constructor
 * matters, as later objects are given earlier ones.
 */
#include "ui/main/MainComponent.h"

#include "platform/trash/Trash.h"
#include "ui/main/MainTexts.h"
#include "ui/recordings/Recordings.h"
#include "ui/toolkit/AlertOver.h"
#include "ui/toolkit/KeyboardFocus.h"

namespace {

const juce::Colour backgroundColour(0xFF171717u);

/** A warning box with one "OK" button. */
juce::MessageBoxOptions Warning(const juce::String& title, const juce::String& message)
{
    return juce::MessageBoxOptions()
        .withIconType(juce::MessageBoxIconType::WarningIcon)
        .withTitle(title)
        .withMessage(message)
        .withButton(TRANS("OK"));
}
const juce::Colour shadeColour(0xE6000000u);

/** The call-out box's content: shows the about box, which stays the main component's, and gives it back
    when the box closes. */
class AboutHolder : public plexo::PopoverHolder
{
public:
    explicit AboutHolder(juce::Component& content)
    {
        setSize(content.getWidth(), content.getHeight());
        addAndMakeVisible(content);
    }
    ~AboutHolder() override { removeAllChildren(); }
};

} // namespace

// Body

Body::Body() = default;
Body::~Body() = default;

// Mode 1 shows the recordings and mode 0 the mixer; with another value both are hidden. Both
// panels must have been set before this is called.
void Body::OnUIModeChanged(const TaloPlexoEngine::UIMode& mode)
{
    podcastsPanel->active.Set(mode == 1);
    podcastsPanel->setVisible(mode == 1);
    recordPanel->setVisible(mode == 0);
}

void Body::paint(juce::Graphics& g)
{
    // The body is set opaque, so nothing behind it is drawn and it has to cover its whole area
    // itself.
    g.fillAll(juce::Colour(0xFF000000u));
}

void Body::resized()
{
    // Both panels get the full area, the hidden one too, so a change of mode needs no new layout.
    // They must exist before the body gets its first size.
    podcastsPanel->setBounds(getLocalBounds());
    recordPanel->setBounds(getLocalBounds());
}

// MainComponent

MainComponent::MainComponent(TaloPlexoEngine& e, ApplicationSettings& s, TaloPlexoKeyListener& keys,
                             Property<bool>& active, sigslot::signal_st<>& restartRequested,
                             sigslot::signal_st<>& deleteKeyPressed)
    : engine(e), settings(s), keyListener(keys)
{
    // Made before the session edit window, which is given its Shown property.
    firmwareUpdateWindow = std::make_unique<FirmwareUpdateWindow>(*engine.session, *engine.hidDevices,
                                                                  *engine.firmwareUpdater, *engine.backUp,
                                                                  *engine.factoryResetter, engine.firmwareData);
    sessionEditWindow = std::make_unique<SessionEditWindow>(*engine.hidDevices, *engine.firmwareUpdater,
                                                            *engine.firmwareWatcher, *engine.session,
                                                            *engine.kadraPads, settings.language,
                                                            firmwareUpdateWindow->Shown);
    settingsWindow = std::make_unique<SettingsWindow>(settings, restartRequested, *engine.audioIODevices);
    // Made before the body, because the record panel is given this overlay.
    showDetailsOverlay = std::make_unique<ShowDetailsOverlay>(*engine.session, *engine.mixer);
    exportProgressWindow = std::make_unique<ExportProgressWindow>(*engine.exporter);

    // The release notes live on the configured update server; without one the link stays disabled.
    aboutBox = std::make_unique<AboutBox>(TRANS("RELEASE_NOTES"),
                                          juce::URL(AboutBox::ReleaseNotesAddress(settings.updateServerHost.Get())));
    // AboutHolder takes over this size, so it has to be set before the box is first shown. The
    // link's address was read from the settings just above, once; a later change of the host does
    // not reach it.
    aboutBox->setSize(AboutBox::defaultWidth, AboutBox::defaultHeight);

    body = std::make_unique<Body>();
    body->podcastsPanel = std::make_unique<PodcastsPanel>(*engine.exporter, *engine.podcastsContent,
                                                          *engine.filePlayer, *engine.formatManager,
                                                          nextMarkerPosition, previousMarkerPosition,
                                                          deleteKeyPressed);
    body->recordPanel = std::make_unique<RecordPanel>(*engine.mixer, *engine.hidDevices, *engine.session,
                                                      *engine.kadraPads, *engine.recorder, *engine.soundPadAssigner,
                                                      *engine.formatManager, *showDetailsOverlay,
                                                      *engine.audioIODevices, mainMenu);
    body->setOpaque(true);
    body->addChildComponent(*body->podcastsPanel);
    body->addChildComponent(*body->recordPanel);
    uiModeConnection = engine.uiMode.Changed.connect(&Body::OnUIModeChanged, body.get());
    // The connection reports later changes only, so the present mode is applied once by hand. Both
    // panels were added hidden, and this call shows the one that fits.
    body->OnUIModeChanged(engine.uiMode.Get());

    top = std::make_unique<Top>(*engine.mixer, *engine.recorder, *engine.hidDevices, *engine.firmwareUpdater,
                                *engine.session, keyListener, mainMenu, engine.uiMode, sessionEditWindow->shown,
                                active);
    shade = std::make_unique<FillComponent>(shadeColour, 0, 3.0f);
    updatePromptWindow = std::make_unique<ZentaUpdatePromptWindow>(engine.appUpdater);

    setComponentID("MainComponent");
    setOpaque(true);
    // The order of adding is the order of stacking: the shade covers the body and the top bar, the
    // details overlay lies above the shade, and the update prompt, added further down, lies above
    // them all.
    addAndMakeVisible(*body);
    addAndMakeVisible(*top);
    addChildComponent(*shade);
    addChildComponent(*showDetailsOverlay);
    // Setting the size runs resized, which by now finds every child it places, the update prompt
    // included, though that one is added later.
    setSize(defaultWidth, defaultHeight);

    connections.emplace_back(mainMenu.connect(&MainComponent::OnMainMenuOption, this));
    connections.emplace_back(shadeShown.Changed.connect([this](const bool& on) { shade->setVisible(on); }));
    connections.emplace_back(sessionEditWindow->shown.Changed.connect(&MainComponent::OnSessionEditShown, this));
    connections.emplace_back(settingsWindow->shown.Changed.connect(&MainComponent::OnSettingsShown, this));
    connections.emplace_back(engine.exporter->started.connect(&MainComponent::OnExportStarted, this));
    connections.emplace_back(engine.exporter->finished.connect(&MainComponent::OnExportFinished, this));
    connections.emplace_back(deleteKeyPressed.connect(&MainComponent::OnDeleteRecording, this));
    connections.emplace_back(
        firmwareUpdateWindow->Shown.Changed.connect([this](const bool& on) { shadeShown.Set(on); }));

    addChildComponent(*updatePromptWindow);
    updatePromptWindow->setBounds(getLocalBounds());

    connections.emplace_back(engine.firmwareWatcher->UpdateRequested.connect(&MainComponent::ShowFirmwareWindow, this));
    connections.emplace_back(
        engine.firmwareWatcher->UpdateRequired.connect(&MainComponent::OnFirmwareUpdateRequired, this));
}

MainComponent::~MainComponent()
{
    // The slots are cut before any member is destroyed, so a signal sent while the windows go down
    // cannot reach a handler that uses them.
    connections.clear();
    uiModeConnection.disconnect();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The bar never takes more than the height there is, so the body's height cannot go below 0.
    // At the default 519 the bar gets 76 and the body 443; at a height of 50 they get 50 and 0.
    const int t = std::min(h, topBarHeight);
    if (shade != nullptr)
        shade->setBounds(0, 0, w, h);
    if (updatePromptWindow != nullptr)
        updatePromptWindow->setBounds(0, 0, w, h);
    if (showDetailsOverlay != nullptr)
        showDetailsOverlay->setBounds(0, 0, w, h);
    if (top != nullptr)
        top->setBounds(0, 0, w, t);
    if (body != nullptr)
        body->setBounds(0, t, w, h - t);
}

void MainComponent::PutOnDesktop(juce::TopLevelWindow& window, juce::Component* reference, bool bringToFront)
{
    // The window's own style flags; its drop shadow is set up again for the new peer.
    window.addToDesktop();
    // Centred before it is made visible, so the window does not show up first at its former place.
    window.centreAroundComponent(reference, window.getWidth(), window.getHeight());
    window.setVisible(true);
    if (bringToFront)
        window.toFront(true);
}

void MainComponent::UpdateShadeFromWindows()
{
    // Worked out from both windows rather than from the one that changed: closing one keeps the
    // shade while the other is still open.
    shadeShown.Set(sessionEditWindow->shown.Get() || settingsWindow->shown.Get());
}

void MainComponent::FollowWindowShown(juce::TopLevelWindow& window, bool shown, juce::Component* reference)
{
    UpdateShadeFromWindows();
    if (shown)
    {
        // Held pads are let go before the window takes the keyboard focus, so none stays held
        // while the user works in the window.
        keyListener.ReleaseHeldPads();
        PutOnDesktop(window, reference);
    }
    else
    {
        window.removeFromDesktop();
    }
}

void MainComponent::OnSessionEditShown(const bool& shown)
{
    FollowWindowShown(*sessionEditWindow, shown, nullptr);
}

void MainComponent::OnSettingsShown(const bool& shown)
{
    FollowWindowShown(*settingsWindow, shown, this);
}

void MainComponent::OnExportStarted(AudioExporter::State)
{
    ++exportsShown; // a window still closing after the last export stays for this one
    shadeShown.Set(true);
    // A window still up from the last export is not placed again, so it stays where the user may
    // have moved it; it only comes to the front.
    if (!(exportProgressWindow->isOnDesktop() && exportProgressWindow->isVisible()))
        PutOnDesktop(*exportProgressWindow, nullptr, false);
    exportProgressWindow->toFront(true);
}

void MainComponent::OnExportFinished(AudioExporter::State state)
{
    // The bar is at its end now: the window goes once it has drawn it so.
    const auto shown = ++exportsShown;
    juce::Component::SafePointer<MainComponent> safe(this);
    // The count tells whether this close is still due. A start makes it 1 and the finish 2, which
    // the callback remembers; if another export starts within the delay the count is 3, and the
    // callback leaves the window alone. The safe pointer covers a component destroyed before the
    // delay is over.
    juce::Timer::callAfterDelay(exportBarFullHoldMs, [safe, shown, state, reason = engine.exporter->failureReason] {
        if (safe != nullptr && safe->exportsShown == shown)
            safe->CloseExportWindow(state, reason);
    });
}

void MainComponent::CloseExportWindow(AudioExporter::State state, const juce::String& reason)
{
    exportProgressWindow->content.progressBar.setVisible(false);
    exportProgressWindow->removeFromDesktop();
    shadeShown.Set(false);
    // Other end states close the window without a word. The alert has no title, and the reason
    // goes on a second line when there is one.
    if (state == AudioExporter::Failed)
    {
        juce::String message = TRANS(plexo::texts::exportFailed);
        if (reason.isNotEmpty())
            message << "\n" << reason;
        plexo::ShowAlertOver(*this, Warning({}, message));
    }
}

void MainComponent::OnMainMenuOption(MainMenuOption option)
{
    switch (option)
    {
        case CHANNEL_ASSIGNMENT:
            // First and last step are the same, which limits the window to channel assignment.
            // Both are set before shown, so that they already hold when the window opens.
            sessionEditWindow->firstStep.Set(SessionEdit::Step::ChannelAssignment);
            sessionEditWindow->lastStep.Set(SessionEdit::Step::ChannelAssignment);
            sessionEditWindow->shown.Set(true);
            break;
        case PREFERENCES: settingsWindow->shown.Set(true); break;
        case AVAILABLE_FIRMWARE: ShowFirmwareWindow(); break;
        case ABOUT: ShowAboutBox(); break;
        case OPEN_SYSTEM_MIXER:
        default: break;
    }
}

void MainComponent::ShowAboutBox()
{
    // Nothing else here builds the logo, so without this call the box would open with an empty
    // logo band.
    aboutBox->lookAndFeelChanged();
    auto holder = std::make_unique<AboutHolder>(*aboutBox);
    // The target is one pixel, half the about box's height above the middle, so a box placed below
    // it ends up about centred. For a 990 by 519 component at 0, 0 and a box 165 high, that is x =
    // 494 and y = 259 - 82 = 177. With no parent given, the call-out box lies on the desktop and
    // expects screen coordinates.
    const auto screen = getScreenBounds();
    const juce::Rectangle<int> target(screen.getX() + (screen.getWidth() - 1) / 2,
                                      screen.getY() + (screen.getHeight() - 1) / 2 - aboutBox->getHeight() / 2, 1, 1);
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder), target, nullptr);
    box.setArrowSize(0.0f);
    // A click outside closes the box and still reaches the component it was aimed at.
    box.setDismissalMouseClicksAreAlwaysConsumed(false);
}

void MainComponent::ShowFirmwareWindow()
{
    // While the session edit window is at its welcome step the request is dropped, not put off;
    // this holds for the menu as well as for the firmware watcher's signals.
    if (sessionEditWindow->shown.Get() && sessionEditWindow->currentStep.Get() == SessionEdit::Step::Welcome)
        return;
    keyListener.ReleaseHeldPads();
    firmwareUpdateWindow->Show(*this);
}

void MainComponent::OnFirmwareUpdateRequired()
{
    // Comes first, so the session is refreshed even when ShowFirmwareWindow then declines to open.
    engine.session->RefreshUpdateRequired();
    ShowFirmwareWindow();
}

void MainComponent::OnDeleteRecording()
{
    auto& library = *engine.podcastsContent;
    const int index = library.selected.Get();
    if (index == -1)
        return;
    // An index outside the list leaves the item empty; the question is still asked, but
    // OnDeleteAnswered checks the range and moves nothing.
    PodcastsContent::Item item;
    if (index >= 0 && index < static_cast<int>(library.items.size()))
        item = library.items[static_cast<size_t>(index)];

    // The recording as the list names it: a recording that keeps its default name is "Recording <number>".
    const auto title = TRANS("DELETE") + " " + GetRecordingDisplayName(item.name, item.uid);
    juce::Component::SafePointer<MainComponent> self(this);
    // The order of the buttons counts: DELETE is the second one, and OnDeleteAnswered takes result
    // 1 as the consent. Change the two together.
    const auto question = juce::MessageBoxOptions()
                              .withIconType(juce::MessageBoxIconType::NoIcon)
                              .withTitle(title)
                              .withMessage(TRANS("DELETE_CONFIRMATION"))
                              .withButton(TRANS("CANCEL"))
                              .withButton(TRANS("DELETE"));
    // The answer comes later, when the component may be gone, hence the safe pointer. Only a
    // failed move raises a second alert; a skipped one stays silent.
    plexo::ShowAlertOver(*this, question, [self, title](int result) {
        if (self == nullptr)
            return;
        if (self->OnDeleteAnswered(result) == DeleteOutcome::failed)
            plexo::ShowAlertOver(*self, Warning(title, TRANS(plexo::texts::trashFailed)));
    });
}

MainComponent::DeleteOutcome MainComponent::OnDeleteAnswered(int result)
{
    if (result != 1)
        return DeleteOutcome::none;
    auto& library = *engine.podcastsContent;
    // Index and range are checked again because the list may have changed while the question was
    // open.
    const int index = library.selected.Get();
    if (index < 0 || index >= static_cast<int>(library.items.size()))
        return DeleteOutcome::none;
    // The path is copied before the selection is cleared, and the selection is cleared while the
    // folder is still in place. From here on nothing depends on the index or on the list keeping
    // its items.
    const auto folderPath = library.items[static_cast<size_t>(index)].folder;
    library.selected.Set(-1);

    auto outcome = DeleteOutcome::skipped;
    // Only a recording's own folder moves: a direct child of the recordings folder once links are
    // resolved, never the recordings folder itself, anything a link leads to elsewhere, or a folder the
    // program keeps there for another purpose (its sounds, what it kept aside).
    if (folderPath.isNotEmpty() && juce::File::isAbsolutePath(folderPath))
    {
        // A juce::File must be built from an absolute path, which is why the path is tested before
        // this line.
        const juce::File folder(folderPath);
        if (folder.isDirectory() && plexo::trash::IsDirectChildOf(folder, library.contents.getDirectory())
            && !library.IsKeptForOtherUse(folder))
            outcome = plexo::trash::GetTrash().MoveToTrash(folder) ? DeleteOutcome::moved : DeleteOutcome::failed;
    }
    // Runs whether the folder was moved, skipped or failed to move, so the list is brought up to
    // date with the disk in each case.
    library.contents.refresh();
    return outcome;
}
