/*
 * Runs the channel assignment page: a strip of rows holding the assigned channels, above the lists
 * of devices and virtual devices to choose from. Row signals, drops, a reset and a loaded session
 * change the rows and then meet in RefreshAssignments, which drops empty rows, adds one at the end
 * while there are fewer than eight, renumbers, and rebuilds both lists. The flags suppressRefresh
 * and resetting hold that pass back while several rows change. Components taken out are parked and
 * destroyed later, because their own signal may still be running.
 */
#include "ui/session_edit/SessionEditChannelAssignment.h"

#include "core/Utf8Text.h"
#include "devices/hid/HidDevices.h"
#include "session/DeviceNames.h"
#include "session/SessionLayout.h"
#include "session/TaloPlexoSession.h"
#include "ui/session_edit/ChannelCards.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/TopBarPictures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kMaxDeviceChannels = 4;

} // namespace

const ChannelUID SessionEditChannelAssignment::kVirtualDevices[2] = { { { 4, BaseSessionInfo::None }, 1 },
                                                                      { { 5, BaseSessionInfo::None }, 1 } };

SessionEditChannelAssignment::SessionEditChannelAssignment(HidDevices& hid, FirmwareUpdater& updater,
                                                           FirmwareWatcher& watcher, TaloPlexoSession& s)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s)
{
    resetLabel.setText(TRANS("RESET"), juce::dontSendNotification);
    resetLabel.setFont(GetFont(0, 13.0f).withStyle(juce::Font::underlined));
    resetLabel.setColour(juce::Label::textColourId, juce::Colour(0xff707070u));
    resetLabel.setJustificationType(juce::Justification::centredRight);
    // Clicks on the label arrive in this page's mouseDown; the destructor takes the listener off
    // again.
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
    answeredConnection = session.updateNeedAnswers->Answered.connect([this](int) { OnUpdateNeedAnswered(); });
    RefreshAssignments();
}

// Device signals are cut early, so none can rebuild a list during the teardown. The popover is a
// member, but while it is open a call-out box owns the holder around it, so it is taken out of
// that holder before the members go. The rows are destroyed while the other members still exist.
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

// Adds an empty row and wires its signals. An index from 0 to the last row puts it in front of the
// row now there; anything else, such as -1, appends it. Rows live on the heap, so the returned
// reference and the captured ones stay valid when the vector shifts its pointers. The row is not
// numbered here: the caller must see that RefreshAssignments runs afterwards.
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
    // The position is read when the signal comes, since moves and refreshes change it.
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
    // The rows are added again below, so the child order follows the row order after a move.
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

    // The rows left all hold a channel, so at most one empty row exists and it comes last. Eight
    // filled rows get none.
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
        // The indices are counters in row order, with -1 where a row is not of that kind: device,
        // virtual, device gives 0, -1, 1.
        row->deviceIndex.Set(hasChannel && !isVirtual ? deviceCounter++ : -1);
        row->nonTaloDeviceIndex.Set(nonMaker ? nonMakerCounter++ : -1);
        int headphone = -1;
        // Rows on the same USB microphone share one headphone index: commsUIDs 7, 9, 7 get 0, 1,
        // 0. A microphone seen for the first time takes the number already in the map.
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
    // The rows were just added in front of the label, and their top at 10 overlaps its 20 pixel
    // height, so it is raised to stay visible and clickable.
    resetLabel.toFront(false);
}

// Appends a row for each stored record that has a uid; the empty row of a fresh page is dropped by
// the closing refresh. Clearing followedRows ends the following of late devices, so a later answer
// cannot replace the loaded rows.
void SessionEditChannelAssignment::LoadSessionData(const SessionData& data)
{
    followedRows.clear();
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
    // A device at 2 with virtual channels at 1 and 2 comes out as virtual 1, device 2, virtual 2.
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
                    record.product, plexo::StringFromBytes(record.name),
                    plexo::StringFromBytes(record.fwVersion), plexo::StringFromBytes(record.sn)));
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

    // Restored rather than cleared: if the caller was already holding refreshes back, the call
    // below does nothing.
    suppressRefresh = wasSuppressed;
    RefreshAssignments();
}

// Returns to the default rows: up to three device channels, then the first virtual device, then
// the empty row that RefreshAssignments adds. While resetting is set, the uid changes of the new
// rows start no refresh, so it runs once, at the end.
void SessionEditChannelAssignment::Reset()
{
    const bool wasResetting = resetting;
    resetting = true;
    RemoveAllRows();

    const auto channels = AssignableChannelsNow();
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
    // The virtual device takes the route of a dropped card: card, description text, new card in
    // the row. The component ID is the prefix AssignDescription looks for.
    auto card = ChannelCards::MakeVirtualDeviceCard(kVirtualDevices[0].sessionUID, 1, session);
    card->setComponentID("availableVirtualUID#");
    AssignDescription(row, card->GetDragDescription());

    RefreshAssignments();
    resetting = wasResetting;
    // Taken after the refresh, so that the snapshot includes the empty row and the final colours.
    FollowLateDevices();
}

std::vector<ChannelUID> SessionEditChannelAssignment::AssignableChannelsNow()
{
    auto& answers = *session.updateNeedAnswers;
    return ListAssignableChannels(hidDevices, false, [&answers](int target) { return answers.Find(target); });
}

// Holds channel and colour in row order, so a new colour, a move or an added row makes two
// snapshots differ.
std::vector<std::pair<ChannelUID, std::uint32_t>> SessionEditChannelAssignment::RowsNow() const
{
    std::vector<std::pair<ChannelUID, std::uint32_t>> now;
    for (const auto& row : rows)
        now.emplace_back(row->uid.Get(), row->colour.Get().getARGB());
    return now;
}

void SessionEditChannelAssignment::FollowLateDevices()
{
    followedRows = RowsNow();
}

// Rebuilds the default rows when an answer changes which devices they would hold, as long as the
// rows are still as the last Reset left them. Example: Reset found A and B, and an answer then
// admits C; chosen is A, B, C against shown A, B, so Reset runs again and takes a new snapshot. A
// device listed fourth changes nothing.
void SessionEditChannelAssignment::OnUpdateNeedAnswered()
{
    if (followedRows.empty())
        return;
    if (RowsNow() != followedRows)
    {
        followedRows.clear(); // the user has changed the rows: they are theirs now
        return;
    }
    // Only a new choice of device rows is worth rebuilding them for.
    std::vector<ChannelUID> chosen;
    for (const auto& u : AssignableChannelsNow())
        if (chosen.size() < 3)
            chosen.push_back(u);
    std::vector<ChannelUID> shown;
    for (const auto& [uid, colour] : followedRows)
        if (uid != ChannelUID {} && !plexo::IsVirtualDeviceUID(uid))
            shown.push_back(uid);
    if (chosen != shown)
        Reset();
}

// Moves a row so that it ends up at the destination index, counted after the row has been taken
// out. With A, B, C, D, moving 0 to 2 gives B, C, A, D, and 3 to 1 gives A, D, B, C. Positions out
// of range are ignored.
void SessionEditChannelAssignment::MoveAssignment(int source, int destination)
{
    if (source < 0 || source >= int(rows.size()) || destination < 0 || destination >= int(rows.size()))
        return;
    // The empty last row stands for the last filled place, so dropping the last filled row on it
    // changes nothing.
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

// Puts a new row in front of the given one, which shifts right with those after it. If the
// description names no list card, the new row stays empty and the refresh removes it.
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
    // A description written by a card already in a row matches neither prefix and sets no card;
    // the colour is assigned either way.
    if (description.startsWith("availableAudioUID#"))
        row.dropTarget.SetAudioDevice(ChannelCards::CreateAudioDeviceFromDescription(
            description, row.hidDevices, row.firmwareUpdater, row.firmwareWatcher, row.session));
    else if (description.startsWith("availableVirtualUID#"))
        row.dropTarget.SetVirtualDevice(ChannelCards::CreateVirtualDeviceFromDescription(description));
    row.AssignColour();
}

// Opens the picker at a row. The same popover serves all openings, so a box still open from before
// has to give it up first.
void SessionEditChannelAssignment::ShowColourPicker(int position)
{
    if (position < 0 || position >= int(rows.size()))
        return;
    auto& row = *rows[std::size_t(position)];
    const auto& palette = ChannelColourPalette();
    const auto found = std::find(palette.begin(), palette.end(), row.colour.Get());
    const int index = found == palette.end() ? -1 : int(found - palette.begin());
    // A colour outside the palette gives -1, which OnColourPicked turns down if the change comes
    // back to it.
    colourPopover.selectedIndex.Set(index);
    if (auto* box = colourPopover.findParentComponentOfClass<juce::CallOutBox>())
    {
        // The box owns its holder and deletes it later, while the popover belongs to the page, so
        // the two are parted before the box is closed.
        if (auto* holder = colourPopover.getParentComponent())
            holder->removeChildComponent(&colourPopover);
        box->exitModalState(0);
        box->dismiss();
    }
    auto holder = std::make_unique<plexo::PopoverHolder>();
    holder->setSize(colourPopover.getWidth(), colourPopover.getHeight());
    holder->addAndMakeVisible(colourPopover);
    colourPopover.setTopLeftPosition(0, 0);
    // With no parent given, the box works in screen coordinates. Trimming 54 pixels makes a row
    // 202 high count as 148, so the box points at a spot above the row's lower edge.
    const auto target = row.getScreenBounds().withTrimmedBottom(54);
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder), target, nullptr);
    box.setComponentID("ColourPickerPopover");
    box.setArrowSize(0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed(false);
}

// The row is known by position only, and rows may have gone since the picker opened, so the
// position is checked again along with the index.
void SessionEditChannelAssignment::OnColourPicked(int index)
{
    const int position = colourEditRow.Get();
    if (position < 0 || position >= int(rows.size()) || index < 0 || index > 11)
        return;
    rows[std::size_t(position)]->colour.Set(ChannelColourPalette()[std::size_t(index)]);
}

// Device signals are followed only while the page is enabled. Changes in between were missed, so
// both lists are rebuilt when it is enabled again.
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
    if (!hoverCheck.IsPending())
        hoverCheck.Start(50);
}

// Takes a component off the page at once but keeps it alive until handleAsyncUpdate runs from the
// message loop, so code still running inside it can return. Several retirements before then share
// one update.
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
    // A channel held by two rows is listed twice, so the size counts rows, which is what the
    // device limit needs.
    for (const auto& row : rows)
        if (row->HasChannel() && !(devicesOnly && plexo::IsVirtualDeviceUID(row->uid.Get())))
            assigned.push_back(row->uid.Get());
    return assigned;
}

// Swaps a whole list for new entries in the order of the channels, and disables those whose full
// uid a row already holds. The caller's make supplies the component and this method sets its
// channel, so both lists share the same steps.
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
    // Once four rows hold devices, the entries still enabled are disabled too; virtual rows do not
    // count towards the limit.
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

void SessionEditChannelAssignment::resized()
{
    const int w = getWidth(), h = getHeight();
    // Sizes are clamped so that a small page gives zero, not negative, bounds. The label ends 14
    // pixels short of the right edge: a page 1000 wide puts it at 900 with width 86.
    resetLabel.setBounds(w - std::min(w, 100), 0, std::min(w, 100) - std::min(w, 14), std::min(h, 20));
    {
        const int height = std::max(0, std::min(h - 10, 202));
        int x = 14;
        for (auto& row : rows)
        {
            // On a page 300 wide, rows begin at 14, 122 and 230; the third is cut to 70, and later
            // ones get width 0 at the edge.
            const int width = std::max(0, std::min(100, w - x));
            row->setBounds(x, 10, width, height);
            x += width + std::max(0, std::min(8, w - x - width));
        }
        if (!rows.empty())
            ScheduleHoverCheck();
    }
    // The icon follows the measured text, so a longer translation pushes it right: the label ends
    // at t + 24 and the icon starts 2 pixels later.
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

const std::array<juce::Colour, 12>& SessionEditChannelAssignment::ChannelColourPalette()
{
    // Built on the first call and kept, so the returned reference stays valid; its order gives the
    // picker's indices their meaning.
    static const std::array<juce::Colour, 12> palette = [] {
        std::array<juce::Colour, 12> colours;
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = juce::Colour(plexo::kChannelPalette[i]);
        return colours;
    }();
    return palette;
}
