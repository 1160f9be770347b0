/*
 * Shows the details of one device channel in a panel centred on a dimming layer, driven by a
 * single target property. A target change goes to the component, which picks the visible page and
 * lays it out, and to the overlay, which switches the meter sources and shows or hides itself. The
 * close button, a click outside and a lost device all raise closeRequested; Close then sets the
 * target to none, and that change hides the overlay. UpdateMeters has to be called repeatedly from
 * outside to feed the meter and write the Brisa knobs back.
 */
#include "ui/mixer/ShowDetailsOverlay.h"

#include "ui/mixer/Strip.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

constexpr int kHeaderButtonSize = 42;
// One button of 42 plus a gap of 20.
constexpr int kHeaderButtonStride = 62;
constexpr int kDetailsBrisaWidth = 609;

bool ShowsHeaderButton(const TaloPlexoSession::AudioDeviceChannel& c)
{
    return c.connected.Get() && !c.isNonTaloDevice.Get();
}

bool OffersRestoreDefaults(unsigned short product) { return product == 51 || product == 58 || product == 62; }

} // namespace


ShowDetailsComponent::ShowDetailsComponent(TaloPlexoSession& session_, Mixer& mixer,
                                           Property<MixerChannelTypePlexo>& target_,
                                           sigslot::signal_st<>& closeRequested_, Property<bool>& modalShown_)
    : session(session_), target(target_), closeRequested(closeRequested_), modalShown(modalShown_),
      closeButton(std::make_unique<CloseButton>())
{
    pages.max_load_factor(1.0f);
    closeButton->onClick = [this] { closeRequested(); };
    addAndMakeVisible(*closeButton);

    restoreLabel.setText(TRANS("RESTORE_TO_DEFAULT"), juce::dontSendNotification);
    auto font = GetFont(0, 14.0f);
    font.setUnderline(true);
    restoreLabel.setFont(font);
    restoreLabel.setColour(juce::Label::textColourId, juce::Colour(0xff707070u));
    restoreLabel.setJustificationType(juce::Justification::centredRight);
    // The label's clicks arrive in this component's mouseDown, which tells them apart by
    // eventComponent.
    restoreLabel.addMouseListener(this, false);
    addChildComponent(restoreLabel);

    for (auto k : { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3, kDeviceChannel4 })
    {
        // A device channel without an entry in channelMeters gets no page, so later code must look
        // pages up and cope with a miss.
        auto meters = mixer.channelMeters.find(k);
        if (meters != mixer.channelMeters.end())
            AddPanelPages(session.audioDeviceChannels[size_t(k)], meters->second, k);
    }
}

ShowDetailsComponent::~ShowDetailsComponent()
{
    // The connection's slot holds a raw pointer to a Brisa panel owned by pages, so it has to go
    // before the pages do.
    brisaConnection.disconnect();
    restoreLabel.removeMouseListener(this);
    pages.clear();
}

void ShowDetailsComponent::AddPanelPages(TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters,
                                         MixerChannelTypePlexo type)
{
    // One page set per channel type; a repeated call for the same type changes nothing.
    if (pages.count(type) != 0)
        return;
    auto p = std::make_unique<PanelPages>(session, channel, meters, target, modalShown, type);
    // The parts are added hidden; OnTargetChanged decides what is visible.
    addChildComponent(p->channelButton);
    addChildComponent(*p->subPanel);
    addChildComponent(*p->brisaPanel);
    pages.emplace(type, std::move(p));
    resized();
}

// Makes the page of t the visible one and hides the others. With a target that has no page, such
// as none, every panel and the restore label end up hidden.
void ShowDetailsComponent::OnTargetChanged(MixerChannelTypePlexo t)
{
    // Cut first, so the previously shown channel can no longer toggle its Brisa panel while
    // another channel is on show.
    brisaConnection.disconnect();
    for (auto& [type, p] : pages)
    {
        const bool selected = type == t;
        p->channelButton.fillColour = p->channel.colour.Get();
        p->channelButton.setVisible(ShowsHeaderButton(p->channel));
        p->channelButton.setAlpha(selected ? 1.0f : 0.3f);
        p->channelButton.repaint();
        p->subPanel->setVisible(selected);
        p->brisaPanel->setVisible(false);
        if (selected)
        {
            restoreLabel.setVisible(OffersRestoreDefaults(p->channel.product.Get()));
            auto* brisa = p->brisaPanel.get();
            // The panel follows later changes of supportsBrisaFx through this connection, while
            // the present value is applied just below. Both paths call resized because the Brisa
            // panel's visibility decides the width of the sub panel.
            brisaConnection = p->channel.supportsBrisaFx.Changed.connect([this, brisa](const bool& on) {
                brisa->setVisible(on);
                resized();
            });
            brisa->setVisible(p->channel.supportsBrisaFx.Get());
            resized();
        }
    }
    if (pages.count(t) == 0)
        restoreLabel.setVisible(false);
    // A second pass, so no page turns active or inactive before the visibility of all of them is
    // settled.
    for (auto& [type, p] : pages)
        p->active.Set(type == t);
    resized();
}

bool ShowDetailsComponent::UpdateMeters()
{
    const auto t = target.Get();
    auto found = pages.find(t);
    // The order matters: found may only be dereferenced once it is known not to be the end
    // iterator.
    if (!plexo::IsDeviceChannel(t) || found == pages.end() || !found->second->active.Get())
        return false;
    auto& p = *found->second;
    auto& panel = *p.subPanel->meterPanel;
    const bool moved = FeedMeter(*panel.meter, panel.readings, p.channel.stereo.Get());

    // The Brisa page's knobs reach the records at most once a tick.
    if (p.channel.supportsBrisaFx.Get() && p.brisaPanel->isVisible())
        p.brisaPanel->WriteBack();
    return moved;
}

void ShowDetailsComponent::mouseDown(const juce::MouseEvent& e)
{
    // Clicks on the component's own background arrive here too and must not reset the channel.
    if (e.eventComponent != &restoreLabel)
        return;
    auto found = pages.find(target.Get());
    if (found != pages.end())
        found->second->channel.restoreDefaults();
}

void ShowDetailsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    // The gradient ends with the band, so it keeps its full colour range even when the component
    // is lower than the header.
    const int band = std::min(getHeight(), kHeaderHeight);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2e2e2eu), 0.0f, 0.0f, juce::Colour(0xff101010u), 0.0f,
                                           float(band), false));
    g.fillRect(0, 0, getWidth(), band);
}

void ShowDetailsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    closeButton->setBounds(5, 5, 15, 15);
    restoreLabel.setBounds(w - 205, 5, 200, 20);

    std::vector<PanelPages*> shown;
    for (auto& [type, p] : pages)
        if (ShowsHeaderButton(p->channel))
            shown.push_back(p.get());
    // The map iterates in no defined order, so the buttons are sorted by channel position; equal
    // positions fall back to the channel type, which keeps the order the same on every layout.
    std::stable_sort(shown.begin(), shown.end(), [](PanelPages* a, PanelPages* b) {
        return a->channel.position.Get() != b->channel.position.Get()
                   ? a->channel.position.Get() < b->channel.position.Get()
                   : a->type < b->type;
    });
    const int n = int(shown.size());
    // The last button has no gap after it, hence the minus 20. Three buttons take 62 * 3 - 20 =
    // 166, so at a width of 859 the first starts at x = 346.
    int x = (w - (kHeaderButtonStride * n - 20)) / 2;
    for (auto* p : shown)
    {
        p->channelButton.setBounds(x, (kHeaderHeight - kHeaderButtonSize) / 2, kHeaderButtonSize, kHeaderButtonSize);
        x += kHeaderButtonStride;
    }
    for (auto& [type, p] : pages)
    {
        const int bodyHeight = std::max(h - kHeaderHeight, 0);
        // isVisible reads the panel's own flag, not that of its parents, so the split is right
        // even while the overlay is hidden. At 859 wide the sub panel gets 859 - 609 - 2 = 248,
        // and the 2 pixels between stay black.
        if (p->brisaPanel->isVisible())
        {
            p->brisaPanel->setBounds(w - kDetailsBrisaWidth, kHeaderHeight, kDetailsBrisaWidth, bodyHeight);
            p->subPanel->setBounds(0, kHeaderHeight, std::max(w - kDetailsBrisaWidth - 2, 0), bodyHeight);
        }
        else
        {
            p->subPanel->setBounds(0, kHeaderHeight, w, bodyHeight);
        }
    }
}

ShowDetailsOverlay::ShowDetailsOverlay(TaloPlexoSession& session_, Mixer& mixer_)
    : session(session_), mixer(mixer_)
{
    setWantsKeyboardFocus(true);
    details = std::make_unique<ShowDetailsComponent>(session, mixer, target, closeRequested, modalShown);
    details->setSize(ShowDetailsComponent::kWidth, ShowDetailsComponent::kHeight);
    addAndMakeVisible(*details);
    componentTargetConnection = target.Changed.connect(
        [this](const MixerChannelTypePlexo& t) { details->OnTargetChanged(t); });
    targetConnection = target.Changed.connect([this](const MixerChannelTypePlexo& t) { OnTargetChanged(t); });
    closeConnection = closeRequested.connect([this] { Close(); });
    // The target starts at none without a change being signalled, so the hidden state is set by
    // hand.
    setVisible(false);
}

ShowDetailsOverlay::~ShowDetailsOverlay()
{
    // The slots use details and this overlay, so all of them are cut before details is destroyed.
    closeConnection.disconnect();
    targetConnection.disconnect();
    componentTargetConnection.disconnect();
    connectedConnection.disconnect();
    details.reset();
}

void ShowDetailsOverlay::OnTargetChanged(MixerChannelTypePlexo t)
{
    // Drops the watch on the previous channel's device, whose leaving must no longer close the
    // overlay.
    connectedConnection.disconnect();
    // The shown channel meters at its second point; every other device channel at its first.
    for (auto k : { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3, kDeviceChannel4 })
        mixer.meterSources[size_t(k)].store(t != k ? 1 : 0, std::memory_order_release);
    if (plexo::IsDeviceChannel(t))
        connectedConnection = session.audioDeviceChannels[size_t(t)].connected.Changed.connect([this](const bool& c) {
            // Nothing may follow this call in the slot: closing changes the target, which
            // disconnects this very connection.
            if (!c)
                closeRequested();
        });
    const bool open = t < 4;
    setVisible(open);
    // JUCE expects a component to be showing on screen before it grabs the keyboard focus.
    if (open && isShowing())
        grabKeyboardFocus();
}

void ShowDetailsOverlay::Close()
{
    // An open popup menu is a window of its own and would otherwise stay up after the panel has
    // gone.
    juce::PopupMenu::dismissAllActiveMenus();
    target.Set(kStreamOutput);
}

bool ShowDetailsOverlay::UpdateMeters() { return details->UpdateMeters(); }

void ShowDetailsOverlay::mouseDown(const juce::MouseEvent& e)
{
    const auto area = details->getScreenBounds();
    if (!area.contains(e.getScreenPosition()))
        closeRequested();
}

void ShowDetailsOverlay::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xe6000000u)); }

void ShowDetailsOverlay::resized()
{
    // The panel keeps its fixed size; in a smaller window the offsets turn negative and it is
    // cropped evenly on both sides.
    details->setBounds((getWidth() - ShowDetailsComponent::kWidth) / 2,
                       (getHeight() - ShowDetailsComponent::kHeight) / 2, ShowDetailsComponent::kWidth,
                       ShowDetailsComponent::kHeight);
}
