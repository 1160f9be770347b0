#pragma once
// The firmware window: every connected maker device in a row with its picture, name, firmware version and
// the newest version offered for it, a tick when nothing is to be done and a button that updates it.
//
// FirmwareUpdateWindow is a plain DocumentWindow holding a FirmwareUpdateComponent; the main component
// builds both once and calls Show from its menu. The component rebuilds its rows from the HID transport
// while the window shows (ScanDirect) and, while a job runs, sets Busy, which disables every button and keeps
// the session's devices quiet.

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "devices/hid/FirmwareVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class FirmwareDataOTA;
class FirmwareUpdater;
class HidDeviceHandle;
class HidDevices;
class Session;
class Wexo2BackUp;
class Wexo2FactoryResetter;

class FirmwareUpdateComponent : public juce::Component, public juce::Button::Listener
{
public:
    using UID = BaseSessionInfo::UID;

    /** The look of the window: grey rounded buttons, a thin grey scroll bar, and the grey confirmation
        alerts (no icon, "No" grey and "Yes" red) that the component shows as their associated component. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                             const juce::String& button1, const juce::String& button2,
                                             const juce::String& button3, juce::MessageBoxIconType icon,
                                             int numberOfButtons, juce::Component* associatedComponent) override;
        void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                          juce::TextLayout& layout) override;
        juce::Array<int> getWidthsForTextButtons(juce::AlertWindow& alert,
                                                 const juce::Array<juce::TextButton*>& buttons) override;
        int getAlertWindowButtonHeight() override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

        void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                           bool vertical, int thumbStart, int thumbSize, bool over, bool down) override;
        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                  bool highlighted, bool down) override;
        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    };

    /** The green round tick of a device that needs nothing. */
    class Tick : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

    /** One device's row, 363 x 55. */
    class Item : public juce::Component
    {
    public:
        enum BatteryState { None = 0, Checking = 1, Checked = 2 };

        Item(UID uid, const juce::String& identity, std::unique_ptr<juce::Drawable> picture,
             Property<bool>& busy, BatteryState state, bool updatable, int indent);
        ~Item() override;

        Property<juce::String> Name;
        Property<FirmwareVersion> CurrentVersion;
        Property<FirmwareVersion> LatestVersion;
        Property<bool> BatteryLow { false };
        Property<bool> Failed { false };
        Property<bool> BackUpFailed { false };
        Property<bool> Critical { false };
        Property<bool> UpdateRequired { false };
        Property<bool> Updating { false };
        Property<bool> Connected { false };
        Property<bool> OffersBackUp { false };
        Property<float> Progress { 0.0f };
        sigslot::signal_st<UID> UpdateRequested;
        sigslot::signal_st<UID> EraseRequested;
        sigslot::signal_st<UID> BackUpRequested;

        UID uid;
        const juce::String identity;

        void UpdateVisibility();
        void UpdateVersionTexts();

        void paint(juce::Graphics& g) override;
        void resized() override;

        BatteryState GetBatteryState() const noexcept { return batteryState; }
        bool IsUpdatable() const noexcept { return updatable; }
        const juce::String& CurrentVersionText() const noexcept { return currentText; }
        const juce::String& LatestVersionText() const noexcept { return latestText; }
        /** The colour the current version is drawn in. */
        juce::Colour CurrentVersionColour() const;

        juce::TextButton updateButton, retryButton, eraseButton, backUpButton;
        Tick tick;
        juce::ProgressBar progressBar { progressValue };

    protected:
        /** Draws the connect-by-USB plug in its place at the row's right. */
        void DrawPlug(juce::Graphics& g) const;

        BatteryState batteryState;

    private:
        juce::String currentText, latestText;
        std::unique_ptr<juce::Drawable> plug;
        std::unique_ptr<juce::Drawable> picture;
        double progressValue = 0.0;
        bool updatable;
        int indent;
        std::vector<sigslot::scoped_connection> connections;
        sigslot::scoped_connection busyConnection;
    };

    /** The row of a wireless transmitter or receiver on USB: it checks the battery before it offers an
        update. The first answer after a connection decides; the state shows "Checking Battery" until then. */
    class ItemWithBattery : public Item, public juce::Timer
    {
    public:
        ItemWithBattery(HidDevices& hid, UID uid, const juce::String& identity,
                        std::unique_ptr<juce::Drawable> picture, Property<bool>& busy,
                        const plexo::Clock& clock = plexo::Clock::System());
        ~ItemWithBattery() override;

        void OnConnectedChanged(bool connected);
        void UpdateBatteryPolling();
        void timerCallback() override;
        void paint(juce::Graphics& g) override;

        static constexpr int kPollMs = 500;
        static constexpr double kCheckDelayMs = 1500.0;

    private:
        HidDevices& hid;
        Property<bool>& busy;
        const plexo::Clock& clock;
        std::unique_ptr<HidDeviceHandle> handle;
        double checkStart = 0.0;
        std::vector<sigslot::scoped_connection> batteryConnections;
    };

    /** The row of a transmitter that a connected receiver reaches over the air. It only shows the
        transmitter's state, with the plug when the transmitter must be connected by USB to be updated. */
    class ItemWireless : public Item
    {
    public:
        static constexpr int kIndent = 45;

        ItemWireless(UID uid, std::unique_ptr<juce::Drawable> picture, Property<bool>& busy);
        void paint(juce::Graphics& g) override;

    private:
        std::unique_ptr<juce::Drawable> link;
    };

    /** The page that covers the window before a wireless device is updated: it asks whether every wireless
        device is connected and, when not, warns of the consequences. */
    class WirelessWarning : public juce::Component, public juce::Button::Listener
    {
    public:
        enum ModeType { Ask = 0, Warn = 1 };

        WirelessWarning();
        ~WirelessWarning() override;

        /** The device the warning is for; {-1, 0} for all devices. */
        Property<UID> Target { UID { -1, 0 } };
        Property<ModeType> Mode { Ask };
        Property<bool> Shown { false };
        sigslot::signal_st<> Continue;

        void OnVisibleChanged(bool shown);
        void OnModeChanged(ModeType mode);
        void buttonClicked(juce::Button* button) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::TextButton readyButton, notReadyButton, goBackButton, continueButton;

    private:
        std::unique_ptr<juce::Drawable> banner, sign;
        std::vector<sigslot::scoped_connection> connections;
    };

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
    void StartNext();
    void UpdateAll();
    void OnWirelessWarningContinue();
    /** Whether the row's device is one "Update All" takes: older than offered (or required), updatable,
        connected, battery checked and not low, and not a critical update (those ask first on their row). */
    static bool WantsUpdate(const Item& row);
    /** Device types of the wireless systems, the transmitters seen through a receiver included. */
    static bool IsWirelessType(int type);
    void OnUpdaterStateChanged(int state);
    void OnUpdaterFinished(int state);
    void OnProgressChanged(double progress);
    void OnBackUpStarted();
    void OnBackUpFinished(int state);
    void OnResetStarted(int state);
    void OnResetFinished(int state);

    /** Asks "Are you sure?" with the message and hands on the answer (1 "Yes", 0 "No" or Escape). By default an
        asynchronous alert of the window's look-and-feel; tests put their own answerer here. */
    std::function<void(const juce::String& message, std::function<void(int)> answer)> AskConfirmation;

    /** The devices still to be updated, in the order they are taken. */
    std::list<UID> Queue;
    /** The HID target whose job runs; -1 when none. */
    int CurrentTarget = -1;
    /** Automatic retries of the current target. */
    std::uint64_t RetryCount = 0;
    static constexpr std::uint64_t kMaxRetries = 3;

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    const std::list<std::unique_ptr<Item>>& Rows() const noexcept { return rows; }

    juce::Label title, subtitle;
    juce::Viewport viewport;
    juce::Component content;
    juce::TextButton updateAllButton, closeButton;
    WirelessWarning warning;
    bool SkipWirelessWarning = false;
    /** True from a confirmed "Backup & Update" until that backup ends. */
    bool BackUpFirst = false;

    static constexpr int kWidth = 445;
    static constexpr int kHeight = 350;
    static constexpr int kRowWidth = 363;
    static constexpr int kRowHeight = 55;

    /** Whether the firmware updater has an engine for the product. */
    static bool IsUpdatableProduct(std::uint16_t productId);

private:
    Item* FindRow(UID uid) const;
    /** The first row of the HID target (a receiver's row before its transmitters' rows). */
    Item* FindRowOfTarget(int target) const;
    /** The newest firmware known for the product. */
    FirmwareVersion LatestVersionOf(std::uint16_t product) const;
    bool AnyJobRuns() const;
    /** Shows the confirmation for a critical update of uid; on "Yes" (and only while the window still shows,
        is idle and lists uid) queues it, after a backup when `backUp`. */
    void Confirm(UID uid, bool withBackUp);
    /** Ends the current device's jobs: no current target, a rescan, then the next queued device (or idle). */
    void EndRun();
    void StartBackUp(int target);
    void StartFactoryReset(int target);

    Session& session;
    HidDevices& hid;
    FirmwareUpdater& updater;
    Wexo2BackUp& backUp;
    Wexo2FactoryResetter& factoryResetter;
    Property<bool>& busy;
    FirmwareDataOTA& firmwareData;
    Property<bool>& shownState;
    const plexo::Clock& clock;
    std::list<std::unique_ptr<Item>> rows;
    std::unique_ptr<LookAndFeel> lookAndFeel;
    std::vector<sigslot::scoped_connection> shownConnections;
    sigslot::scoped_connection shownConnection, busyConnection, warningConnection;
};

class FirmwareUpdateWindow : public juce::DocumentWindow
{
public:
    FirmwareUpdateWindow(Session& session, HidDevices& hid, FirmwareUpdater& updater, Wexo2BackUp& backUp,
                         Wexo2FactoryResetter& factoryResetter, FirmwareDataOTA& firmwareData,
                         const plexo::Clock& clock = plexo::Clock::System());
    ~FirmwareUpdateWindow() override;

    Property<bool> Shown { false };
    Property<bool> Busy { false };

    /** Puts the window on the desktop centred over the component unless it shows, brings it to the front
        and sets Shown. */
    void Show(juce::Component& centreOver);

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override {}

    FirmwareUpdateComponent& Content() noexcept { return *component; }

private:
    std::unique_ptr<FirmwareUpdateComponent> component;
    sigslot::scoped_connection closeConnection;
};
