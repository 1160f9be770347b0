#pragma once
// The firmware window's content: every connected maker device in a row with its picture, name, firmware
// version and the newest version offered for it, a tick when nothing is to be done and a button that updates
// it; "Update All" and "Close" below the list.
//
// The component rebuilds its rows from the HID transport while the window shows (ScanDirect). The update
// queue (FirmwareUpdateQueue) runs the jobs the rows and "Update All" ask for; while a job runs it sets
// Busy, which disables every button, and the component shows which job runs.

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "devices/hid/FirmwareVersion.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "updates/engines/FirmwareUpdateQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class FirmwareDataOTA;
class FirmwareUpdater;
namespace plexo {
class UpdateNeedAnswers;
}
class HidDevices;
class Session;
class Wexo2BackUp;
class Wexo2FactoryResetter;

class FirmwareUpdateComponent : public juce::Component, public juce::Button::Listener
{
public:
    using UID = BaseSessionInfo::UID;

    /** The window's look (FirmwareLookAndFeel.h). */
    class LookAndFeel;
    /** The green round tick of a device that needs nothing (FirmwareItem.h). */
    class Tick;
    /** One device's row (FirmwareItem.h). */
    class Item;
    /** The row of a wireless transmitter or receiver on USB (FirmwareItemWithBattery.h). */
    class ItemWithBattery;
    /** The row of a transmitter reached through a receiver (FirmwareItemWireless.h). */
    class ItemWireless;
    /** The page asking about wireless devices before their update (FirmwareWirelessWarning.h). */
    class WirelessWarning;

    FirmwareUpdateComponent(Session& session, HidDevices& hid, FirmwareUpdater& updater, Wexo2BackUp& backUp,
                            Wexo2FactoryResetter& factoryResetter, Property<bool>& busy,
                            FirmwareDataOTA& firmwareData, Property<bool>& shown,
                            const plexo::Clock& clock = plexo::Clock::System());
    ~FirmwareUpdateComponent() override;

    sigslot::signal_st<> CloseRequested;

    void OnShownChanged(bool shown);
    void OnUpdatingChanged(bool busy);
    void ScanDirect();
    /** While the rows are rebuilt: moves the old row of the transmitter behind a receiver (type 13 or 14)
        into `rebuilt`, refreshed, or builds its row there; nothing when the receiver reaches no transmitter. */
    void AddTransmitterRow(UID uid, std::list<std::unique_ptr<Item>>& old, std::list<std::unique_ptr<Item>>& rebuilt);
    void UpdateFooterButtons();
    void OnRequestUpdate(UID uid);
    /** A critical update asked for on the row's red "Update": confirmed first, then updated (recordings lost). */
    void OnRequestErase(UID uid);
    /** "Backup & Update": confirmed first, then the recordings are copied to the desktop before the update. */
    void OnRequestBackUp(UID uid);
    /** Queues every row that WantsUpdate, in row order (the queue takes the charge cases last). */
    void UpdateAll();
    void OnWirelessWarningContinue();
    /** Whether the row's device is one "Update All" takes: older than offered (or required), updatable,
        connected, battery checked and not low, and not a critical update (those ask first on their row). */
    static bool WantsUpdate(const Item& row);
    /** Device types of the wireless systems, the transmitters seen through a receiver included. */
    static bool IsWirelessType(int type);

    /** Asks "Are you sure?" with the message and hands on the answer (1 "Yes", 0 "No" or Escape). By default an
        asynchronous alert of the window's look-and-feel; tests put their own answerer here. */
    std::function<void(const juce::String& message, std::function<void(int)> answer)> AskConfirmation;

    /** The update queue the rows and "Update All" feed. */
    FirmwareUpdateQueue& Jobs() noexcept { return jobs; }

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    const std::list<std::unique_ptr<Item>>& Rows() const noexcept { return rows; }

    juce::Label title, subtitle;
    juce::Viewport viewport;
    juce::Component content;
    plexo::Keyless<juce::TextButton> updateAllButton, closeButton;

private:
    std::unique_ptr<WirelessWarning> ownWarning;

public:
    /** The wireless warning, a child covering the component. */
    WirelessWarning& warning;
    bool SkipWirelessWarning = false;

    static constexpr int kWidth = 445;
    static constexpr int kHeight = 350;
    static constexpr int kRowWidth = 363;
    static constexpr int kRowHeight = 55;

    /** Whether the firmware updater has an engine for the product. */
    static bool IsUpdatableProduct(std::uint16_t productId);

private:
    Item* FindRow(UID uid) const;
    /** The newest firmware known for the product. */
    FirmwareVersion LatestVersionOf(std::uint16_t product) const;
    /** Shows the confirmation for a critical update of uid; on "Yes" (and only while the window still shows,
        is idle and lists uid) queues it, after a backup when `backUp`. */
    void Confirm(UID uid, bool withBackUp);

    Session& session;
    HidDevices& hid;
    Property<bool>& busy;
    FirmwareDataOTA& firmwareData;
    Property<bool>& shownState;
    const plexo::Clock& clock;
    std::list<std::unique_ptr<Item>> rows;
    FirmwareUpdateQueue jobs;
    std::unique_ptr<LookAndFeel> lookAndFeel;
    std::unique_ptr<plexo::UpdateNeedAnswers> updateNeeds; // the rows' update need, asked off the window's thread
    std::vector<sigslot::scoped_connection> shownConnections;
    sigslot::scoped_connection shownConnection, busyConnection, warningConnection;
};
