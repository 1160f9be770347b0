/*
 * Shows a running export and lets the user cancel it. The exporter's started, progress and
 * finished signals write one number, which the progress bar holds by reference and repaints from
 * on its own timer. Cancel only raises a flag in the exporter, so the bar goes on until the
 * exporter reports its end. The window holds the content as a member and lends it to its base
 * class for as long as it lives.
 */
#include "ui/recordings/ExportProgressWindow.h"

#include "ui/toolkit/BrandFonts.h"

ExportProgressComponent::ExportProgressComponent(AudioExporter& e) : exporter(e)
{
    caption.setText(TRANS("EXPORT_IN_PROGRESS"), juce::dontSendNotification);
    caption.setFont(GetFont(0, 17.0f));
    caption.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(caption);

    progressBar.setPercentageDisplay(false);
    progressBar.setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xFFFFFFFFu));
    progressBar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xFF65C979u));
    // Added hidden; OnExportStarted shows it.
    addChildComponent(progressBar);

    cancelButton.setButtonText(TRANS("CANCEL"));
    cancelButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFC82A1Du));
    cancelButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFFC82A1Du));
    cancelButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFFFFFFFu));
    cancelButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFFFFFFFFu));
    cancelButton.addListener(this);
    addAndMakeVisible(cancelButton);

    progress = 0.0;
    startedConnection = exporter.started.connect(&ExportProgressComponent::OnExportStarted, this);
    finishedConnection = exporter.finished.connect(&ExportProgressComponent::OnExportFinished, this);
    progressConnection = exporter.progress.Changed.connect(&ExportProgressComponent::SetProgress, this);
    setSize(400, 126);
}

void ExportProgressComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF282828u));
}

void ExportProgressComponent::resized()
{
    auto r = getLocalBounds();
    r.removeFromTop(16);
    caption.setBounds(r.removeFromTop(25));
    r.removeFromTop(7);
    r.removeFromLeft(16);
    r.removeFromRight(16);
    progressBar.setBounds(r.removeFromTop(28));
    // Centred in what is left under the bar: at 400 by 126 the rest is 368 by 50 from (16, 76), so
    // the button stands at (130, 88).
    cancelButton.setBounds(r.getX() + (r.getWidth() - 139) / 2, r.getY() + (r.getHeight() - 26) / 2,
                           std::min(139, r.getWidth()), std::min(26, r.getHeight()));
}

void ExportProgressComponent::OnExportStarted(AudioExporter::State)
{
    progress = 0.0;
    progressBar.setVisible(true);
}

void ExportProgressComponent::OnExportFinished(AudioExporter::State)
{
    // The bar stays, full, until the window that shows it is taken off: it is hidden then.
    progress = 1.0;
}

void ExportProgressComponent::SetProgress(const double& value)
{
    progress = value;
}

void ExportProgressComponent::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton)
        exporter.cancel.store(true);
}

ExportProgressWindow::ExportProgressWindow(AudioExporter& exporter)
    : ScalableWindow({}, juce::Colour(0x00000000u), 0), content(exporter)
{
    setUsingNativeTitleBar(false);
    setTitleBarHeight(21);
    SetScaledContent(&content);
}

ExportProgressWindow::~ExportProgressWindow()
{
    // The content member is destroyed before the base class, so the base must let go of it first.
    SetScaledContent(nullptr);
}

int ExportProgressWindow::getDesktopWindowStyleFlags() const
{
    return 257;
}

void ExportProgressWindow::closeButtonPressed()
{
    // Closing only takes the window off the desktop; it neither deletes the window nor cancels the
    // export.
    removeFromDesktop();
}
