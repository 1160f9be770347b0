/*
 * Runs a two-step wizard over a snapshot of the session. The window owns the shown and step
 * properties and lends them by reference to the content and the look-and-feel, which react to
 * their changes. Showing the window copies the session into the snapshot and its rows. GetStarted
 * changes the live session first and then reads the snapshot again, whereas Finish builds the
 * snapshot from the rows, saves it, applies it and hides the window. Hiding clears both rows and
 * snapshot, so anything that needs them has to run before that.
 */
#include "ui/session_edit/SessionEditWindow.h"

#include "devices/audio/AudioIODevices.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "devices/hid/HidDevices.h"
#include "session/DeviceNames.h"
#include "session/SessionFile.h"
#include "session/SessionLayout.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

// The unscaled content size, set on construction and again each time the window is shown.
constexpr int kWidth = 1315;
constexpr int kHeight = 552;

// The button keeps a plain pointer to the listener, so the listener has to remove itself before it
// goes away, as the SessionEdit destructor does.
void StyleButton(juce::TextButton& button, juce::Button::Listener& listener)
{
    button.setComponentID("SessionEditButton");
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF535353u));
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0x00000000u));
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    button.addListener(&listener);
}

/** The row that fills a slot of the snapshot: device slots 0 to 3 by device index, virtual slots 4 and 5 by
    commsUID. */
const SessionEditChannelAssignment::AssignableChannel*
RowOfSlot(const std::vector<std::unique_ptr<SessionEditChannelAssignment::AssignableChannel>>& rows, int slot)
{
    // The first matching row wins. Slot 2 looks for a device row with index 2, slot 4 for a
    // virtual row whose commsUID is 4. A null result tells Finish to blank that slot's record.
    for (const auto& row : rows)
    {
        const int number = row->IsVirtual() ? row->uid.Get().sessionUID.commsUID : row->deviceIndex.Get();
        if (number == slot)
            return row.get();
    }
    return nullptr;
}

// An audio card takes precedence over a virtual one, and a row with neither gives an empty name.
juce::String CardName(const SessionEditChannelAssignment::AssignableChannel& row)
{
    if (row.dropTarget.audioDevice != nullptr)
        return row.dropTarget.audioDevice->name;
    if (row.dropTarget.virtualDevice != nullptr)
        return row.dropTarget.virtualDevice->nameText;
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// SessionEdit

SessionEdit::SessionEdit(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater, FirmwareWatcher& firmwareWatcher,
                         TaloPlexoSession& s, TaloPlexoKadraPads&, Property<bool>& shownProperty,
                         StepProperty& current, StepProperty& first, StepProperty& last,
                         Property<bool>& firmwareShown)
    : session(s), shown(shownProperty), currentStep(current), firstStep(first), lastStep(last)
{
    welcome = std::make_unique<SessionEditWellcome>();
    channelAssignment = std::make_unique<SessionEditChannelAssignment>(hidDevices, firmwareUpdater, firmwareWatcher,
                                                                       session);
    getStartedButton = std::make_unique<plexo::Keyless<juce::TextButton>>(TRANS("GET_STARTED"));
    finishButton = std::make_unique<plexo::Keyless<juce::TextButton>>(TRANS("FINISH"));
    firmwareOverlay = std::make_unique<FillComponent>(juce::Colour(0x99000000u), 0, 3.0f);

    addChildComponent(*welcome);
    addChildComponent(*channelAssignment);
    addChildComponent(*getStartedButton);
    addChildComponent(*finishButton);
    StyleButton(*getStartedButton, *this);
    StyleButton(*finishButton, *this);
    // The layer takes clicks itself and passes none to children of its own. Being added last, it
    // starts in front of both pages and their buttons.
    firmwareOverlay->setInterceptsMouseClicks(true, false);
    addChildComponent(*firmwareOverlay);
    // Changing the size calls resized, which dereferences the pages, buttons and overlay, so all
    // of them must exist by now.
    setSize(kWidth, kHeight);

    shownConnection = shown.Changed.connect([this](const bool& on) { OnShownChanged(on); });
    stepConnection = currentStep.Changed.connect([this](const Step& step) { OnStepChanged(step); });
    firmwareConnection = firmwareShown.Changed.connect([this](const bool& on) {
        firmwareOverlay->setVisible(on);
        if (on)
            firmwareOverlay->toFront(false);
    });
    // Applies the values the properties already hold, so the first display does not depend on a
    // later change.
    firmwareOverlay->setVisible(firmwareShown.Get());
    OnStepChanged(currentStep.Get());
}

SessionEdit::~SessionEdit()
{
    // This body runs before the members are destroyed, so both buttons still exist here.
    getStartedButton->removeListener(this);
    finishButton->removeListener(this);
}

void SessionEdit::OnShownChanged(bool on)
{
    if (on)
    {
        // The devices that must be asked whether they need new firmware are asked now, off this thread, so
        // that "Get Started" and "RESET" find their answers.
        channelAssignment->AssignableChannelsNow();
        session.GetSessionData(sessionData);
        channelAssignment->LoadSessionData(sessionData);
        // The direct call after Set brings the page into line even if the step already had this
        // value. A repeat does no more than assign the same states again.
        currentStep.Set(firstStep.Get());
        OnStepChanged(currentStep.Get());
        return;
    }
    // Removing the rows and then refreshing leaves a single empty row, and the snapshot goes back
    // to its defaults. The live session is not touched here.
    channelAssignment->RemoveAllRows();
    channelAssignment->RefreshAssignments();
    sessionData = SessionData();
}

// The argument is ignored and all three properties are read afresh. With first 0 and last 1, step
// 0 shows the Get Started button and step 1 the Finish button. With first and last both 1, the Get
// Started button never appears.
void SessionEdit::OnStepChanged(Step)
{
    const int cur = int(currentStep.Get()), first = int(firstStep.Get()), last = int(lastStep.Get());
    welcome->setVisible(cur == 0);
    channelAssignment->enabled.Set(cur == 1);
    channelAssignment->setVisible(cur == 1);
    getStartedButton->setVisible(first <= cur && cur < last);
    finishButton->setVisible(cur == last);
}

void SessionEdit::buttonClicked(juce::Button* button)
{
    if (button == getStartedButton.get())
        GetStarted();
    else if (button == finishButton.get())
        Finish();
}

void SessionEdit::GetStarted()
{
    // The flag stays raised while channels are added one by one, and it gets back its earlier
    // value rather than false, so a caller that had already raised it keeps it raised.
    const bool wasApplying = session.applyingSessionData;
    session.applyingSessionData = true;
    const auto channels = channelAssignment->AssignableChannelsNow();
    // With five channels the first three are added, with one just that one, and with none the
    // session gets the virtual channel alone.
    for (std::size_t i = 0; i < channels.size() && i < 3; ++i)
        session.AddChannel(channels[i]);
    session.AddChannel(SessionEditChannelAssignment::kVirtualDevices[0]);
    session.LayoutChanged();
    session.applyingSessionData = wasApplying;

    session.GetSessionData(sessionData);
    // Loading ends any following of late devices, so FollowLateDevices has to come after it.
    channelAssignment->LoadSessionData(sessionData);
    channelAssignment->FollowLateDevices(); // a device answering late still takes its row on the page
    // The step is capped at the last one: 0 becomes 1, and 1 stays 1 when the last step is 1.
    currentStep.Set(Step(std::min(int(currentStep.Get()) + 1, int(lastStep.Get()))));
}

void SessionEdit::Finish()
{
    // These are copies, because the loops below overwrite the records in place. If two channels
    // have swapped slots, the second would otherwise find its old record already replaced.
    const auto previousDevices = sessionData.audioDevices;
    const auto previousVirtual = sessionData.virtualDevices;
    const auto& rows = channelAssignment->rows;
    const bool excludeMicrophones = session.CurrentMonitorMix() == 0;

    for (int slot = 0; slot < 4 && std::size_t(slot) < sessionData.audioDevices.size(); ++slot)
    {
        auto& record = sessionData.audioDevices[std::size_t(slot)];
        const auto* row = RowOfSlot(rows, slot);
        if (row == nullptr)
        {
            record = SessionData::AudioDeviceChannelData();
            continue;
        }
        // The row's own record is the base, so fields not assigned below keep the values it holds.
        record = row->deviceRecord;
        const auto* card = row->dropTarget.audioDevice.get();
        if (card != nullptr && !card->isMakerDevice)
        {
            // An index from 0 to 3 is used as it is and anything else becomes -1: 2 stays 2, while
            // 4 gives -1.
            const int k = row->nonTaloDeviceIndex.Get();
            record.uid = ChannelUID { { k >= 0 && k <= 3 ? k : -1, BaseSessionInfo::None }, 1 };
            record.isNonTaloDevice = true;
        }
        else
        {
            // A row without a card also comes here and keeps its own uid.
            record.uid = row->uid.Get();
            record.isNonTaloDevice = false;
        }
        record.name = CardName(*row).toStdString();
        record.position = row->position.Get();
        record.product = card != nullptr ? card->typeCode : std::uint16_t(0);
        record.fwVersion = card != nullptr ? card->versionLineText.toStdString() : std::string();
        record.sn = card != nullptr ? card->serialNumber.toStdString() : std::string();
        record.colour = row->colour.Get().getARGB();
        // When no device info is found, the channel counts and the audio device UID stay as the
        // row's record has them.
        if (!record.isNonTaloDevice)
            if (const auto info = session.hidDevices.GetDeviceInfo(record.uid.sessionUID.commsUID))
            {
                // Counts not read yet keep the row's (the session's, for a row that came from it); the
                // channel takes them when they are.
                if (const auto counts = session.KnownDeviceChannelCounts(info->productId, info->serialNumber))
                {
                    record.numDeviceChannels = std::uint8_t(counts->inputs);
                    record.numDeviceOutputChannels = std::uint8_t(counts->outputs);
                }
                record.nonTaloDeviceUID = GetCoreAudioDeviceUID(info->productId, info->serialNumber).toStdString();
            }
        record.headphoneIndex = row->headphoneIndex.Get();

        // The search uses the row's uid, not record.uid, which may just have been replaced by one
        // built from the index.
        const auto previous = std::find_if(previousDevices.begin(), previousDevices.end(),
                                           [&](const auto& r) { return r.uid == row->uid.Get(); });
        // A channel that was already in the snapshot keeps its settings even if it has moved to
        // another slot. For the compressor, noise gate, sheenex and bassolo only the enabled flag
        // is copied; their other values are those of the row's record.
        if (previous != previousDevices.end())
        {
            record.inputLevelDB = previous->inputLevelDB;
            record.compressor.enabled = previous->compressor.enabled;
            record.noiseGate.enabled = previous->noiseGate.enabled;
            record.sheenex.enabled = previous->sheenex.enabled;
            record.bassolo.enabled = previous->bassolo.enabled;
            record.pad = previous->pad;
            record.hpf = previous->hpf;
            record.hfBoost = previous->hfBoost;
            record.trimwise = previous->trimwise;
        }
        else
        {
            // A channel new to the snapshot is filled in by the session, once its uid, name and
            // product are set. The microphone flag matters only on this path.
            session.FillAudioDeviceChannelData(record, excludeMicrophones);
        }
    }

    // Virtual slots 4 and 5 map to entries 0 and 1 of the virtual list.
    for (int slot = 4; slot < 6 && std::size_t(slot - 4) < sessionData.virtualDevices.size(); ++slot)
    {
        auto& record = sessionData.virtualDevices[std::size_t(slot - 4)];
        const auto* row = RowOfSlot(rows, slot);
        if (row == nullptr)
        {
            record = SessionData::ChannelData();
            continue;
        }
        record = row->virtualRecord;
        record.uid = row->uid.Get();
        record.position = row->position.Get();
        record.name = CardName(*row).toStdString();
        record.colour = row->colour.Get().getARGB();
        record.stereo = true;
        const bool known = std::any_of(previousVirtual.begin(), previousVirtual.end(),
                                       [&](const auto& r) { return r.uid == row->uid.Get(); });
        // A virtual channel new to the snapshot starts at -12 dB with default mixes; a known one
        // keeps the level and mixes of its row's record.
        if (!known)
        {
            record.inputLevelDB = -12.0f;
            record.mixes.fill(SessionData::ChannelMixData {});
        }
    }

    // The live session takes the record even when the file cannot be written; the user is told which file.
    session.FinishSaves(); // an earlier save still being written does not land over this one
    const bool saved = SaveSessionFile(sessionData);
    session.SetSessionData(sessionData, false);
    session.LayoutChanged();
    // Hiding leads to OnShownChanged(false), which clears sessionData, so it has to follow both
    // the save and the handover to the session.
    shown.Set(false);
    // The box is asynchronous, so this call returns at once and the wizard is already closed when
    // the message appears.
    if (!saved)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, {},
                                               juce::translate("The session could not be saved to")
                                                   + " " + GetSessionFilePath().getFullPathName(),
                                               TRANS("OK"), nullptr);
}

void SessionEdit::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
}

void SessionEdit::resized()
{
    const auto bounds = getLocalBounds();
    welcome->setBounds(bounds);
    channelAssignment->setBounds(bounds);
    firmwareOverlay->setBounds(bounds);
    // At the full 1315 by 552 the trimmed area ends at x = 1295 and y = 530, which puts the Finish
    // button at (1135, 482). The Get Started button ignores this area and is centred at x = 577.
    auto area = bounds.withTrimmedLeft(26).withTrimmedTop(26).withTrimmedRight(20).withTrimmedBottom(22);
    finishButton->setBounds(area.removeFromBottom(48).removeFromRight(160));
    getStartedButton->setBounds((getWidth() - 160) / 2, 425, 160, 48);
}

// ---------------------------------------------------------------------------------------------------------------
// Look-and-feel

SessionEditWindow::LookAndFeel::LookAndFeel(Property<juce::String>& language, SessionEdit::StepProperty& step)
    : TaloLookAndFeel(language), currentStep(step)
{
}

void SessionEditWindow::LookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics& g, int w,
                                                                int h, int, int, const juce::Image*, bool)
{
    if (w * h == 0)
        return;
    juce::Path path;
    // Only the two top corners are rounded, so the lower edge of the bar meets the content
    // squarely.
    path.addRoundedRectangle(0.0f, 0.0f, float(w) + 0.5f, float(h) + 0.5f, 10.0f, 10.0f, true, true, false, false);
    g.setColour(juce::Colours::black);
    g.fillPath(path);
    // The welcome step has no title text. The window repaints on each step change to keep this
    // current.
    if (currentStep.Get() != SessionEdit::Step::Welcome)
    {
        g.setColour(juce::Colours::white);
        g.setFont(GetFont(0, 18.0f).withPointHeight(18.0f));
        g.drawText(TRANS("CHANNEL_ASSIGNMENT"), juce::Rectangle<int>(0, 0, w, h), juce::Justification::centred, true);
    }
}

void SessionEditWindow::LookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int x, int y, int w, int h,
                                                                   juce::Button*, juce::Button*,
                                                                   juce::Button* closeButton, bool)
{
    if (closeButton == nullptr)
        return;
    // The bar is inset by 8 pixels on every side and the button, at most 12 square, sits at the
    // right end. A bar 1315 wide starting at 0 gives W = 1299 and x = 1295, so the button ends 8
    // pixels before the edge. On a very small bar it shrinks, down to zero, instead of getting a
    // negative size.
    const int W = std::max(w - 16, 0), H = std::max(h - 16, 0);
    closeButton->setBounds(x + W - std::min(W, 12) + 8, y + 8, std::min(W, 12), std::min(H, 12));
}

// ---------------------------------------------------------------------------------------------------------------
// Window

SessionEditWindow::SessionEditWindow(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater,
                                     FirmwareWatcher& firmwareWatcher, TaloPlexoSession& session,
                                     TaloPlexoKadraPads& pads, Property<juce::String>& language,
                                     Property<bool>& firmwareShown)
    : ScalableWindow({}, juce::Colour(0x00000000u), juce::DocumentWindow::closeButton)
{
    content = std::make_unique<SessionEdit>(hidDevices, firmwareUpdater, firmwareWatcher, session, pads, shown,
                                            currentStep, firstStep, lastStep, firmwareShown);
    lookAndFeel = std::make_unique<LookAndFeel>(language, currentStep);
    // The window does not take ownership, so lookAndFeel must stay alive until the destructor has
    // detached it.
    setLookAndFeel(lookAndFeel.get());
    setUsingNativeTitleBar(false);
    setTitleBarHeight(45); // before the content, whose size the window then fits
    SetScaledContent(content.get());
    setAlwaysOnTop(true);

    shownConnection = shown.Changed.connect([this](const bool& on) {
        if (!on)
            return;
        content->setSize(kWidth, kHeight);
        SetScaledContent(content.get()); // takes the size again and applies the current scale
        // This reaches the children too, so the welcome page sets its text colour again through
        // lookAndFeelChanged.
        sendLookAndFeelChange();
    });
    stepConnection = currentStep.Changed.connect([this](const SessionEdit::Step&) { repaint(); });
    lookAndFeelChanged();
}

SessionEditWindow::~SessionEditWindow()
{
    // The handlers use content, so they are disconnected before anything is torn down. The
    // look-and-feel and the content are then each detached from the window before being destroyed,
    // which leaves the window no pointer to a deleted object.
    shownConnection.disconnect();
    stepConnection.disconnect();
    setLookAndFeel(nullptr);
    lookAndFeel.reset();
    SetScaledContent(nullptr);
    content.reset();
}

void SessionEditWindow::closeButtonPressed()
{
    // Once the wizard starts past the welcome step, closing only hides it, and OnShownChanged
    // drops the edits. Otherwise the window stays shown and a quit is requested; with neither a
    // callback nor a running JUCE application, nothing happens.
    if (firstStep.Get() != SessionEdit::Step::Welcome)
    {
        shown.Set(false);
        return;
    }
    if (quit)
        quit();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
