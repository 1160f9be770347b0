/*
 * Keeps a strip of action tiles, one visible settings panel and the edited pad's mixerAction in
 * step. A device change rebuilds the tiles together with actionOfTile, the map that translates
 * between tile index and action number. A change of edited pad drops the old pad's connections and
 * makes new ones. From then on a tile selection goes through the map into the pad, and a change of
 * the pad's action goes back through the map to pick the tile and the panel. The rebuilding flag
 * keeps selection changes caused by a rebuild from reaching the pad.
 */
#include "ui/pads/MixerPadPanel.h"

#include "ui/pads/ActionButton.h"
#include "ui/pads/CensorPanel.h"
#include "ui/pads/FadeInOutPanel.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/MixerPadLook.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace mixer_pad_page {

using Action = KadraPad::MixerActionType;

constexpr int tileWidth = 133;

/** The settings text of a panel: white, height 14, at most three lines, centred between side margins. */
void PaintExplanation(juce::Graphics& g, const juce::Component& c, int margin, const juce::String& text)
{
    const int W = c.getWidth(), H = c.getHeight();
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    // The width stops at 0 when the panel is narrower than both margins: 90 wide with margin 50
    // would give -10. The last argument, 1.0, keeps the glyphs from being squeezed horizontally.
    g.drawFittedText(text, margin, 0, std::max(W - 2 * margin, 0), H, juce::Justification::centred, 3, 1.0f);
}

} // namespace mixer_pad_page

namespace xp = mixer_pad_page;

// Text panels -----------------------------------------------------------------------------------------------------

void MixerPadPanel::TrashTalkPanel::paint(juce::Graphics& g)
{
    xp::PaintExplanation(g, *this, 50, TRANS("TRASH_TALK_MESSAGE_PLEXO"));
}

MixerPadPanel::BackChannelPanel::BackChannelPanel(Property<BaseSessionInfo::UID>& uid) : deviceUID(uid)
{
    // The wording is chosen inside paint, so a device change needs no more than a repaint.
    deviceConnection = deviceUID.Changed.connect([this](const BaseSessionInfo::UID&) { repaint(); });
}

void MixerPadPanel::BackChannelPanel::paint(juce::Graphics& g)
{
    const auto text = KadraPadButton::IsNoDevice(deviceUID.Get())
                          ? TRANS("BACK_CHANNEL_MESSAGE")
                          : TRANS("While pressed, all microphone inputs and Chat channel will be removed from the "
                                  "stream output, allowing communication to not be heard by the audience.");
    xp::PaintExplanation(g, *this, 20, text);
}

void MixerPadPanel::DuckingPanel::paint(juce::Graphics& g)
{
    xp::PaintExplanation(g, *this, 30, TRANS("DUCKING_MESSAGE"));
}

// MixerPadPanel ---------------------------------------------------------------------------------------------------

MixerPadPanel::MixerPadPanel(TaloPlexoKadraPads& thePads, sigslot::signal<>& chooseFileRequested)
    : pads(thePads), triggerModePanel(std::make_unique<TriggerModePanel>(thePads)),
      actionSelector(std::make_unique<DraggableSelector>(padEdited, xp::tileWidth, false)),
      censorPanel(std::make_unique<CensorPanel>(pads, chooseFileRequested)),
      trashTalkPanel(std::make_unique<TrashTalkPanel>()),
      backChannelPanel(std::make_unique<BackChannelPanel>(pads.deviceUID)),
      fadePanel(std::make_unique<FadeInOutPanel>(pads)), duckingPanel(std::make_unique<DuckingPanel>())
{
    // A thin scroll bar leaves the tiles most of the strip's height.
    actionSelector->viewport.setScrollBarThickness(5);
    addAndMakeVisible(*triggerModePanel);
    addAndMakeVisible(*actionSelector);
    // The panels start hidden; OnMixerActionChanged shows the one that belongs to the pad's
    // action.
    for (juce::Component* panel : { static_cast<juce::Component*>(censorPanel.get()),
                                    static_cast<juce::Component*>(trashTalkPanel.get()),
                                    static_cast<juce::Component*>(backChannelPanel.get()),
                                    static_cast<juce::Component*>(fadePanel.get()),
                                    static_cast<juce::Component*>(duckingPanel.get()) })
        addChildComponent(panel);
    // paint fills the whole bounds, which an opaque component has to do because nothing behind it
    // is drawn.
    setOpaque(true);

    deviceConnection = pads.deviceUID.Changed.connect(&MixerPadPanel::OnDeviceChanged, this);
    editedConnection = pads.padBeingEdited.Changed.connect(&MixerPadPanel::OnPadBeingEditedChanged, this);
    // Connecting does not replay the current value, so the first set of tiles is built by a direct
    // call.
    OnDeviceChanged(pads.deviceUID.Get());
}

MixerPadPanel::~MixerPadPanel()
{
    // Both handlers use members of this panel, so they are cut off before any member is destroyed.
    actionConnection.disconnect();
    selectedConnection.disconnect();
}

void MixerPadPanel::OnDeviceChanged(const BaseSessionInfo::UID& uid)
{
    // The earlier value is put back at the end instead of false, so a rebuild started inside
    // another one leaves the outer guard up.
    const bool wasRebuilding = rebuilding;
    // Raised before the selection is cleared and the items go, because the selection handler would
    // otherwise take those changes for the user's choice.
    rebuilding = true;
    actionSelector->selected.Set(-1);
    actionSelector->RemoveAllItems();
    actionOfTile.clear();
    const bool noDevice = KadraPadButton::IsNoDevice(uid);
    for (int action = 0; action < xp::actionCount; ++action)
    {
        // Skipping a tile moves the later ones down. Without a device, tiles 0 to 4 are actions 0
        // to 4; with one, tiles 0, 1, 2, 3 are actions 0, 2, 3, 4, which is why an index must
        // never be used as an action.
        if (action == static_cast<int>(xp::Action::TRASH_TALK) && !noDevice)
            continue;
        // The map's size before the insertion is the new tile's index, so the entry and the tile
        // must be added in the same order.
        actionOfTile[static_cast<int>(actionOfTile.size())] = action;
        actionSelector->AddItem(std::make_unique<ActionButton>(action));
    }
    // With or without a device there are more tiles than the strip shows: it keeps its scroll bar (shown
    // when needed) and drag scrolling.
    actionSelector->resized();
    rebuilding = wasRebuilding;
}

void MixerPadPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // Disconnecting comes first, ahead of the early returns, so with index -1 or an unsupported
    // pad a tile selection no longer writes to the previous pad.
    actionConnection.disconnect();
    selectedConnection.disconnect();
    padEdited.Set(index != -1);
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    if (!pad.supported.Get())
        return;
    actionConnection = pad.mixerAction.Changed.connect(&MixerPadPanel::OnMixerActionChanged, this);
    // Shows the pad's action before the selection handler is connected, so opening a pad does not
    // write to it.
    OnMixerActionChanged(pad.mixerAction.Get());
    // The handler holds the pad by reference, so the pad must outlive this connection, which lasts
    // until the next change of edited pad or the panel's end.
    selectedConnection = actionSelector->selected.Changed.connect([this, &pad](const int& i) {
        if (rebuilding)
            return;
        const auto found = actionOfTile.find(i);
        if (found != actionOfTile.end())
            pad.mixerAction.Set(static_cast<KadraPad::MixerActionType>(found->second));
    });
}

void MixerPadPanel::OnMixerActionChanged(const KadraPad::MixerActionType& action)
{
    const int wanted = static_cast<int>(action);
    const auto found = std::find_if(actionOfTile.begin(), actionOfTile.end(),
                                    [wanted](const auto& entry) { return entry.second == wanted; });
    // An action without a tile, such as trash talk while a device is set, leaves the tile and
    // panel as they are.
    if (found == actionOfTile.end())
        return;
    // If this runs the selection handler, the map leads back to the same action, so the pad's
    // value stays the same.
    actionSelector->selected.Set(found->first);
    censorPanel->setVisible(wanted == 0);
    trashTalkPanel->setVisible(wanted == 1);
    backChannelPanel->setVisible(wanted == 2);
    fadePanel->setVisible(wanted == 3);
    duckingPanel->setVisible(wanted == 4);
}

void MixerPadPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(xp::background));
}

void MixerPadPanel::resized()
{
    // The rows take 16 + 35 + 19 + 75 = 145 from the top, so a page 400 high leaves 255 for the
    // settings panel. removeFromTop takes no more than is left, so on a short page the lower rows
    // shrink to 0 instead of going negative.
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();
    area.removeFromTop(std::min(H, 16));
    triggerModePanel->setBounds(16, area.getY(), std::max(W - 32, 0), std::min(area.getHeight(), 35));
    area.removeFromTop(35);
    area.removeFromTop(19);
    actionSelector->setBounds(11, area.getY(), std::max(W - 22, 0), std::min(area.getHeight(), 75));
    area.removeFromTop(75);
    for (juce::Component* panel : { static_cast<juce::Component*>(censorPanel.get()),
                                    static_cast<juce::Component*>(trashTalkPanel.get()),
                                    static_cast<juce::Component*>(backChannelPanel.get()),
                                    static_cast<juce::Component*>(fadePanel.get()),
                                    static_cast<juce::Component*>(duckingPanel.get()) })
        panel->setBounds(11, area.getY(), std::max(W - 22, 0), area.getHeight());
}
