#include "ui/session_edit/SessionEditChannelAssignment.h"

#include "devices/hid/HidDevices.h"
#include "devices/session/UpdateCheck.h"
#include "session/DeviceNames.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/BrandFonts.h"

#include "session/SessionLayout.h"
#include "ui/toolkit/TopBarPictures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using PairingState = plexo::records::PairingState;

constexpr int kMaxDeviceChannels = 4;

void FillWhiteFrame(juce::Component& c, juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(c.getLocalBounds().toFloat(), 4.0f);
}

} // namespace

const ChannelUID SessionEditChannelAssignment::kVirtualDevices[2] = { { { 4, BaseSessionInfo::None }, 1 },
                                                                      { { 5, BaseSessionInfo::None }, 1 } };

// ---------------------------------------------------------------------------------------------------------------
// Device list entry

SessionEditChannelAssignment::AvailableAudioDevice::AvailableAudioDevice(HidDevices& hid, FirmwareUpdater& updater,
                                                                         FirmwareWatcher& watcher,
                                                                         TaloPlexoSession& s)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s)
{
    overlay.setInterceptsMouseClicks(false, false);
    addChildComponent(overlay);
    pairLabel.setFont(GetFont(0, 10.0f));
    pairLabel.setColour(juce::Label::textColourId, juce::Colour(0xff4681cdu));
    pairLabel.setJustificationType(juce::Justification::centredRight);
    pairLabel.setComponentID("ignoreEnablement");
    pairLabel.addMouseListener(this, false);
    addChildComponent(pairLabel);
    uidConnection = uid.Changed.connect([this](const ChannelUID& u) { OnUIDChanged(u); });
}

SessionEditChannelAssignment::AvailableAudioDevice::~AvailableAudioDevice()
{
    pairLabel.removeMouseListener(this);
    if (card != nullptr)
        card->removeMouseListener(this);
}

Property<PairingState>* SessionEditChannelAssignment::AvailableAudioDevice::FindPairingState()
{
    const auto u = uid.Get();
    const auto info = hidDevices.GetDeviceInfo(u.sessionUID.commsUID);
    if (!info || (info->productId != 70 && info->productId != 88))
        return nullptr;
    const int receiverType = info->productId == 70 ? BaseSessionInfo::MirvexRx : BaseSessionInfo::ProvaRx;
    auto& model = session.GetModelInfo({ u.sessionUID.commsUID, receiverType });
    return u.sessionUID.type == BaseSessionInfo::Transmitter1 ? &model.pairingState : &model.pairingState2;
}

void SessionEditChannelAssignment::AvailableAudioDevice::OnUIDChanged(ChannelUID u)
{
    if (card != nullptr)
    {
        card->removeMouseListener(this);
        removeChildComponent(card.get());
        card.reset();
    }
    card = MakeAudioDeviceCard(u, hidDevices, firmwareUpdater, firmwareWatcher, session);
    card->setComponentID("availableAudioUID#");
    card->addMouseListener(this, true);
    addAndMakeVisible(*card);
    overlay.toFront(false);
    pairLabel.toFront(false);

    if (auto* pairing = FindPairingState())
    {
        pairingConnection = pairing->Changed.connect([this](const PairingState&) { UpdatePairingState(); });
        // The session has no removal signal of its own: a record that went free is a device that went.
        deviceConnection = session.DeviceChanged.connect([this](BaseSessionInfo::UID) { UpdatePairingState(); });
        UpdatePairingState();
    }
    else
    {
        pairingConnection.disconnect();
        deviceConnection.disconnect();
    }
    resized();
    repaint();
}

void SessionEditChannelAssignment::AvailableAudioDevice::UpdatePairingState()
{
    const int target = uid.Get().sessionUID.commsUID;
    const auto info = hidDevices.GetDeviceInfo(target);
    std::unique_ptr<juce::Drawable> badge;
    juce::String status;
    bool versionShown = true;
    if (info && !IsFirmwareUpdateRequired(target, hidDevices))
    {
        auto* pairing = FindPairingState();
        const int state = pairing != nullptr ? int(pairing->Get()) : -1;
        const bool hasRecord = !session.FindDevice(uid.Get().sessionUID).IsFree();
        switch (state)
        {
        case 0:
            status = juce::translate("Unpaired");
            pairLabel.setText(juce::translate("Pair"), juce::dontSendNotification);
            break;
        case 1:
            status = juce::translate("Pairing...");
            pairLabel.setText(juce::translate("Unpair"), juce::dontSendNotification);
            break;
        case 2:
            if (!hasRecord)
                status = juce::translate("Disconnected");
            pairLabel.setText(juce::translate("Unpair"), juce::dontSendNotification);
            break;
        default: break;
        }
        if (state >= 0 && state <= 2)
            pairLabel.setVisible(true);
        if (state == 0 || state == 1 || (state == 2 && !hasRecord))
        {
            badge = plexo::CreateReceiverBadge();
            versionShown = false;
        }
    }
    if (card != nullptr)
    {
        card->statusIcon = std::move(badge);
        card->statusText = status;
        card->versionLine.setVisible(versionShown);
        card->repaint();
    }
}

void SessionEditChannelAssignment::AvailableAudioDevice::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent != &pairLabel)
        return;
    if (!hidDevices.GetDeviceInfo(uid.Get().sessionUID.commsUID))
        return;
    auto* pairing = FindPairingState();
    if (pairing == nullptr)
        return;
    const int state = int(pairing->Get());
    if (state == 0)
        pairing->Set(PairingState(1));
    else if (state == 1 || state == 2)
        pairing->Set(PairingState(0));
}

void SessionEditChannelAssignment::AvailableAudioDevice::enablementChanged()
{
    overlay.setVisible(!isEnabled());
}

void SessionEditChannelAssignment::AvailableAudioDevice::paint(juce::Graphics& g)
{
    FillWhiteFrame(*this, g);
}

void SessionEditChannelAssignment::AvailableAudioDevice::resized()
{
    const int w = getWidth(), h = getHeight();
    overlay.setBounds(0, 0, w, h);
    if (card != nullptr)
        card->setBounds(1, 1, std::max(w - 2, 0), std::max(h - 2, 0));
    pairLabel.setBounds(0, 0, w, std::min(h, 21));
}

// ---------------------------------------------------------------------------------------------------------------
// Virtual-device list entry

SessionEditChannelAssignment::AvailableVirtualDevice::AvailableVirtualDevice()
{
    uidConnection = uid.Changed.connect([this](const ChannelUID& u) { OnUIDChanged(u); });
}

void SessionEditChannelAssignment::AvailableVirtualDevice::OnUIDChanged(ChannelUID u)
{
    if (virtualDevice != nullptr)
    {
        removeChildComponent(virtualDevice.get());
        virtualDevice.reset();
    }
    if (u != ChannelUID {})
    {
        virtualDevice = std::make_unique<VirtualDevice>(u.sessionUID, int(u.inputChannelBitmap),
                                                        ChannelKindNames(u.sessionUID.commsUID));
        virtualDevice->setComponentID("availableVirtualUID#");
        addAndMakeVisible(*virtualDevice);
    }
    resized();
    repaint();
}

void SessionEditChannelAssignment::AvailableVirtualDevice::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void SessionEditChannelAssignment::AvailableVirtualDevice::paint(juce::Graphics& g)
{
    FillWhiteFrame(*this, g);
}

void SessionEditChannelAssignment::AvailableVirtualDevice::resized()
{
    if (virtualDevice != nullptr)
        virtualDevice->setBounds(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// The page

SessionEditChannelAssignment::SessionEditChannelAssignment(HidDevices& hid, FirmwareUpdater& updater,
                                                           FirmwareWatcher& watcher, TaloPlexoSession& s)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s)
{
    resetLabel.setText(TRANS("RESET"), juce::dontSendNotification);
    resetLabel.setFont(GetFont(0, 13.0f).withStyle(juce::Font::underlined));
    resetLabel.setColour(juce::Label::textColourId, juce::Colour(0xff707070u));
    resetLabel.setJustificationType(juce::Justification::centredRight);
    resetLabel.addMouseListener(this, false);
    addAndMakeVisible(resetLabel);

    colourPopover.setSize(306, 35);
    colourPopover.palette.Set({ ChannelColourPalette().begin(), ChannelColourPalette().end() });

    virtualDevicesLabel.setText(TRANS("VIRTUAL_DEVICES"), juce::dontSendNotification);
    virtualDevicesLabel.setFont(GetFont(0, 18.0f));
    virtualDevicesLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    virtualDevicesLabel.setBorderSize({});
    addAndMakeVisible(virtualDevicesLabel);
    virtualDevicesInfo.icon = plexo::pictures::Make(plexo::pictures::about);
    virtualDevicesInfo.setTooltip(TRANS("TOOLTIP_VIRTUAL_DEVICES"));
    addAndMakeVisible(virtualDevicesInfo);

    enabledConnection = enabled.Changed.connect([this](const bool& on) { OnEnabledChanged(on); });
    colourEditConnection = colourEditRow.Changed.connect([this](const int& position) { ShowColourPicker(position); });
    pickedConnection = colourPopover.selectedIndex.Changed.connect([this](const int& index) { OnColourPicked(index); });
    RefreshAssignments();
}

SessionEditChannelAssignment::~SessionEditChannelAssignment()
{
    cancelPendingUpdate();
    resetLabel.removeMouseListener(this);
    targetAddedConnection.disconnect();
    targetRemovedConnection.disconnect();
    deviceConnection.disconnect();
    if (auto* box = colourPopover.findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
    if (auto* holder = colourPopover.getParentComponent())
        holder->removeChildComponent(&colourPopover);
    while (!rows.empty())
        rows.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

juce::Colour SessionEditChannelAssignment::PickRowColour() const
{
    std::vector<std::uint32_t> inUse;
    inUse.reserve(rows.size());
    for (const auto& row : rows)
        inUse.push_back(row->colour.Get().getARGB());
    return juce::Colour(plexo::PickUnusedColour(inUse));
}

SessionEditChannelAssignment::AssignableChannel& SessionEditChannelAssignment::AddAssignment(int index)
{
    auto row = std::make_unique<AssignableChannel>(hidDevices, firmwareUpdater, firmwareWatcher, session,
                                                   [this] { return PickRowColour(); });
    auto& r = *row;
    if (index < 0 || index >= int(rows.size()))
        rows.push_back(std::move(row));
    else
        rows.insert(rows.begin() + index, std::move(row));

    // The row's signals end with the row, and the page outlives its rows.
    r.uid.Changed.connect([this](const ChannelUID&) {
        if (!resetting)
            RefreshAssignments();
    });
    r.moveRequested.connect([this, &r](int source) { MoveAssignment(source, r.position.Get()); });
    r.insertRequested.connect([this, &r](const juce::String& d) { InsertAssignment(r, d); });
    r.colourRequested.connect([this, &r] { colourEditRow.ForceSet(r.position.Get()); });
    addAndMakeVisible(r);
    return r;
}

void SessionEditChannelAssignment::RetireRow(std::unique_ptr<AssignableChannel> row)
{
    Retire(std::unique_ptr<juce::Component>(row.release()));
}

void SessionEditChannelAssignment::RemoveAllRows()
{
    while (!rows.empty())
    {
        RetireRow(std::move(rows.back()));
        rows.pop_back();
    }
    rows.shrink_to_fit();
}

void SessionEditChannelAssignment::RefreshAssignments()
{
    if (suppressRefresh)
        return;
    for (auto& row : rows)
        removeChildComponent(row.get());

    // A row may be emptied from inside its own signal (its clear button): it leaves the list now and is
    // destroyed once that emission has returned.
    std::vector<std::unique_ptr<AssignableChannel>> kept;
    kept.reserve(rows.size());
    for (auto& row : rows)
    {
        if (row->HasChannel())
            kept.push_back(std::move(row));
        else
            RetireRow(std::move(row));
    }
    rows = std::move(kept);

    if (rows.size() < 8)
    {
        suppressRefresh = true; // the new row's own signals need no refresh of their own
        AddAssignment(-1);
        suppressRefresh = false;
    }

    int deviceCounter = 0, nonMakerCounter = 0, rowCounter = 0;
    std::map<int, int> headphones;
    for (auto& row : rows)
    {
        const bool hasChannel = row->HasChannel();
        const bool isVirtual = row->IsVirtual();
        const bool nonMaker = row->HoldsNonMakerDevice();
        const auto u = row->uid.Get();
        row->deviceIndex.Set(hasChannel && !isVirtual ? deviceCounter++ : -1);
        row->nonTaloDeviceIndex.Set(nonMaker ? nonMakerCounter++ : -1);
        int headphone = -1;
        if (hasChannel && !isVirtual && !nonMaker && plexo::IsUsbMicrophoneType(u.sessionUID.type))
        {
            const auto found = headphones.find(u.sessionUID.commsUID);
            headphone = found != headphones.end()
                          ? found->second
                          : headphones.emplace(u.sessionUID.commsUID, int(headphones.size())).first->second;
        }
        row->headphoneIndex.Set(headphone);
        row->position.Set(rowCounter++);
        addAndMakeVisible(*row);
    }

    RefreshAvailableAudioDevices();
    RefreshAvailableVirtualDevices();
    resetLabel.toFront(false);
}

void SessionEditChannelAssignment::LoadSessionData(const SessionData& data)
{
    const bool wasSuppressed = suppressRefresh;
    suppressRefresh = true;

    // Every channel record in position order, a device before a virtual channel at the same position; the
    // sort is stable, so records of one kind keep their order.
    struct Entry
    {
        int position;
        bool isVirtual;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < data.audioDevices.size(); ++i)
        if (data.audioDevices[i].uid != ChannelUID {})
            entries.push_back({ data.audioDevices[i].position, false, i });
    for (std::size_t i = 0; i < data.virtualDevices.size(); ++i)
        if (data.virtualDevices[i].uid != ChannelUID {})
            entries.push_back({ data.virtualDevices[i].position, true, i });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.position != b.position ? a.position < b.position : (!a.isVirtual && b.isVirtual);
    });

    for (const auto& entry : entries)
    {
        auto& row = AddAssignment(-1);
        if (!entry.isVirtual)
        {
            const auto& record = data.audioDevices[entry.index];
            row.deviceRecord = record;
            row.colour.Set(juce::Colour(record.colour));
            row.position.Set(record.position);
            if (!(record.uid.sessionUID.commsUID == -1 && record.uid.sessionUID.type == BaseSessionInfo::None))
                row.dropTarget.SetAudioDevice(std::make_unique<AudioDevice>(
                    row.hidDevices, row.firmwareUpdater, row.firmwareWatcher, row.session, record.uid,
                    record.product, juce::String::fromUTF8(record.name.c_str()),
                    juce::String::fromUTF8(record.fwVersion.c_str()), juce::String::fromUTF8(record.sn.c_str())));
        }
        else
        {
            const auto& record = data.virtualDevices[entry.index];
            row.virtualRecord = record;
            row.colour.Set(juce::Colour(record.colour));
            row.position.Set(record.position);
            row.uid.Set(record.uid);
        }
    }

    suppressRefresh = wasSuppressed;
    RefreshAssignments();
}

void SessionEditChannelAssignment::Reset()
{
    const bool wasResetting = resetting;
    resetting = true;
    RemoveAllRows();

    const auto channels = ListAssignableChannels(hidDevices, false);
    int n = 0;
    for (const auto& u : channels)
    {
        if (n == 3)
            break;
        auto& row = AddAssignment(n++);
        row.uid.Set(u);
        row.AssignColour();
    }
    auto& row = AddAssignment(n);
    auto card = MakeVirtualDeviceCard(kVirtualDevices[0].sessionUID, 1, session);
    card->setComponentID("availableVirtualUID#");
    AssignDescription(row, card->GetDragDescription());

    RefreshAssignments();
    resetting = wasResetting;
}

void SessionEditChannelAssignment::MoveAssignment(int source, int destination)
{
    if (source < 0 || source >= int(rows.size()) || destination < 0 || destination >= int(rows.size()))
        return;
    if (!rows[std::size_t(destination)]->HasChannel())
        --destination;
    if (destination == source || destination < 0)
        return;
    auto row = std::move(rows[std::size_t(source)]);
    rows.erase(rows.begin() + source);
    if (destination >= int(rows.size()))
        rows.push_back(std::move(row));
    else
        rows.insert(rows.begin() + destination, std::move(row));
    RefreshAssignments();
}

void SessionEditChannelAssignment::InsertAssignment(AssignableChannel& row, const juce::String& description)
{
    const bool wasSuppressed = suppressRefresh;
    suppressRefresh = true; // the new row is numbered once, below
    auto& added = AddAssignment(row.position.Get());
    AssignDescription(added, description);
    suppressRefresh = wasSuppressed;
    RefreshAssignments();
}

void SessionEditChannelAssignment::AssignDescription(AssignableChannel& row, const juce::String& description)
{
    if (description.startsWith("availableAudioUID#"))
        row.dropTarget.SetAudioDevice(CreateAudioDeviceFromDescription(description, row.hidDevices,
                                                                       row.firmwareUpdater, row.firmwareWatcher,
                                                                       row.session));
    else if (description.startsWith("availableVirtualUID#"))
        row.dropTarget.SetVirtualDevice(CreateVirtualDeviceFromDescription(description));
    row.AssignColour();
}

void SessionEditChannelAssignment::ShowColourPicker(int position)
{
    if (position < 0 || position >= int(rows.size()))
        return;
    auto& row = *rows[std::size_t(position)];
    const auto& palette = ChannelColourPalette();
    const auto found = std::find(palette.begin(), palette.end(), row.colour.Get());
    const int index = found == palette.end() ? -1 : int(found - palette.begin());
    colourPopover.selectedIndex.Set(index);
    if (auto* box = colourPopover.findParentComponentOfClass<juce::CallOutBox>())
    {
        if (auto* holder = colourPopover.getParentComponent())
            holder->removeChildComponent(&colourPopover);
        box->exitModalState(0);
        box->dismiss();
    }
    auto holder = std::make_unique<juce::Component>();
    holder->setSize(colourPopover.getWidth(), colourPopover.getHeight());
    holder->addAndMakeVisible(colourPopover);
    colourPopover.setTopLeftPosition(0, 0);
    const auto target = row.getScreenBounds().withTrimmedBottom(54);
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder), target, nullptr);
    box.setComponentID("ColourPickerPopover");
    box.setArrowSize(0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed(false);
}

void SessionEditChannelAssignment::OnColourPicked(int index)
{
    const int position = colourEditRow.Get();
    if (position < 0 || position >= int(rows.size()) || index < 0 || index > 11)
        return;
    rows[std::size_t(position)]->colour.Set(ChannelColourPalette()[std::size_t(index)]);
}

void SessionEditChannelAssignment::OnEnabledChanged(bool on)
{
    if (!on)
    {
        targetAddedConnection.disconnect();
        targetRemovedConnection.disconnect();
        deviceConnection.disconnect();
        return;
    }
    targetAddedConnection = hidDevices.TargetAdded.connect([this](int) { RefreshAvailableAudioDevices(); });
    targetRemovedConnection = hidDevices.TargetRemoved.connect([this](int) { RefreshAvailableAudioDevices(); });
    deviceConnection = session.DeviceChanged.connect([this](BaseSessionInfo::UID) { RefreshAvailableAudioDevices(); });
    RefreshAvailableAudioDevices();
    RefreshAvailableVirtualDevices();
}

void SessionEditChannelAssignment::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent == &resetLabel)
        Reset();
}

void SessionEditChannelAssignment::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000u));
    juce::AttributedString text;
    text.setJustification(juce::Justification::centredLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(TRANS("AUDIO_DEVICES"), GetFont(0, 18.0f), juce::Colours::white);
    text.append("   " + TRANS("AUDIO_DEVICES_MESSAGE"), GetFont(0, 14.0f), juce::Colour(0xff707070u));
    text.draw(g, juce::Rectangle<float>(19.0f, 232.0f, float(getWidth() - 19), 25.0f));
}

void SessionEditChannelAssignment::ScheduleHoverCheck()
{
    // One check serves every row: layouts come in bursts, and a check per row per layout would pile up.
    if (hoverCheckPending)
        return;
    hoverCheckPending = true;
    juce::Component::SafePointer<SessionEditChannelAssignment> self(this);
    juce::Timer::callAfterDelay(50, [self] {
        if (self == nullptr)
            return;
        self->hoverCheckPending = false;
        for (auto& row : self->rows)
            row->UpdateButtons();
    });
}

void SessionEditChannelAssignment::Retire(std::unique_ptr<juce::Component> entry)
{
    removeChildComponent(entry.get());
    entry->setVisible(false);
    retired.push_back(std::move(entry));
    triggerAsyncUpdate();
}

void SessionEditChannelAssignment::handleAsyncUpdate()
{
    retired.clear();
}

std::vector<ChannelUID> SessionEditChannelAssignment::AssignedChannels(bool devicesOnly) const
{
    std::vector<ChannelUID> assigned;
    for (const auto& row : rows)
        if (row->HasChannel() && !(devicesOnly && plexo::IsVirtualDeviceUID(row->uid.Get())))
            assigned.push_back(row->uid.Get());
    return assigned;
}

template <typename Entry, typename Make>
void SessionEditChannelAssignment::Rebuild(std::vector<std::unique_ptr<Entry>>& entries,
                                           const std::vector<ChannelUID>& channels,
                                           const std::vector<ChannelUID>& assigned, Make make)
{
    for (auto& entry : entries)
        Retire(std::move(entry));
    entries.clear();
    for (const auto& u : channels)
    {
        auto entry = make();
        entry->uid.Set(u);
        if (std::find(assigned.begin(), assigned.end(), u) != assigned.end())
            entry->setEnabled(false);
        addAndMakeVisible(*entry);
        entries.push_back(std::move(entry));
    }
}

void SessionEditChannelAssignment::RefreshAvailableAudioDevices()
{
    const auto assigned = AssignedChannels(true);
    Rebuild(availableAudioDevices, ListAssignableChannels(hidDevices, true), assigned, [this] {
        return std::make_unique<AvailableAudioDevice>(hidDevices, firmwareUpdater, firmwareWatcher, session);
    });
    const bool full = assigned.size() >= std::size_t(kMaxDeviceChannels);
    for (auto& entry : availableAudioDevices)
        entry->setEnabled(entry->isEnabled() && !full);
    resized();
}

void SessionEditChannelAssignment::RefreshAvailableVirtualDevices()
{
    Rebuild(availableVirtualDevices, { std::begin(kVirtualDevices), std::end(kVirtualDevices) },
            AssignedChannels(false), [] { return std::make_unique<AvailableVirtualDevice>(); });
    resized();
}

std::unique_ptr<AudioDevice> SessionEditChannelAssignment::MakeAudioDeviceCard(ChannelUID u, HidDevices& hid,
                                                                               FirmwareUpdater& updater,
                                                                               FirmwareWatcher& watcher,
                                                                               TaloPlexoSession& s)
{
    const auto info = hid.GetDeviceInfo(u.sessionUID.commsUID);
    FirmwareVersion version = info ? info->firmwareVersion : FirmwareVersion::Unknown();
    std::uint16_t product = info ? info->productId : std::uint16_t(65535);

    const int type = u.sessionUID.type;
    if (type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2)
    {
        const auto& record = s.FindDevice(u.sessionUID);
        if (!record.IsFree())
        {
            const auto report = s.ReadTransmitter(u.sessionUID);
            version = report && report->present ? report->firmwareVersion : FirmwareVersion { 0, 0, 0 };
            product = record.wireless.transmitterProduct.Get();
        }
    }

    const auto name = GetDeviceName(hid, u, product);
    const auto serial = info ? info->serialNumber : juce::String();
    return std::make_unique<AudioDevice>(hid, updater, watcher, s, u, product, name, plexo::VersionText(version),
                                         serial);
}

std::unique_ptr<VirtualDevice> SessionEditChannelAssignment::MakeVirtualDeviceCard(BaseSessionInfo::UID uid,
                                                                                   int inputChannelBitmap,
                                                                                   TaloPlexoSession& s)
{
    const std::size_t index = uid.commsUID == 4 ? 0 : uid.commsUID == 5 ? 1 : 2;
    const auto& channel = s.virtualChannels[index];
    auto name = channel.name.Get();
    if (name.isEmpty())
        name = ChannelKindNames(int(channel.mixerChannelType));
    return std::make_unique<VirtualDevice>(uid, inputChannelBitmap, name);
}

void SessionEditChannelAssignment::resized()
{
    const int w = getWidth(), h = getHeight();
    resetLabel.setBounds(w - std::min(w, 100), 0, std::min(w, 100) - std::min(w, 14), std::min(h, 20));
    {
        const int height = std::max(0, std::min(h - 10, 202));
        int x = 14;
        for (auto& row : rows)
        {
            const int width = std::max(0, std::min(100, w - x));
            row->setBounds(x, 10, width, height);
            x += width + std::max(0, std::min(8, w - x - width));
        }
        if (!rows.empty())
            ScheduleHoverCheck();
    }
    const int t = int(std::ceil(virtualDevicesLabel.getFont().getStringWidthFloat(virtualDevicesLabel.getText())));
    virtualDevicesLabel.setBounds(14, 392, t + 10, 25);
    virtualDevicesInfo.setBounds(t + 26, 397, 20, 20);
    const auto layStrip = [w, h](auto& entries, int y) {
        const int height = std::max(0, std::min(100, h - y));
        int x = 14;
        for (auto& entry : entries)
        {
            const int width = std::max(0, std::min(100, w - x));
            entry->setBounds(x, y, width, height);
            x += width + std::max(0, std::min(8, w - x - width));
        }
    };
    layStrip(availableAudioDevices, 272);
    layStrip(availableVirtualDevices, 430);
}
