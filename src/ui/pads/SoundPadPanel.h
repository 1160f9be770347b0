#pragma once
// The pad editor's page for a Sound pad: choose, drop or export the pad's sound file, and set how it plays.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Works on the pad named by `padBeingEdited`, read afresh on every action, and changes it only through its
    properties and the sound importer. Shows the playback style, loop and replay of the edited pad and follows
    them, and its mode, while it is edited. Message thread.
*/
class SoundPadPanel : public juce::Component, public juce::FileDragAndDropTarget, public juce::Button::Listener
{
public:
    /** Asks the user for an existing folder; blocks; returns juce::File() when cancelled. */
    using FolderChooser = std::function<juce::File()>;

    SoundPadPanel(TaloPlexoKadraPads& pads, sigslot::signal<>& chooseFileRequested, sigslot::signal<>& closeRequested,
                  SoundPadAssigner& assigner, juce::AudioFormatManager& formatManager);
    ~SoundPadPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void buttonClicked(juce::Button* button) override;

    void OnPadBeingEditedChanging(const std::int32_t& index);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnPressModeChanged(const KadraPad::PressModeType& value);
    void OnLoopChanged(const bool& loop);
    void OnReplayChanged(const bool& replay);
    void OnSoundPathChanged(const juce::String& path);

    /** The export folder chooser; the default runs the program's own blocking folder dialog. */
    FolderChooser chooseExportFolder;

    TaloPlexoKadraPads& pads;
    sigslot::signal<>& chooseFileRequested;
    sigslot::signal<>& closeRequested;
    SoundPadAssigner& assigner;
    juce::AudioFormatManager& formatManager;
    plexo::Keyless<juce::DrawableButton> chooseFileButton { "chooseFileButton", juce::DrawableButton::ImageAboveTextLabel };
    plexo::Keyless<juce::DrawableButton> dropArea { "dropArea", juce::DrawableButton::ImageAboveTextLabel };
    plexo::Keyless<juce::DrawableButton> exportButton { "exportButton", juce::DrawableButton::ImageAboveTextLabel };
    std::unique_ptr<ColouredDrawableButton> playbackStyleButton;
    juce::Label playbackStyleLabel;
    std::unique_ptr<ColouredDrawableButton> loopButton;
    juce::Label loopLabel;
    std::unique_ptr<ColouredDrawableButton> replayButton;
    juce::Label replayLabel;

private:
    KadraPad& EditedPad();
    /** Texts, icons and enabled states of the three settings for the edited pad. */
    void ShowSettings();
    /** Closes the editor and imports path for pad index. */
    void Assign(const juce::String& path, int index);
    void EndDrag();

    sigslot::scoped_connection changingConnection, changedConnection;
    sigslot::scoped_connection pressModeConnection, loopConnection, replayConnection, soundPathConnection,
        modeConnection;
};
