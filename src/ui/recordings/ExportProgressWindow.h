#pragma once
// The borderless window that stands over the main window while an export runs: a caption, a progress bar
// that follows the exporter and a Cancel button.

#include "recording/AudioExporter.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/ScalableWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExportProgressComponent : public juce::Component, private juce::Button::Listener
{
public:
    explicit ExportProgressComponent(AudioExporter& exporter);

    void paint(juce::Graphics& g) override;
    void resized() override;

    void OnExportStarted(AudioExporter::State);
    void OnExportFinished(AudioExporter::State);
    void SetProgress(const double& value);

    AudioExporter& exporter;
    juce::Label caption;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    plexo::Keyless<juce::TextButton> cancelButton;

private:
    void buttonClicked(juce::Button* button) override;

    sigslot::scoped_connection startedConnection, finishedConnection, progressConnection;
};

class ExportProgressWindow : public ScalableWindow
{
public:
    explicit ExportProgressWindow(AudioExporter& exporter);
    ~ExportProgressWindow() override;

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;

    ExportProgressComponent content;
};
