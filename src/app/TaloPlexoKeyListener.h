#pragma once
// Keyboard shortcuts of the main window: in the mixer view Control+1..8 hold the pads of the shown bank
// while the key is down; in the recordings view Delete asks to delete the selected recording and the
// space bar starts or stops playback. Every keyboard-held pad is released whenever the keys stop meaning
// the same pads (bank, keyboard block or sounds channel changed, focus lost). A held key is one press: its
// repeats neither press a pad again nor ask again.

#include "app/HeldKey.h"
#include "app/KeyListenerModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TaloPlexoKeyListener : public juce::KeyListener
{
public:
    /** Answers whether a key code is down now and which modifiers are held now; injectable for tests. */
    struct KeyState
    {
        std::function<bool(int keyCode)> isKeyDown;
        std::function<juce::ModifierKeys()> modifiers;
        static KeyState Real();
    };

    TaloPlexoKeyListener(plexo::KeyListenerModel& model, sigslot::signal_st<>& deleteKeyPressed,
                         KeyState keyState = KeyState::Real());
    ~TaloPlexoKeyListener() override;

    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* originatingComponent) override;

    /** Releases every pad a key holds. */
    void ReleaseHeldPads();
    /** Releases the held pads and sizes the held keys to the new pads per bank. */
    void OnRangeInfoChanged(int padsPerBank);

    /** The pad each pad key holds, −1 for none. */
    const std::vector<int>& GetHeldKeys() const noexcept { return heldKeys; }

    /** Control+1 … Control+8. */
    static const juce::KeyPress& GetPadKey(int index);
    static constexpr int numPadKeys = 8;

private:
    plexo::KeyListenerModel& model;
    sigslot::signal_st<>& deleteKeyPressed;
    KeyState keyState;
    std::vector<int> heldKeys;
    plexo::HeldKey heldDelete, heldSpace; // a press of these while held repeats, and acts no more
    sigslot::scoped_connection rangeConnection, invalidatedConnection;
};
