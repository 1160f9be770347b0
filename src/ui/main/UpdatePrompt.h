#pragma once
// The application-update prompt: a half-transparent cover over the main window with a panel that offers to
// quit and download a newer release, shows the download, and then asks the application to quit. A download
// that failed is reported in the panel, which returns to the offer and does not quit.
// The window is a child of the main component, never on the desktop.

#include "core/Signals.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "updates/packages/PlexoAppUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class ZentaUpdatePromptComponent : public juce::Component
{
public:
    class UpdaterButton : public plexo::Keyless<juce::Button>
    {
    public:
        explicit UpdaterButton(const juce::String& text);
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        juce::Label label;
    };

    ZentaUpdatePromptComponent(sigslot::signal_st<bool>& showPrompt, TaloAppUpdater& updater);
    ~ZentaUpdatePromptComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Asks the application to quit; the running application's systemRequestedQuit unless replaced. */
    std::function<void()> quit;

    sigslot::signal_st<bool>& showPrompt;
    UpdaterButton quitAndDownloadButton { TRANS("QUIT_AND_DOWNLOAD") };
    UpdaterButton laterButton { TRANS("LATER") };
    UpdaterButton cancelButton { TRANS("CANCEL") };
    juce::Label message;
    double progressShown = 0.0; // what the bar reads; follows progress on the message thread
    juce::ProgressBar progressBar { progressShown };
    std::atomic<double> progress { 0.0 };
    /** Whether the bar follows progress now (only while a download runs). */
    bool IsFollowingProgress() const { return follower.isTimerRunning(); }
    bool downloading = false;
    bool failed = false;

private:
    void OnShow(bool show);
    void OnProgress(const double& value);
    void OnStarted();
    void OnDone();
    void UpdateMessage();

    TaloAppUpdater& appUpdater;

    /** Hands a progress stored off the message thread to the bar, every 50 ms while a download runs. */
    class Follower : public juce::Timer
    {
    public:
        explicit Follower(ZentaUpdatePromptComponent& o) : owner(o) {}
        void timerCallback() override { owner.progressShown = owner.progress.load(); }
        ZentaUpdatePromptComponent& owner;
    } follower { *this };

    sigslot::scoped_connection progressConnection, startedConnection, doneConnection, showConnection;
};

class ZentaUpdatePromptWindow : public juce::DialogWindow
{
public:
    explicit ZentaUpdatePromptWindow(TaloAppUpdater& updater);
    ~ZentaUpdatePromptWindow() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void closeButtonPressed() override;
    /** A click on what takes no keys leaves the focus with the window (plexo::AimedFocusTraverser). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return plexo::AimedKeyboardFocus();
    }

    static constexpr int promptWidth = 492;
    static constexpr int promptHeight = 169;

    sigslot::signal_st<bool> showPrompt;
    std::unique_ptr<ZentaUpdatePromptComponent> prompt;

private:
    sigslot::scoped_connection showConnection;
};
