#pragma once
// One pad of the bank on show: its face, its hover overlay, mouse play and sound-file drops.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "pads/KadraPad.h"
#include "pads/SoundPadAssigner.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Holds no pad state of its own: it draws the pad and the shared properties the bank hands in, and changes only
    the pad's properties and the importer's. The click fires on the press, so the bank's buttonClicked runs before
    the press plays the pad. Buffered to an image; icons are built only when what they show changes. Message
    thread.
*/
class KadraPadButton : public plexo::Keyless<juce::Button>, public juce::FileDragAndDropTarget
{
public:
    /** The hover overlay: how an empty or Sound pad will play. Lets every mouse event through. */
    class State : public juce::Component
    {
    public:
        explicit State(KadraPad& pad);
        void lookAndFeelChanged() override;
        void paint(juce::Graphics& g) override;
        void UpdateIcons();

        KadraPad& pad;
        std::unique_ptr<juce::Drawable> pressModeIcon, loopIcon, replayIcon, plusIcon;
        bool empty = true;

    private:
        sigslot::scoped_connection pressModeConnection, loopConnection, replayConnection, soundPathConnection,
            modeConnection, colourConnection;
    };

    KadraPadButton(KadraPad& pad, SoundPadAssigner& assigner, Property<bool>& editMode,
                   juce::AudioFormatManager& formatManager, Property<bool>& dimmed, Property<juce::Colour>& background,
                   Property<BaseSessionInfo::UID>& deviceUID, Property<bool>& locked, int padIndex);
    ~KadraPadButton() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /** True when the file the pad plays exists (or it plays none); otherwise shows the file error box and
        returns false. The pad keeps its path (the file may be on a drive that is not mounted): the button shows
        the missing file until the file is back at the next press or the path is cleared or replaced. */
    bool CheckPath();

    /** Marks the pad's file as not playable and shows the file error box for path: "Can't find sound file" when
        it is missing, "Can't read sound file" when it is there but cannot be read. */
    void ShowFileError(const juce::String& path);

    /** True while the pad's file was missing at its last press and its path has not changed since. */
    bool ShowsMissingFile() const;

    /** The UID the pads have while no device hosts them, {-1, 0}: only then does the mouse play them. */
    static bool IsNoDevice(const BaseSessionInfo::UID& uid) { return uid.commsUID == -1 && uid.type == 0; }

    Property<bool> selected { false };
    Property<bool> editing { false };

    KadraPad& pad;
    SoundPadAssigner& assigner;
    Property<bool>& editMode;
    juce::AudioFormatManager& formatManager;
    Property<bool>& dimmed;
    Property<juce::Colour>& background;
    Property<BaseSessionInfo::UID>& deviceUID;
    Property<bool>& locked;
    std::unique_ptr<State> overlay;
    std::unique_ptr<juce::Drawable> icon;
    bool empty = true;
    juce::String dragName;
    int padIndex;
    /** The path that was missing at the last press ("" when none). */
    juce::String missingPath;

private:
    /** Shows the overlay by the hover rule (also the look-and-feel refresh). */
    void RefreshOverlay();
    void UpdateIcon();
    void OnSupportedChanged(const bool& supported);
    void OnLockedChanged(const bool& isLocked);
    void ApplyAlpha();
    /** The overlay shows over an empty or Sound pad that is not playing, unless the pads are locked. */
    bool OverlayAllowed() const;
    void EndDragLook();

    sigslot::scoped_connection selectedConnection, activeConnection, nameConnection, soundPathConnection,
        modeConnection, colourConnection, pressedConnection, progressConnection, editModeConnection,
        startedConnection, finishedConnection, importProgressConnection, dimmedConnection, backgroundConnection,
        supportedConnection, lockedConnection, censorPathConnection, censorCustomConnection, fileErrorConnection;
};
