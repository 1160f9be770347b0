#pragma once
// The session edit wizard: a welcome step with "Get Started" (first run) and the channel assignment step with
// "Finish". The wizard edits a snapshot of the live session; "Finish" rebuilds the snapshot's channel records
// from the rows, writes the session file and applies it. Closing discards the snapshot, or quits the
// application on the first run. While the firmware window is open, a dimming layer takes every click.

#include "core/Property.h"
#include "core/Signals.h"
#include "session/SessionData.h"
#include "ui/session_edit/SessionEditChannelAssignment.h"
#include "ui/session_edit/SessionEditWellcome.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/ScalableWindow.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class FirmwareUpdater;
class FirmwareWatcher;
class HidDevices;
class TaloPlexoKadraPads;
class TaloPlexoSession;

class SessionEdit : public juce::Component, public juce::Button::Listener
{
public:
    enum class Step : std::int32_t
    {
        Welcome = 0,
        ChannelAssignment = 1,
    };
    using StepProperty = Property<Step>;

    SessionEdit(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater, FirmwareWatcher& firmwareWatcher,
                TaloPlexoSession& session, TaloPlexoKadraPads& pads, Property<bool>& shown, StepProperty& currentStep,
                StepProperty& firstStep, StepProperty& lastStep, Property<bool>& firmwareShown);
    ~SessionEdit() override;

    void buttonClicked(juce::Button* button) override;
    void OnShownChanged(bool on);
    void OnStepChanged(Step);

    /** Adds the first three assignable device channels and the system virtual channel to the live session,
        loads the snapshot and moves to the next step. */
    void GetStarted();
    /** Rebuilds the snapshot's channel records from the rows, writes the session file, applies it and closes. */
    void Finish();

    void paint(juce::Graphics& g) override;
    void resized() override;

    TaloPlexoSession& session;
    Property<bool>& shown;
    StepProperty& currentStep;
    StepProperty& firstStep;
    StepProperty& lastStep;
    std::unique_ptr<SessionEditWellcome> welcome;
    std::unique_ptr<SessionEditChannelAssignment> channelAssignment;
    std::unique_ptr<plexo::Keyless<juce::TextButton>> getStartedButton;
    std::unique_ptr<plexo::Keyless<juce::TextButton>> finishButton;
    std::unique_ptr<FillComponent> firmwareOverlay;
    SessionData sessionData;

private:
    sigslot::scoped_connection shownConnection, stepConnection, firmwareConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionEdit)
};

class SessionEditWindow : public ScalableWindow
{
public:
    class LookAndFeel : public TaloLookAndFeel
    {
    public:
        LookAndFeel(Property<juce::String>& language, SessionEdit::StepProperty& currentStep);

        void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                        int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
        void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                           int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                           juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    private:
        SessionEdit::StepProperty& currentStep;
    };

    SessionEditWindow(HidDevices& hidDevices, FirmwareUpdater& firmwareUpdater, FirmwareWatcher& firmwareWatcher,
                      TaloPlexoSession& session, TaloPlexoKadraPads& pads, Property<juce::String>& language,
                      Property<bool>& firmwareShown);
    ~SessionEditWindow() override;

    void closeButtonPressed() override;

    Property<bool> shown { false };
    SessionEdit::StepProperty currentStep { SessionEdit::Step::Welcome };
    SessionEdit::StepProperty firstStep { SessionEdit::Step::Welcome };
    SessionEdit::StepProperty lastStep { SessionEdit::Step::ChannelAssignment };
    std::unique_ptr<SessionEdit> content;
    std::unique_ptr<LookAndFeel> lookAndFeel;

    /** What closing on the first run calls; the application's quit request unless set. */
    std::function<void()> quit;

private:
    sigslot::scoped_connection shownConnection, stepConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionEditWindow)
};
