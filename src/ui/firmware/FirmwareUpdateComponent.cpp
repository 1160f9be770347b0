/*
 * Runs the firmware window: it keeps one row per connected device, plus rows for the transmitters
 * that receivers reach, and turns clicks into jobs. While the window is shown, device, session and
 * update-need signals all lead to ScanDirect, which brings the list up to date and is held back
 * while a job runs. A click passes through a confirmation or the wireless warning where one
 * applies, and then reaches the job queue. The shared busy flag drives the titles and locks the
 * buttons. The rows belong to this component, and others refer to them by UID or by short-lived
 * pointers.
 */
#include "ui/firmware/FirmwareUpdateComponent.h"

#include "devices/hid/HidDevices.h"
#include "platform/hid/HidBackend.h"
#include "devices/hid/KnownProducts.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/Session.h"
#include "devices/session/UpdateCheck.h"
#include "ui/firmware/FirmwareColours.h"
#include "ui/firmware/FirmwareItem.h"
#include "ui/firmware/FirmwareItemWireless.h"
#include "ui/firmware/FirmwareItemWithBattery.h"
#include "ui/firmware/FirmwareLookAndFeel.h"
#include "ui/firmware/FirmwareTexts.h"
#include "ui/firmware/FirmwareWirelessWarning.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/DeviceIcons.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "ui/toolkit/AlertOver.h"

#include <algorithm>
#include <utility>

namespace {

namespace ftext = plexo::firmwaretext;
using plexo::firmwarecolours::kFirmwareWindowGrey;

// A product without a picture of its own gets the default one, so there is always a picture to ask
// for.
std::unique_ptr<juce::Drawable> FirmwareRowPicture(std::uint16_t product)
{
    return plexo::CreateDevicePictureDrawable(
        plexo::DevicePictureOfProduct(product).value_or(plexo::DevicePicture::Default));
}

// Marks the rows that stand for a transmitter behind a receiver. ScanDirect treats them apart,
// because they share the receiver's commsUID and have no target of their own.
bool IsTransmitterThruType(int type)
{
    return type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2;
}

/** The name of the first known product whose product id or update-mode id is `product`; empty when none. */
juce::String KnownProductName(std::uint16_t product)
{
    // A negative updateProductId means there is none, so it is ruled out before the comparison,
    // which is made as int. The first match in the table wins.
    for (const auto& known : plexo::KnownProducts())
        if (known.vendorId == plexo::kMakerVendorId
            && (known.productId == product || (known.updateProductId >= 0 && known.updateProductId == int(product))))
            return known.name;
    return {};
}

void StyleFooterButton(juce::TextButton& button, const char* label, std::uint32_t colour)
{
    button.setButtonText(label);
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
}

} // namespace

// This is asked for devices without a battery row; ItemWithBattery marks itself updatable
// regardless.
bool FirmwareUpdateComponent::IsUpdatableProduct(std::uint16_t productId)
{
    return GenericFirmwareUpdater::HasEngine(productId);
}

// Wires the window together but builds no rows: those come when `shown` turns true. The job queue
// gets two callbacks, one to list the current rows and one to rescan. `warning` refers to the
// object held by ownWarning, which must therefore be made first.
FirmwareUpdateComponent::FirmwareUpdateComponent(Session& session_, HidDevices& hid_, FirmwareUpdater& updater_,
                                                 Wexo2BackUp& backUp_, Wexo2FactoryResetter& factoryResetter_,
                                                 Property<bool>& busy_, FirmwareDataOTA& firmwareData_,
                                                 Property<bool>& shown, const plexo::Clock& clock_)
    : ownWarning(std::make_unique<WirelessWarning>()), warning(*ownWarning), session(session_), hid(hid_),
      busy(busy_), firmwareData(firmwareData_), shownState(shown), clock(clock_),
      jobs(session_, hid_, updater_, backUp_, factoryResetter_, busy_,
           [this] {
               // The list is made anew for each call and holds bare pointers into `rows`, so it is
               // good only until the rows next change.
               std::vector<FirmwareUpdateQueue::Device*> listed;
               for (auto& row : rows)
                   listed.push_back(row.get());
               return listed;
           },
           [this] { ScanDirect(); }),
      lookAndFeel(std::make_unique<LookAndFeel>()),
      updateNeeds(std::make_unique<plexo::UpdateNeedAnswers>(hid_, plexo::FirmwareOfferList(), clock_))
{
    setSize(kWidth, kHeight);
    title.setFont(GetFont(1, 14.0f));
    subtitle.setFont(GetFont(0, 14.0f));
    for (auto* label : { &title, &subtitle })
    {
        label->setColour(juce::Label::textColourId, juce::Colours::black);
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(*label);
    }
    // The false leaves the ownership of `content` here; the viewport must not delete it.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarThickness(5);
    addAndMakeVisible(viewport);
    StyleFooterButton(updateAllButton, ftext::kUpdateAll, 0xFF5394F6u);
    StyleFooterButton(closeButton, ftext::kClose, 0xFF7A7A7Au);
    for (auto* button : { &updateAllButton, &closeButton })
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    addChildComponent(warning);
    // Components keep only a pointer to their look-and-feel, so each one set here is set back to
    // null in the destructor before the object goes.
    setLookAndFeel(lookAndFeel.get());
    viewport.getVerticalScrollBar().setLookAndFeel(lookAndFeel.get());
    warning.setLookAndFeel(lookAndFeel.get());
    warningConnection = warning.Continue.connect([this] { OnWirelessWarningContinue(); });
    // The alert is built by this component's look-and-feel and shown over it.
    AskConfirmation = [this](const juce::String& message, std::function<void(int)> answer) {
        // The order of the buttons matters: the first answers 0 and the second 1, so "No" has to
        // come before "Yes" for Confirm to read the answer rightly.
        plexo::ShowAlertOver(*this,
                             juce::MessageBoxOptions()
                                 .withIconType(juce::MessageBoxIconType::NoIcon)
                                 .withTitle(ftext::kAreYouSure)
                                 .withMessage(message)
                                 .withButton(ftext::kNo)
                                 .withButton(ftext::kYes),
                             std::move(answer));
    };

    // Only changes are listened to, and OnShownChanged is not called here, so the window has to
    // exist before `shown` is set. The busy state, in contrast, is applied at once below.
    shownConnection = shown.Changed.connect([this](const bool& on) { OnShownChanged(on); });
    busyConnection = busy.Changed.connect([this](const bool& on) { OnUpdatingChanged(on); });
    OnUpdatingChanged(busy.Get());
}

FirmwareUpdateComponent::~FirmwareUpdateComponent()
{
    // A confirmation still open was drawn by our look-and-feel: it is dismissed unanswered.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent(i));
            alert != nullptr && &alert->getLookAndFeel() == lookAndFeel.get())
        {
            // The alert may outlive this component, so it lets go of the look first. The 0 it ends
            // with is the "No" answer. The loop counts down because an alert that has ended drops
            // out of the list of modal components, which would shift the indices after it.
            alert->setLookAndFeel(nullptr);
            alert->exitModalState(0);
        }
    setLookAndFeel(nullptr);
    viewport.getVerticalScrollBar().setLookAndFeel(nullptr);
    warning.setLookAndFeel(nullptr);
    // The scan signals are cut before the rows go, so nothing can start a rescan while the list is
    // being torn down.
    shownConnections.clear();
    rows.clear();
}

// Each showing starts from an empty list, so failures and battery results from an earlier showing
// are not kept. The signals are connected only while the window is shown, and a hidden window does
// no scanning on their account.
void FirmwareUpdateComponent::OnShownChanged(bool shown)
{
    rows.clear();
    shownConnections.clear();
    if (shown)
    {
        // The signals pass different arguments; the generic lambda takes and ignores them all,
        // since every change leads to the same full scan.
        auto scan = [this](auto&&...) { ScanDirect(); };
        shownConnections.emplace_back(hid.TargetAdded.connect(scan));
        shownConnections.emplace_back(hid.TargetRemoved.connect(scan));
        shownConnections.emplace_back(session.TransmitterAdded.connect(scan));
        shownConnections.emplace_back(session.TransmitterRemoved.connect(scan));
        shownConnections.emplace_back(updateNeeds->Answered.connect(scan));
        jobs.Attach();
        ScanDirect();
    }
    else
    {
        jobs.Detach();
        content.setSize(kRowWidth, 0);
    }
}

// Any busy state that is neither a back-up nor a factory reset is titled as an update, so the
// three titles are "Backup", "Factory Reset" and "Update" followed by " in Progress".
void FirmwareUpdateComponent::OnUpdatingChanged(bool isBusy)
{
    const auto running = jobs.RunningJob();
    const char* job = running == FirmwareUpdateQueue::Job::BackUp         ? ftext::kJobBackUp
                      : running == FirmwareUpdateQueue::Job::FactoryReset ? ftext::kJobFactoryReset
                                                                          : ftext::kJobUpdate;
    title.setText(isBusy ? juce::String(job) + ftext::kBusySuffix : juce::String(ftext::kIdleTitle),
                  juce::dontSendNotification);
    subtitle.setText(isBusy ? ftext::kBusySubtitle : ftext::kIdleSubtitle, juce::dontSendNotification);
    UpdateFooterButtons();
}

// Both fields are needed, because a receiver and the transmitters behind it share one commsUID and
// differ in type. The pointer is null when there is no such row and stops being valid once the row
// is removed.
FirmwareUpdateComponent::Item* FirmwareUpdateComponent::FindRow(UID uid) const
{
    for (auto& row : rows)
        if (row->uid.commsUID == uid.commsUID && row->uid.type == uid.type)
            return row.get();
    return nullptr;
}

// A version of 0.0.0 stands for "not known". It is also what comes back when neither source knows
// the product, and WantsUpdate does not count it as something to update to.
FirmwareVersion FirmwareUpdateComponent::LatestVersionOf(std::uint16_t product) const
{
    // What the package fetcher knows; the offer list's version while it knows nothing.
    auto latest = plexo::UnpackFirmwareVersion(firmwareData.GetAvailableVersion(product));
    if (latest.major == 0 && latest.minor == 0 && latest.patch == 0)
        if (const auto* offer = plexo::FindFirmwareOffer(plexo::FirmwareOfferList(), product))
            latest = offer->availableVersion;
    return latest;
}

// Rebuilds the list in steps: drop the rows of devices that have gone, add or refresh one row per
// target, mark which rows are connected, then put the transmitters behind their receivers.
// Existing rows are refreshed rather than replaced, so they keep their failure and battery state.
// It does nothing while a job runs, so a device that drops off during its update does not lose its
// row.
void FirmwareUpdateComponent::ScanDirect()
{
    if (jobs.AnyJobRuns())
        return;
    rows.remove_if([this](const std::unique_ptr<Item>& row) {
        // A failed row stays when its device has gone, so that the failure remains visible with
        // the note that it is not connected.
        return !row->Failed.Get() && !hid.GetDeviceInfo(row->uid.commsUID).has_value();
    });

    const auto& offers = plexo::FirmwareOfferList();
    for (int t : hid.GetTargets())
    {
        const auto info = hid.GetDeviceInfo(t);
        // A target can be listed without its details being available; it is passed over and gets a
        // row on a later scan.
        if (!info)
            continue;
        const auto* offer = plexo::FindFirmwareOffer(offers, info->productId);
        const auto latest = LatestVersionOf(info->productId);
        const UID uid = GetSessionUID(info->productId, t);

        auto* row = FindRow(uid);
        if (row == nullptr)
        {
            // The signals are connected here, once in the life of a row; doing it for rows that
            // already exist would send each request several times. Wireless products get the row
            // that checks the battery, and the others are updatable when an engine exists for
            // them.
            std::unique_ptr<Item> item;
            if (IsWirelessTransmitterProduct(info->productId) || IsWirelessReceiverProduct(info->productId))
                item = std::make_unique<ItemWithBattery>(hid, uid, info->serialNumber, FirmwareRowPicture(info->productId),
                                                         busy, clock);
            else
                item = std::make_unique<Item>(uid, info->serialNumber, FirmwareRowPicture(info->productId), busy,
                                              Item::None, IsUpdatableProduct(info->productId), 0);
            item->UpdateRequested.connect(&FirmwareUpdateComponent::OnRequestUpdate, this);
            item->EraseRequested.connect(&FirmwareUpdateComponent::OnRequestErase, this);
            item->BackUpRequested.connect(&FirmwareUpdateComponent::OnRequestBackUp, this);
            item->BatteryLow.Changed.connect([this](const bool&) { UpdateFooterButtons(); });
            content.addAndMakeVisible(*item);
            row = item.get();
            rows.push_back(std::move(item));
        }

        // Critical means strictly below the required version: with 2.0.0 required, 1.9.9 is
        // critical and 2.0.0 is not. Without an offer, or without a required version in it,
        // nothing is critical.
        const bool critical = offer != nullptr && offer->hasRequiredVersion
                              && info->firmwareVersion < offer->requiredVersion;
        // A device that must be asked is asked off this thread; its row follows the answer (a rescan).
        const bool required = updateNeeds->Find(t).value_or(false);
        // The name recorded in the session is preferred for a device that needs no update. For one
        // that does, the name reported over HID stands and the session is not consulted.
        juce::String name = info->name;
        if (!critical && !required)
        {
            const juce::String recorded = session.GetDevice(uid).name.Get();
            if (recorded.isNotEmpty())
                name = recorded;
        }
        row->Name.Set(name);
        row->Critical.Set(critical);
        // Product 68 is excepted, so a critical one shows the plain update button instead of the
        // erase and back-up pair.
        row->OffersBackUp.Set(critical && IsWirelessTransmitterProduct(info->productId) && info->productId != 68);
        row->UpdateRequired.Set(required || critical);
        row->CurrentVersion.Set(info->firmwareVersion);
        row->LatestVersion.Set(latest);
    }

    // This comes after the loop above, so a battery row that begins its check on turning connected
    // already has its name and versions. Failed rows that were kept without a device turn
    // disconnected here.
    for (auto& row : rows)
        row->Connected.Set(hid.GetDeviceInfo(row->uid.commsUID).has_value());

    // The transmitters a receiver reaches follow right after their receiver; a transmitter row whose
    // transmitter has gone is dropped.
    std::list<std::unique_ptr<Item>> rebuilt;
    while (!rows.empty())
    {
        // Each row is moved out of the old list in turn. From [R, T1, T2, X] with T2 out of reach,
        // R is moved and takes T1 along, then T2 comes up and is destroyed by the continue, and X
        // follows: [R, T1, X].
        auto row = std::move(rows.front());
        rows.pop_front();
        if (IsTransmitterThruType(row->uid.type))
            continue; // re-added behind its receiver below, when still reached
        const UID receiver = row->uid;
        const auto info = hid.GetDeviceInfo(receiver.commsUID);
        rebuilt.push_back(std::move(row));
        // A receiver kept only for its failure has no info any more, so no transmitters are listed
        // behind it.
        if (info && IsWirelessReceiverProduct(info->productId))
            for (int type : { BaseSessionInfo::Transmitter1, BaseSessionInfo::Transmitter2 })
                AddTransmitterRow(UID { receiver.commsUID, type }, rows, rebuilt);
    }
    rows = std::move(rebuilt);

    UpdateFooterButtons();
    // Called directly because the window's own size has not changed: it gives the rows their
    // places and fits the content's height to their number.
    resized();
}

// Adds nothing when the session has no report or the transmitter is not present, which is how a
// lost transmitter disappears from the list. An existing row is moved over from `old`, so
// ScanDirect does not meet it again; otherwise a new one is made.
void FirmwareUpdateComponent::AddTransmitterRow(UID uid, std::list<std::unique_ptr<Item>>& old,
                                                std::list<std::unique_ptr<Item>>& rebuilt)
{
    const auto report = session.ReadTransmitter(uid);
    if (!report || !report->present)
        return;
    const auto latest = LatestVersionOf(report->product);
    auto it = std::find_if(old.begin(), old.end(),
                           [uid](const std::unique_ptr<Item>& row) { return row->uid == uid; });
    if (it != old.end())
    {
        rebuilt.push_back(std::move(*it));
        old.erase(it);
    }
    else
    {
        // No request signals are connected, because this kind of row has no buttons to send them.
        // The name comes from the table of known products and is set just once, here.
        rebuilt.push_back(std::make_unique<ItemWireless>(uid, FirmwareRowPicture(report->product), busy));
        rebuilt.back()->Name.Set(KnownProductName(report->product));
        content.addAndMakeVisible(*rebuilt.back());
    }
    // A listed row is refreshed whole, so a transmitter updated meanwhile no longer asks for the plug.
    auto& row = *rebuilt.back();
    row.CurrentVersion.Set(report->firmwareVersion);
    row.LatestVersion.Set(latest);
    row.UpdateRequired.Set(session.IsTransmitterUpdateRequired(uid));
}

// The button needs one row that is required, connected, updatable, not critical and done with a
// battery that is not low. A device that is merely older does not enable it, though UpdateAll
// takes such a device along through WantsUpdate.
void FirmwareUpdateComponent::UpdateFooterButtons()
{
    bool any = false;
    for (auto& row : rows)
        any = any
              || (row->UpdateRequired.Get() && row->Connected.Get() && row->IsUpdatable() && !row->BatteryLow.Get()
                  && !row->Critical.Get() && row->GetBatteryState() != Item::Checking);
    updateAllButton.setEnabled(!busy.Get() && any);
    closeButton.setEnabled(!busy.Get());
}

// True for the types 1 to 4, 6 to 10, 13 and 14; so 5, 11 and 12 go without the wireless warning.
bool FirmwareUpdateComponent::IsWirelessType(int type)
{
    return (type >= 1 && type <= 10 && type != 5) || type == 13 || type == 14;
}

// With 1.3.0 as the latest, 1.2.0 is taken by its version, while 1.4.0 is taken only if
// UpdateRequired is set. Critical rows are always left out, since their recordings would be erased
// and that needs a confirmation for each device.
bool FirmwareUpdateComponent::WantsUpdate(const Item& row)
{
    const auto current = row.CurrentVersion.Get(), latest = row.LatestVersion.Get();
    // Only an older device is taken: a newer one is never downgraded.
    const bool older = current.IsKnown() && latest.IsKnown() && latest.Number() != 0 && current < latest;
    return (older || row.UpdateRequired.Get()) && row.IsUpdatable() && row.Connected.Get()
           && row.GetBatteryState() != Item::Checking && !row.BatteryLow.Get() && !row.Critical.Get();
}

// The UIDs are collected in the order of the rows and handed over in one call, so the queue does
// not depend on the row objects.
void FirmwareUpdateComponent::UpdateAll()
{
    std::list<UID> wanted;
    for (auto& row : rows)
        if (WantsUpdate(*row))
            wanted.push_back(row->uid);
    jobs.UpdateAll(wanted);
}

// The target was stored when the warning was raised. The pair -1 and 0 is no device but the mark
// that buttonClicked sets for "all of them".
void FirmwareUpdateComponent::OnWirelessWarningContinue()
{
    warning.Shown.Set(false);
    const UID target = warning.Target.Get();
    if (target.commsUID == -1 && target.type == 0)
    {
        UpdateAll();
        return;
    }
    jobs.Update(target);
}

// For a wireless type this only raises the warning and remembers the device; the job starts later,
// in OnWirelessWarningContinue. Other types, and calls made under SkipWirelessWarning, go straight
// to the queue.
void FirmwareUpdateComponent::OnRequestUpdate(UID uid)
{
    if (IsWirelessType(uid.type) && !SkipWirelessWarning)
    {
        warning.Target.Set(uid);
        warning.Shown.Set(true);
        return;
    }
    jobs.Update(uid);
}

void FirmwareUpdateComponent::OnRequestErase(UID uid)
{
    Confirm(uid, false);
}

void FirmwareUpdateComponent::OnRequestBackUp(UID uid)
{
    Confirm(uid, true);
}

void FirmwareUpdateComponent::Confirm(UID uid, bool withBackUp)
{
    // The answer comes later: by then the window may be gone or hidden, busy, or the row rescanned away.
    juce::Component::SafePointer<FirmwareUpdateComponent> self(this);
    AskConfirmation(withBackUp ? ftext::kBackUpQuestion : ftext::kEraseQuestion, [self, uid, withBackUp](int answer) {
        auto* c = self.getComponent();
        // Anything but 1 counts as a refusal, including an alert that was dismissed. The pointer
        // is tested before it is used in the conditions after it.
        if (answer != 1 || c == nullptr || !c->shownState.Get() || c->busy.Get() || c->FindRow(uid) == nullptr)
            return;
        if (withBackUp)
            c->jobs.BackUpFirst = true;
        // The user has already confirmed the erasing, so the wireless warning is passed over for
        // this one call and the previous setting is put back after it. BackUpFirst is set above
        // because the request may start the job at once.
        const bool skip = std::exchange(c->SkipWirelessWarning, true);
        c->OnRequestUpdate(uid);
        c->SkipWirelessWarning = skip;
    });
}

void FirmwareUpdateComponent::buttonClicked(juce::Button* button)
{
    if (button == &closeButton)
        CloseRequested();
    else if (button == &updateAllButton)
    {
        // One wireless row in the list is enough to raise the warning, even if that row needs no
        // update itself.
        const bool wireless = std::any_of(rows.begin(), rows.end(),
                                          [](const std::unique_ptr<Item>& row) { return IsWirelessType(row->uid.type); });
        if (!wireless)
        {
            UpdateAll();
            return;
        }
        warning.Target.Set(UID { -1, 0 });
        warning.Shown.Set(true);
    }
}

void FirmwareUpdateComponent::paint(juce::Graphics& g)
{
    g.fillAll(kFirmwareWindowGrey);
    // Two filled rounded shapes, one inside the other, leave a 1 px white outline 5 px outside the
    // list. For the 368 x 216 viewport that is white at 378 x 226 with grey at 376 x 224 on top.
    const auto r = viewport.getBounds().toFloat();
    const auto frame = r.expanded(5.0f);
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(frame, 4.0f);
    g.setColour(kFirmwareWindowGrey);
    g.fillRoundedRectangle(frame.reduced(1.0f), 4.0f);
}

// The list keeps its 368 x 216 px; in a window too low for it, everything from the list down moves
// up by half of what is missing. At a height of 300 there are 300 - 62 - 52 = 186 px, so 30 are
// missing and y becomes 62 - 15 = 47.
void FirmwareUpdateComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    warning.setBounds(getLocalBounds());
    title.setBounds(0, 10, w, 20);
    subtitle.setBounds(0, 30, w, 20);
    int y = 62;
    const int footer = 19 + 33;
    const int left = h - y - footer;
    if (left < 216)
        y -= (216 - left) / 2;
    viewport.setBounds((w - 368) / 2, y, 368, 216);
    const int buttonsY = viewport.getBottom() + 19;
    // Both buttons and the gap make 138 + 9 + 138 = 285 px, the width used to centre them.
    updateAllButton.setBounds((w - 285) / 2, buttonsY, 138, 33);
    closeButton.setBounds(updateAllButton.getRight() + 9, buttonsY, 138, 33);

    int i = 0;
    for (auto& row : rows)
        row->setBounds(0, kRowHeight * i++, kRowWidth, kRowHeight);
    // The content grows with the number of rows, and the viewport scrolls once it is higher than
    // 216 px.
    content.setSize(kRowWidth, kRowHeight * int(rows.size()));
}

FirmwareUpdateComponent::WirelessWarning::WirelessWarning()
    : banner(plexo::firmwareart::CreateBannerPicture()), sign(plexo::firmwareart::CreateWarningPicture())
{
    struct Face
    {
        juce::TextButton& button;
        const char* label;
        std::uint32_t colour;
        juce::Colour text;
    };
    for (auto face : { Face { readyButton, ftext::kWarningReady, 0xFF5394F6u, juce::Colours::white },
                       Face { notReadyButton, ftext::kWarningNotReady, 0xFF7A7A7Au, juce::Colours::white },
                       Face { goBackButton, ftext::kWarningGoBack, 0xFF7A7A7Au, juce::Colours::black },
                       Face { continueButton, ftext::kWarningContinue, 0xFFC20000u, juce::Colours::white } })
    {
        face.button.setButtonText(face.label);
        face.button.setColour(juce::TextButton::buttonColourId, juce::Colour(face.colour));
        face.button.setColour(juce::TextButton::textColourOffId, face.text);
        face.button.addListener(this);
        addChildComponent(face.button);
    }
    connections.emplace_back(Mode.Changed.connect([this](const ModeType& m) { OnModeChanged(m); }));
    connections.emplace_back(Shown.Changed.connect([this](const bool& on) { OnVisibleChanged(on); }));
    // Applied by hand because Changed does not report the starting value; until then all four
    // buttons are hidden.
    OnModeChanged(Ask);
}

FirmwareUpdateComponent::WirelessWarning::~WirelessWarning() = default;

// Every showing begins with the question, even if the last one ended on the warning page. The mode
// is set before the page becomes visible, so the earlier page does not appear first.
void FirmwareUpdateComponent::WirelessWarning::OnVisibleChanged(bool shown)
{
    if (shown)
        Mode.Set(Ask);
    setVisible(shown);
}

void FirmwareUpdateComponent::WirelessWarning::OnModeChanged(ModeType mode)
{
    readyButton.setVisible(mode == Ask);
    notReadyButton.setVisible(mode == Ask);
    goBackButton.setVisible(mode == Warn);
    continueButton.setVisible(mode == Warn);
    repaint();
}

// The question leads on directly when the devices are ready, or to the warning page, where the
// user can still continue. Continue only sends the signal; the component hides the page and starts
// the job. Going back hides the page and starts nothing.
void FirmwareUpdateComponent::WirelessWarning::buttonClicked(juce::Button* button)
{
    if (button == &readyButton || button == &continueButton)
        Continue();
    else if (button == &notReadyButton)
        Mode.Set(Warn);
    else if (button == &goBackButton)
        Shown.Set(false);
}

void FirmwareUpdateComponent::WirelessWarning::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(kFirmwareWindowGrey);
    // The banner takes 127 px, or less in a window that is lower than that, and the rest of the
    // page is placed from its bottom edge.
    const int bannerBottom = std::min(h, 127);
    if (banner != nullptr)
        banner->drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, float(w), float(bannerBottom)),
                           juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colours::black);
    if (Mode.Get() == Ask)
    {
        g.setFont(GetFont(0, 14.0f));
        const int band = bannerBottom + 25;
        // drawMultiLineText takes the baseline of the first line, not a top edge: with the banner
        // at 127 that is 152 + 15 = 167, and the hint's box starts at 199.
        g.drawMultiLineText(ftext::kWarningAskText, (w - 400) / 2, band + 15, 400, juce::Justification::centred);
        g.drawText(ftext::kWarningAskHint, 0, band + 32 + 15, w, 32, juce::Justification::centred, true);
        return;
    }
    // The text starts after the 39 px margin, the 57 px sign and a 31 px gap, and the width leaves
    // the same margin at the right: in a 400 px window it is 234 px wide and ends at 361.
    const int textX = 39 + 57 + 31, textWidth = w - 78 - 57 - 31;
    const int titleY = bannerBottom + 21;
    if (sign != nullptr)
        sign->drawWithin(g, juce::Rectangle<float>(39.0f, float(bannerBottom + 34), float(std::min(w - 78, 57)), 50.0f),
                         juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colours::black);
    g.setFont(GetFont(1, 14.0f));
    g.drawText(ftext::kWarningTitle, textX, titleY, textWidth, 20, juce::Justification::centredLeft, true);
    g.setFont(GetFont(0, 12.0f));
    g.drawMultiLineText(ftext::kWarningText, textX, titleY + 13 + 20 + 10, textWidth, juce::Justification::left, 3.0f);
}

// The two pages share the same two places, as OnModeChanged shows one pair at a time. The lower
// button ends 16 px above the bottom and the upper one is 45 px higher: at a height of 400 they
// start at 345 and 300. The buttons that go on with the update are the upper ones.
void FirmwareUpdateComponent::WirelessWarning::resized()
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> lower(39, h - 16 - 39, w - 78, 39);
    const auto upper = lower.translated(0, -6 - 39);
    notReadyButton.setBounds(lower);
    goBackButton.setBounds(lower);
    readyButton.setBounds(upper);
    continueButton.setBounds(upper);
}
