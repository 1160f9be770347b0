/*
 * Runs the update prompt's two states, an offer with two buttons and a running download with a bar
 * and a cancel button. The flag downloading picks the layout, and the updater's signals move it:
 * Started sets it, Done clears it, Progress feeds the bar. The window owns the showPrompt signal
 * that shows and hides the prompt; the panel both emits it and listens to it. A click posts its
 * request to the updater, and the view changes when the updater's signal comes back. Done then
 * leads either back to the offer with an error text or to hiding and quitting.
 */
#include "ui/main/UpdatePrompt.h"

#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr juce::uint32 kTextColour = 0xffd9d9d9u;

} // namespace

// UpdaterButton

ZentaUpdatePromptComponent::UpdaterButton::UpdaterButton(const juce::String& text) : plexo::Keyless<juce::Button>(juce::String())
{
    label.setText(text, juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, juce::Colour(kTextColour));
    label.setJustificationType(juce::Justification::centred);
    label.setEditable(false);
    label.setOpaque(false);
    // The label covers the whole button, so it lets clicks fall through to it.
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
}

void ZentaUpdatePromptComponent::UpdaterButton::resized()
{
    label.setBounds(getLocalBounds());
}

void ZentaUpdatePromptComponent::UpdaterButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const int w = getWidth(), h = getHeight();
    g.setColour(juce::Colour(0xffc4c4c4u));
    // The outline is inset by 3 pixels so that its 2 pixel stroke stays inside the bounds; the
    // clamp keeps a button under 6 pixels from getting a negative size.
    g.drawRoundedRectangle(juce::Rectangle<int>(3, 3, std::max(w - 6, 0), std::max(h - 6, 0)).toFloat(), 4.0f, 2.0f);
    if (down)
    {
        g.setColour(juce::Colour(0x33c4c4c4u));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    }
}

// ZentaUpdatePromptComponent

ZentaUpdatePromptComponent::ZentaUpdatePromptComponent(sigslot::signal_st<bool>& show, TaloAppUpdater& updater)
    : quit([] {
          // Without a running JUCE application there is nothing to ask, and the call does nothing.
          if (auto* app = juce::JUCEApplicationBase::getInstance())
              app->systemRequestedQuit();
      }),
      showPrompt(show),
      appUpdater(updater)
{
    setOpaque(false);
    // The buttons start hidden; OnShow and OnStarted choose which of them appear.
    for (auto* button : { &quitAndDownloadButton, &laterButton, &cancelButton })
        addChildComponent(*button);
    message.setFont(GetFont(0, 14.0f));
    message.setColour(juce::Label::textColourId, juce::Colour(kTextColour));
    message.setJustificationType(juce::Justification::centred);
    message.setOpaque(false);
    message.setWantsKeyboardFocus(false);
    addAndMakeVisible(message);
    progressBar.setColour(juce::ProgressBar::backgroundColourId, juce::Colours::black);
    progressBar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff0066ffu));
    addChildComponent(progressBar);

    // The update starts from a posted message, after the click has been handled. The lambdas hold
    // the updater and not this prompt, so they touch nothing here when they run late.
    quitAndDownloadButton.onClick = [&updater] { juce::MessageManager::callAsync([&updater] { updater.StartUpdate(); }); };
    laterButton.onClick = [this] { showPrompt(false); };
    // The updater outlives the prompt; the posted call only emits its signal.
    cancelButton.onClick = [&updater] { juce::MessageManager::callAsync([&updater] { updater.CancelRequested(); }); };

    progressConnection = updater.Progress.Changed.connect(&ZentaUpdatePromptComponent::OnProgress, this);
    startedConnection = updater.Started.connect(&ZentaUpdatePromptComponent::OnStarted, this);
    doneConnection = updater.Done.connect(&ZentaUpdatePromptComponent::OnDone, this);
    showConnection = showPrompt.connect(&ZentaUpdatePromptComponent::OnShow, this);
    UpdateMessage();
}

ZentaUpdatePromptComponent::~ZentaUpdatePromptComponent()
{
    // The timer and the slots all reach into this object, so they end before its members go.
    follower.stopTimer();
    progressConnection.disconnect();
    startedConnection.disconnect();
    doneConnection.disconnect();
    showConnection.disconnect();
}

void ZentaUpdatePromptComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff282828u));
}

void ZentaUpdatePromptComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (!downloading)
    {
        // At 492 by 169 the text takes the upper 84 pixels, and the buttons sit at y = 84 + (169 -
        // 84 - 49) / 2 = 102, centred in the two halves at x = 28 and x = 274.
        const int labelHeight = std::min(h, h / 2);
        message.setBounds(0, 0, w, labelHeight);
        const int e = std::min(w / 2, w);
        const int y = labelHeight + (h - labelHeight - 49) / 2;
        quitAndDownloadButton.setBounds((e - 190) / 2, y, 190, 49);
        laterButton.setBounds(e + (w - e - 190) / 2, y, 190, 49);
    }
    else
    {
        // Three rows of h / 3: at 492 by 169 a row is 56 pixels, which puts the bar at (44, 72)
        // and the cancel button at (106, 115).
        const int t = h / 3;
        message.setBounds(0, 0, w, std::min(h, t));
        progressBar.setBounds((w - 403) / 2, t + (std::min(h - t, t) - 24) / 2, 403, 24);
        cancelButton.setBounds((w - 280) / 2, 2 * t + (std::min(h - 2 * t, t) - 49) / 2, 280, 49);
    }
}

// A running download takes precedence over an earlier failure.
void ZentaUpdatePromptComponent::UpdateMessage()
{
    if (downloading)
        message.setText(TRANS("Downloading..."), juce::dontSendNotification);
    else if (failed)
        message.setText(TRANS("The update could not be downloaded."), juce::dontSendNotification);
    else
        message.setText("A new version is available to download", juce::dontSendNotification);
}

void ZentaUpdatePromptComponent::OnShow(bool show)
{
    // A fresh offer forgets the last failure; hiding leaves the flag as it is.
    if (show)
        failed = false;
    quitAndDownloadButton.setVisible(show);
    laterButton.setVisible(show);
    progressBar.setVisible(false);
    cancelButton.setVisible(false);
    UpdateMessage();
    resized();
}

void ZentaUpdatePromptComponent::OnProgress(const double& value)
{
    // The atomic takes the value from whichever thread reports it. The bar reads the plain double
    // progressShown, so that one is written on the message thread alone; for other threads the
    // follower copies it over.
    progress = value;
    if (juce::MessageManager::existsAndIsCurrentThread())
        progressShown = value;
}

void ZentaUpdatePromptComponent::OnStarted()
{
    // Set before resized(), which picks the layout by this flag.
    downloading = true;
    failed = false;
    follower.startTimer(50); // only a download moves the bar
    quitAndDownloadButton.setVisible(false);
    laterButton.setVisible(false);
    progressBar.setVisible(true);
    cancelButton.setVisible(true);
    UpdateMessage();
    resized();
}

void ZentaUpdatePromptComponent::OnDone()
{
    downloading = false;
    follower.stopTimer();
    // One last copy by hand, so that a value stored since the last tick still reaches the bar.
    follower.timerCallback();
    // The updater says how its update ended; a cancel that cleaned up ends as done.
    if (appUpdater.GetLastOutcome() == TaloAppUpdater::Failed)
    {
        // Nothing was downloaded: say so and offer the download again instead of quitting.
        failed = true;
        quitAndDownloadButton.setVisible(true);
        laterButton.setVisible(true);
        progressBar.setVisible(false);
        cancelButton.setVisible(false);
        UpdateMessage();
        resized();
        return;
    }
    // The prompt is hidden before the application is asked to quit, so it is gone even if the
    // request is not followed.
    showPrompt(false);
    if (quit)
        quit();
}

// ZentaUpdatePromptWindow

ZentaUpdatePromptWindow::ZentaUpdatePromptWindow(TaloAppUpdater& updater)
    : juce::DialogWindow("Update App Window", juce::Colours::transparentBlack, false, false, 1.0f),
      prompt(std::make_unique<ZentaUpdatePromptComponent>(showPrompt, updater))
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    setOpaque(false);
    setResizable(false, false);
    setDraggable(false);
    // The window only refers to the panel; the unique_ptr keeps ownership, which is why the
    // destructor clears the content first.
    setContentNonOwned(prompt.get(), false);
    // Showing and hiding both start from zero progress and the offer layout. The panel is laid out
    // again here because downloading has just changed.
    showConnection = showPrompt.connect([this](bool show) {
        prompt->downloading = false;
        prompt->progress = 0.0;
        prompt->progressShown = 0.0;
        prompt->resized();
        setVisible(show);
    });
}

ZentaUpdatePromptWindow::~ZentaUpdatePromptWindow()
{
    showConnection.disconnect();
    clearContentComponent();
}

void ZentaUpdatePromptWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x80000000u));
}

void ZentaUpdatePromptWindow::resized()
{
    // Centres the fixed-size panel: in a 1000 by 700 window it lands at (254, 265).
    if (prompt != nullptr)
        prompt->setBounds((getWidth() - promptWidth) / 2, (getHeight() - promptHeight) / 2, promptWidth, promptHeight);
}

// Closing is ignored; the prompt goes away through showPrompt.
void ZentaUpdatePromptWindow::closeButtonPressed() {}
