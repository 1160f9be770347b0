#pragma once
// The top bar: record button, elapsed time, marker button, the stereo record meter, the view switch and the
// main menu. It starts and stops the recorder, adds markers to WAV recordings, and stops recording and
// disables the record button while the recordings folder's volume has 50 MiB or less free.
// Message thread only; its tick on the views' clock (ViewClock) refreshes the time and the meter, and the free
// space every 500 ms.

#include "app/TaloPlexoEngine.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/Property.h"
#include "recording/MultiTrackRecorder.h"
#include "ui/main/MainMenu.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/MainMenuOption.h"
#include "ui/toolkit/MeterComponent.h"
#include "ui/toolkit/ViewClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class Mixer;

class Top : public juce::Component, public juce::Button::Listener, public ViewClock::Client
{
public:
    using UIMode = TaloPlexoEngine::UIMode;

    /** A view button: on while the view mode is its mode; a click selects its mode. */
    class ModeButton : public CircledButton
    {
    public:
        ModeButton(Property<UIMode>& uiMode, UIMode mode);
        void clicked() override;
        void OnUIModeChanged(const UIMode& value);

        Property<UIMode>& uiMode;
        const UIMode mode;

    private:
        sigslot::scoped_connection modeConnection;
    };

    /** The switch between the recordings view (left) and the mixer view (right). */
    class ModeSelector : public juce::Component
    {
    public:
        ModeSelector(Property<UIMode>& uiMode, MultiTrackRecorder& recorder);
        void paint(juce::Graphics& g) override;
        void resized() override;

        ModeButton mixerButton;
        ModeButton recordingsButton;

    private:
        sigslot::scoped_connection stateConnection;
    };

    Top(Mixer& mixer, MultiTrackRecorder& recorder, HidDevices& hidDevices,
        GenericFirmwareUpdater& firmwareUpdater, TaloPlexoSession& session,
        TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& mainMenu, Property<UIMode>& uiMode,
        Property<bool>& sessionEditShown, Property<bool>& active);
    ~Top() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    /** meterTimer: the time and the meter; freeSpaceTimer: the free space. */
    void timerCallback(int timerId);
    /** The time and the meter, and the free space when 500 ms have passed since it was last looked at;
        returns whether the time or the meter moved. */
    bool ViewTick() override;

    void OnRecordStateChanged(const MultiTrackRecorder::RecordState& state);
    void OnUIModeChanged(const UIMode& mode);
    void CheckFreeSpace();

    /** The record button works only above this many free bytes. */
    static constexpr std::uint64_t minimumFreeBytes = 50ull * 1024 * 1024;
    static constexpr int meterTimer = 0;
    static constexpr int freeSpaceTimer = 1;
    static constexpr juce::uint32 freeSpaceIntervalMs = 500;

    Mixer& mixer;
    MultiTrackRecorder& recorder;
    sigslot::signal_st<MainMenuOption>& mainMenu;
    Property<UIMode>& uiMode;

    std::unique_ptr<ColouredDrawableButton> markerButton;
    std::unique_ptr<juce::Label> timeLabel;
    std::unique_ptr<MeterComponent> meter;
    std::unique_ptr<plexo::Keyless<juce::DrawableButton>> recordButton;
    std::unique_ptr<MainMenuButton> menuButton;
    std::unique_ptr<ModeSelector> modeSelector;

    /** What the user is told when a recording is stopped for want of space, and the record button's tooltip
        while it is off for that reason. */
    static juce::String LowDiskText(const juce::File& folder);

private:
    void ShowStartFailed();
    void RefreshRecordTooltip();
    /** The folder recordings go to; its volume's free space decides. */
    juce::File RecordingsFolder() const;

    /** The recordings folder's volume has too little free space to record. */
    bool lowDisk = false;

    sigslot::scoped_connection stateConnection;
    sigslot::scoped_connection modeConnection;
    sigslot::scoped_connection startFailedConnection;
    juce::uint32 freeSpaceCheckedAt = 0;
    bool meterMoved = false;
};
