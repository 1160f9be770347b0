// The page's lists of available devices and virtual devices: entries per assignable channel, pairing of a
// receiver's transmitters, entries disabled once assigned, and rebuilds that run inside a session signal.

#include "WizardRig.h"

#include "MessageLoop.h"

#include <algorithm>

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;
using State = plexo::records::PairingState;
using Entry = SessionEditChannelAssignment::AvailableAudioDevice;

// Checks the page's two lists against a session fed by simulated devices. A refresh builds one
// entry per assignable channel, and the entries then follow pairing, presence and firmware answers
// by themselves until the next refresh replaces them. References to entries therefore last only
// until a refresh. Clicks on the pair label are delivered directly, and LookOf reads the visible
// result back as plain values. Rows are added by hand so that a test decides when the lists notice
// them.
class AvailableDeviceLists : public WizardRig
{
protected:
    // The lists do not react to the new row until the test calls the matching refresh, so
    // forgetting that call leaves the entries as they were.
    void AddRow(SessionEditChannelAssignment& page, ChannelUID u)
    {
        // Not connected to the page, so that only the lists' own refreshes run.
        page.rows.push_back(std::make_unique<SessionEditChannelAssignment::AssignableChannel>(
            rig.Devices(), *firmwareUpdater, *watcher, *session, [] { return juce::Colour(); }));
        page.rows.back()->uid.Set(u);
    }

    // The press goes to the entry with the label as its component, at a point inside the label's
    // 100 by 21 area. The pairing state has changed by the time the call returns.
    static void ClickPairLabel(Entry& entry)
    {
        const juce::Point<float> p(80.0f, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        entry.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &entry.pairLabel, &entry.pairLabel, now, p, now, 1, false));
    }

    // A snapshot of what an entry shows, so that one reading can be compared field by field.
    struct Look
    {
        // Empty when the card shows its version line instead of a pairing status.
        juce::String status;
        // True when the card holds a status icon, whatever the icon looks like.
        bool badge;
        bool versionShown;
        juce::String pair;
        bool pairShown;
    };

    static Look LookOf(Entry& e)
    {
        return { e.card->statusText, e.card->statusIcon != nullptr, e.card->versionLine.isVisible(),
                 e.pairLabel.getText(), e.pairLabel.isVisible() };
    }
};

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it. The entry is read once, so the five checks judge the same moment, and the do/while makes the
// whole a single statement. The pair label is expected to be visible in every use.
#define EXPECT_LOOK(entry, statusText, hasBadge, version, pairText)                                                  \
    do                                                                                                               \
    {                                                                                                                \
        const auto look = LookOf(entry);                                                                             \
        EXPECT_EQ(look.status, statusText);                                                                          \
        EXPECT_EQ(look.badge, hasBadge);                                                                             \
        EXPECT_EQ(look.versionShown, version);                                                                       \
        EXPECT_EQ(look.pair, pairText);                                                                              \
        EXPECT_TRUE(look.pairShown);                                                                                 \
    } while (false)

TEST_F(AvailableDeviceLists, ReceiverEntriesShowAndChangeTheirPairing)
{
    const int rx = PlugReceiver(70, "RX1");
    // The test keeps this reference to the session's record and writes the pairing states through
    // it. pairingState belongs to the first transmitter and pairingState2 to the second; 0 reads
    // as unpaired, 1 as pairing and 2 as paired.
    auto& receiver = session->GetModelInfo({ rx, T::MirvexRx });
    receiver.pairingState.Set(State(2));
    receiver.pairingState2.Set(State(0));
    ConnectTransmitter(rx, T::MirvexRx, 0, { 1, 2, 3 }, 68);

    auto page = Page();
    page->RefreshAvailableAudioDevices();
    page->RefreshAvailableVirtualDevices();
    ASSERT_EQ(page->availableAudioDevices.size(), 2u);
    auto& first = *page->availableAudioDevices[0];
    auto& second = *page->availableAudioDevices[1];
    // Both transmitter slots get an entry although only the first is connected. The channel bitmap
    // tells them apart: 1 for the first, 2 for the second.
    EXPECT_EQ(first.uid.Get(), CUID(rx, T::Transmitter1, 1));
    EXPECT_EQ(second.uid.Get(), CUID(rx, T::Transmitter2, 2));
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(14, 272, 100, 100));
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(122, 272, 100, 100));
    EXPECT_EQ(first.card->getBounds(), juce::Rectangle<int>(1, 1, 98, 98));
    EXPECT_EQ(first.card->getComponentID(), "availableAudioUID#");
    EXPECT_EQ(first.pairLabel.getBounds(), juce::Rectangle<int>(0, 0, 100, 21));

    // Paired and present in the session, so the version takes the place of the status text and
    // badge.
    EXPECT_LOOK(first, "", false, true, "Unpair");
    EXPECT_EQ(first.card->versionLine.getText(), "Version 1.2.3");
    EXPECT_LOOK(second, "Unpaired", true, false, "Pair");
    Shoot(*page, "lists_receiver_pairing");

    // The click moves the state from 0 to 1, and the label turns to "Unpair" at once, so a pairing
    // in progress can be called off with the same link. The entry follows the property without a
    // refresh.
    ClickPairLabel(second);
    EXPECT_EQ(int(receiver.pairingState2.Get()), 1);
    EXPECT_LOOK(second, "Pairing...", true, false, "Unpair");
    Shoot(second, "entry_pairing");

    // Paired, but the session has no record of it: the transmitter is off.
    receiver.pairingState2.Set(State(2));
    EXPECT_LOOK(second, "Disconnected", true, false, "Unpair");
    Shoot(second, "entry_disconnected");

    // The first transmitter is switched off: the session frees its record.
    ReceiverObject(rx, T::MirvexRx).transmitters[0]->present.Set(false);
    session->OnTransmitterPresence(false, rx, 0);
    // The pairing state is still 2. Losing the session's record is enough to turn the version into
    // "Disconnected".
    EXPECT_LOOK(first, "Disconnected", true, false, "Unpair");

    // Unpair from the link: the state goes back to 0.
    ClickPairLabel(first);
    EXPECT_EQ(int(receiver.pairingState.Get()), 0);
    EXPECT_LOOK(first, "Unpaired", true, false, "Pair");

    // A device that has gone: the click changes nothing.
    Unplug(rx);
    // Set back to 0 by hand so that a click which still took effect would show as a change to 1.
    receiver.pairingState.Set(State(0));
    ClickPairLabel(first);
    EXPECT_EQ(int(receiver.pairingState.Get()), 0);
}

TEST_F(AvailableDeviceLists, ADeviceStillBeingAskedForItsUpdateNeedHoldsNoEntryAndItsAnswerShowsWhenItComes)
{
    // A receiver that answers the session's questions as it arrives, and then holds its answers back.
    auto rx = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(70, "RXQ", 0x0300));
    // The script must be in place before the device is plugged in, because the questions come on
    // arrival; that is why PlugReceiver is not used. The last byte of the reply to 54 says whether
    // the image must be replaced, and 0 means it need not.
    rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
    rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    rig.Plug(rx);
    plugged.push_back(rx);
    watcher->Flush(); // the firmware watcher's questions, asked off the message thread, are answered too
    const int target = rig.TargetOf(*rx);
    // From here on questions to the device stay unanswered until the test replies itself.
    rx->Script().Clear();
    // Forgets the 54 sent on arrival, which would otherwise satisfy the wait for a new question
    // below before one was asked.
    rx->ClearOutputReports();
    session->GetModelInfo({ target, T::MirvexRx }).pairingState.Set(State(0));

    auto page = Page();
    // The refresh must return without waiting for the device. Until the answer comes, an entry
    // looks like that of a device needing no update, with pairing offered.
    page->RefreshAvailableAudioDevices(); // builds its entries without the answer
    ASSERT_EQ(page->availableAudioDevices.size(), 2u);
    for (auto& e : page->availableAudioDevices)
    {
        EXPECT_FALSE(e->card->warningMarker.isVisible());
        EXPECT_LOOK(*e, "Unpaired", true, false, "Pair");
    }

    // Asked off this thread, it says its image must be replaced: each entry shows it as it comes.
    const auto asked = [&] {
        // Held in a local so that begin and end below belong to the same container.
        const auto payloads = rx->OutputPayloads();
        return std::any_of(payloads.begin(), payloads.end(),
                           [](const auto& payload) { return !payload.empty() && payload[0] == 54; });
    };
    // The reply is sent only after the question has been seen, so it answers this request and not
    // an earlier one.
    ASSERT_TRUE(RunMessageLoopUntil(asked));
    // The same reply as on arrival, but with 1 in the last byte: the image must be replaced.
    rx->Reply(1, { 54, 'A', 1 });
    ASSERT_TRUE(RunMessageLoopUntil(
        [&] {
            return std::all_of(page->availableAudioDevices.begin(), page->availableAudioDevices.end(),
                               [](const auto& e) { return e->card->warningMarker.isVisible(); });
        }));
    for (auto& e : page->availableAudioDevices)
    {
        EXPECT_TRUE(e->card->statusText.isEmpty()) << "no pairing offered to a device that needs new firmware";
        EXPECT_EQ(e->card->statusIcon, nullptr);
    }
    Shoot(*page->availableAudioDevices[0], "entry_late_update_answer");
}

TEST_F(AvailableDeviceLists, EntriesInRowsAndAFullSessionAreDisabled)
{
    const int rx = PlugReceiver(42, "RX2");
    const int micA = PlugDevice(35, "E1");
    const int micB = PlugDevice(35, "E2");
    const int waiting = PlugDevice(29, "U1"); // in update mode: listed with its marker

    auto page = Page();
    page->RefreshAvailableAudioDevices();
    // The receiver gives two channels, the two product 35 microphones two each and the waiting
    // device one: 2 + 2 + 2 + 1 = 7.
    ASSERT_EQ(page->availableAudioDevices.size(), 7u);
    for (auto& e : page->availableAudioDevices)
    {
        EXPECT_TRUE(e->isEnabled());
        EXPECT_FALSE(e->overlay.isVisible());
        EXPECT_FALSE(e->pairLabel.isVisible()) << "no pairing for this receiver";
        EXPECT_EQ(e->card->warningMarker.isVisible(), e->uid.Get().sessionUID.commsUID == waiting);
    }

    const ChannelUID assigned[] = { CUID(rx, T::Transmitter2, 2), CUID(micA, T::Embrelo, 1),
                                    CUID(micB, T::Embrelo, 2), CUID(micB, T::Embrelo, 1) };
    for (const auto& u : assigned)
        AddRow(*page, u);
    AddRow(*page, SessionEditChannelAssignment::kVirtualDevices[0]);
    page->RefreshAvailableAudioDevices();
    page->RefreshAvailableVirtualDevices();
    // Only four of the seven channels are in rows, yet every entry is disabled, because four
    // device rows fill the session.
    for (auto& e : page->availableAudioDevices)
    {
        EXPECT_FALSE(e->isEnabled());
        EXPECT_TRUE(e->overlay.isVisible());
        EXPECT_EQ(e->overlay.getBounds(), e->getLocalBounds());
    }
    Shoot(*page, "lists_four_assigned");

    // micA's first input leaves its row.
    page->rows.erase(std::find_if(page->rows.begin(), page->rows.end(),
                                  [&](const auto& row) { return row->uid.Get() == CUID(micA, T::Embrelo, 1); }));
    page->RefreshAvailableAudioDevices();
    for (auto& e : page->availableAudioDevices)
    {
        // The array still lists the erased channel, so it is excluded here. Three entries stay
        // disabled and four become available.
        const bool inRow = std::find(std::begin(assigned), std::end(assigned), e->uid.Get()) != std::end(assigned)
                           && e->uid.Get() != CUID(micA, T::Embrelo, 1);
        EXPECT_EQ(e->isEnabled(), !inRow);
        EXPECT_EQ(e->overlay.isVisible(), inRow);
    }
}

TEST_F(AvailableDeviceLists, VirtualDevicesAreHalfAlphaOnceInRows)
{
    auto page = Page();
    page->RefreshAvailableVirtualDevices();
    ASSERT_EQ(page->availableVirtualDevices.size(), 2u);
    const char* names[] = { "System", "Virtual" };
    for (int i = 0; i < 2; ++i)
    {
        auto& e = *page->availableVirtualDevices[size_t(i)];
        ASSERT_NE(e.virtualDevice, nullptr);
        EXPECT_EQ(e.virtualDevice->nameLabel.getText(), names[i]);
        EXPECT_EQ(e.virtualDevice->getComponentID(), "availableVirtualUID#");
        EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(14 + 108 * i, 430, 100, 100));
        EXPECT_EQ(e.getAlpha(), 1.0f);
    }

    AddRow(*page, SessionEditChannelAssignment::kVirtualDevices[0]);
    page->RefreshAvailableVirtualDevices();
    // juce::Component stores its alpha in eight bits, so 0.5 does not come back exactly and needs
    // a tolerance. Full alpha does come back exactly.
    EXPECT_NEAR(page->availableVirtualDevices[0]->getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ(page->availableVirtualDevices[1]->getAlpha(), 1.0f);
    AddRow(*page, SessionEditChannelAssignment::kVirtualDevices[1]);
    page->RefreshAvailableVirtualDevices();
    EXPECT_NEAR(page->availableVirtualDevices[1]->getAlpha(), 0.5f, 0.01f);
    Shoot(*page, "lists_virtual_assigned");
}

TEST_F(AvailableDeviceLists, RebuildInsideDeviceChangedKeepsTheOldEntriesUntilItReturns)
{
    const int rx = PlugReceiver(88, "PR");
    auto& receiver = session->GetModelInfo({ rx, T::ProvaRx });
    receiver.pairingState.Set(State(2));
    ConnectTransmitter(rx, T::ProvaRx, 0, { 2, 0, 0 }, 86);

    auto page = Page();
    int rebuilds = 0;
    // Connected before the entries' own slots, so those are still to be called when the page rebuilds.
    sigslot::scoped_connection rebuild = session->DeviceChanged.connect([&](BaseSessionInfo::UID) {
        ++rebuilds;
        page->RefreshAvailableAudioDevices();
    });
    // Builds the first entries after the slot above is connected, which puts their own slots
    // behind it. This direct call does not count towards rebuilds.
    page->RefreshAvailableAudioDevices();
    ASSERT_EQ(page->availableAudioDevices.size(), 2u);
    // Watches the first entry through its replacement; a plain pointer could not show whether it
    // had been deleted.
    juce::Component::SafePointer<Entry> old(page->availableAudioDevices[0].get());

    ReceiverObject(rx, T::ProvaRx).transmitters[0]->present.Set(false);
    // Telling the session that the transmitter left emits DeviceChanged. The slot above replaces
    // the entries while the old entries' slots are still waiting their turn in that emission.
    session->OnTransmitterPresence(false, rx, 0);
    // One presence change may emit the signal more than once, so the exact count is left open.
    EXPECT_GE(rebuilds, 1);
    ASSERT_NE(old.getComponent(), nullptr) << "destroyed inside the emission";
    // The old entry has left the page although it still exists, so it is neither drawn nor clicked
    // while it waits to be destroyed.
    EXPECT_EQ(old->getParentComponent(), nullptr);
    EXPECT_NE(page->availableAudioDevices[0].get(), old.getComponent());
    EXPECT_EQ(LookOf(*page->availableAudioDevices[0]).status, "Disconnected");

    // Destruction is left to the message loop, which runs once the emission is over.
    RunMessageLoopUntil([&] { return old.getComponent() == nullptr; });
    EXPECT_EQ(old.getComponent(), nullptr) << "the replaced entry was never destroyed";
}

} // namespace
} // namespace plexo::test
