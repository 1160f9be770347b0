#include "ui/session_edit/SessionEditChannelAssignment.h"

#include "devices/hid/HidDevices.h"
#include "devices/session/UpdateCheck.h"
#include "session/DeviceNames.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

using PairingState = plexo::records::PairingState;

constexpr int kMaxDeviceChannels = 4;

bool IsVirtualCommsUID(int commsUID)
{
    return commsUID == 4 || commsUID == 5;
}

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
}

SessionEditChannelAssignment::~SessionEditChannelAssignment()
{
    cancelPendingUpdate();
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
        if (row->HasChannel() && !(devicesOnly && IsVirtualCommsUID(row->uid.Get().sessionUID.commsUID)))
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
