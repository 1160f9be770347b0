#pragma once
// The export panel of the recordings view: the selected recording's name (editable), date, kind, length and
// colour, DELETE, and the export options with EXPORT.

#include "app/HeldKey.h"
#include "audio/streams/FilePlayer.h"
#include "core/Property.h"
#include "recording/AudioExporter.h"
#include "recording/PodcastsContent.h"
#include "ui/toolkit/ColourPicker.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One platform preset: a name and the export settings it stands for. */
struct ExportPlatformPreset
{
    juce::String name;
    juce::String extension;
    double sampleRate;
    int32_t kbps;
    int32_t bitDepth;
    int32_t lufs;
};

/** The presets, PLATFORM ids 2 onwards in order. */
extern const std::vector<ExportPlatformPreset> ExportPlatformPresets;

class ExportPanel : public juce::Component,
                    private juce::Button::Listener,
                    private juce::ComboBox::Listener,
                    private juce::Label::Listener
{
public:
    enum Row { platformRow, formatRow, frequencyRow, qualityRow, loudnessRow, numRows };

    ExportPanel(AudioExporter& exporter, PodcastsContent& library, FilePlayer& player,
                sigslot::signal_st<>& deleteRequested);
    ~ExportPanel() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;

    void OnActiveChanged(bool b);
    void OnSelectionChanged(int i);
    void OnItemChanged(int i);
    void OnColourIndexChanged(int k);

    /** The settings the option rows stand for. */
    AudioExporter::ExportSettings GetSettings() const;

    /** The export items of a recording into the chosen folder (creating a multi-track recording's new track
        folder). Every destination lies directly in the folder or in that new folder; nothing existing is
        named. */
    static std::vector<AudioExporter::ExportItem> BuildExportItems(const PodcastsContent::Item& item,
                                                                   const juce::File& folder,
                                                                   const juce::String& nameText,
                                                                   juce::File* madeFolder = nullptr);

    /** Runs when the folder chooser answers: a folder, or none after a cancel. */
    void OnFolderChosen(const juce::File& folder);

    Property<bool> active { false };
    Property<std::vector<juce::Colour>> palette;
    Property<int> colourIndex { 0 };

    /** Asks for the export folder and calls back with it (none when cancelled); tests replace it. */
    std::function<void(std::function<void(const juce::File&)>)> chooseFolder;

    /** The clock the date text compares with (ms since 1970); tests replace it. */
    std::function<int64_t()> now = [] { return juce::Time::currentTimeMillis(); };

    juce::Label rowLabels[numRows];
    plexo::Keyless<juce::ComboBox> combos[numRows];
    juce::Label nameLabel;
    plexo::Keyless<juce::DrawableButton> editButton { "edit", juce::DrawableButton::ImageFitted };
    juce::Label dateLabel, kindLabel, durationLabel;
    std::unique_ptr<ColourPicker> colourPicker;
    plexo::Keyless<juce::TextButton> exportButton, deleteButton;

private:
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;
    void StartExport();

    AudioExporter& exporter;
    PodcastsContent& library;
    FilePlayer& player;
    sigslot::signal_st<>& deleteRequested;
    plexo::HeldKey heldDelete { juce::KeyPress::deleteKey, juce::KeyPress::isKeyCurrentlyDown }; // Delete asks once per press
    sigslot::scoped_connection selectionConnection, itemsConnection, activeConnection, colourConnection;
};
