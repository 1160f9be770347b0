/*
 * Turns the keyboard into model calls along two paths. keyPressed handles Delete and space in the
 * recordings view and merely claims the pad shortcuts. The pads themselves are pressed and
 * released in keyStateChanged, which compares the real key state with heldKeys and reports just
 * the differences. ReleaseHeldPads, run from the model's signals, empties heldKeys whenever its
 * pad numbers may stop being valid.
 */
#include "app/TaloPlexoKeyListener.h"

namespace {

constexpr int modifierMask = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                             | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;

bool HasNoModifier(const juce::KeyPress& key)
{
    // Raw flags also carry the mouse buttons; the mask drops them, so a held mouse button does not
    // count as a modifier.
    return (key.getModifiers().getRawFlags() & modifierMask) == 0;
}

} // namespace

TaloPlexoKeyListener::KeyState TaloPlexoKeyListener::KeyState::Real()
{
    return {[](int keyCode) { return juce::KeyPress::isKeyCurrentlyDown(keyCode); },
            [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); }};
}

const juce::KeyPress& TaloPlexoKeyListener::GetPadKey(int index)
{
    static const juce::KeyPress keys[numPadKeys] = {
        {'1', juce::ModifierKeys::ctrlModifier, 0}, {'2', juce::ModifierKeys::ctrlModifier, 0},
        {'3', juce::ModifierKeys::ctrlModifier, 0}, {'4', juce::ModifierKeys::ctrlModifier, 0},
        {'5', juce::ModifierKeys::ctrlModifier, 0}, {'6', juce::ModifierKeys::ctrlModifier, 0},
        {'7', juce::ModifierKeys::ctrlModifier, 0}, {'8', juce::ModifierKeys::ctrlModifier, 0},
    };
    // Out-of-range indexes are clamped: -1 gives Control+1 and 9 gives Control+8.
    return keys[juce::jlimit(0, numPadKeys - 1, index)];
}

// heldDelete and heldSpace take their probe from keyState, so keyState must stay declared before
// them.
TaloPlexoKeyListener::TaloPlexoKeyListener(plexo::KeyListenerModel& m, sigslot::signal_st<>& deleteRequest,
                                           KeyState state)
    : model(m), deleteKeyPressed(deleteRequest), keyState(std::move(state)),
      heldDelete(juce::KeyPress::deleteKey, keyState.isKeyDown), heldSpace(juce::KeyPress::spaceKey, keyState.isKeyDown)
{
    rangeConnection = model.RangeChanged.connect(&TaloPlexoKeyListener::OnRangeInfoChanged, this);
    invalidatedConnection = model.KeysInvalidated.connect([this] { ReleaseHeldPads(); });
    // heldKeys starts empty and keyStateChanged stops at its size, so without this call no pad
    // would respond until a range signal came.
    OnRangeInfoChanged(model.GetPadsPerBank());
}

TaloPlexoKeyListener::~TaloPlexoKeyListener() = default;

bool TaloPlexoKeyListener::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const bool recordingsView = model.GetViewMode() == 1;
    if (recordingsView && HasNoModifier(key))
    {
        // A key held down repeats its press: only the first, after the key was up, acts.
        if (key.getKeyCode() == juce::KeyPress::deleteKey)
        {
            // A repeat is still reported as used, so it is not passed on to other key handlers.
            if (!heldDelete.Pressed())
                return true;
            if (!deleteKeyPressed.blocked())
                deleteKeyPressed();
            return true;
        }
        if (key.getKeyCode() == juce::KeyPress::spaceKey)
        {
            if (!heldSpace.Pressed())
                return true;
            if (!model.IsPlayerLoaded())
                return true;
            if (model.IsPlayerPlaying())
                model.StopPlayer();
            else
                model.StartPlayer();
            return true;
        }
    }
    // Claimed in every view, though nothing is pressed here.
    for (int i = 0; i < numPadKeys; ++i)
        if (key == GetPadKey(i))
            return true;
    return false;
}

bool TaloPlexoKeyListener::keyStateChanged(bool, juce::Component*)
{
    // A key is pressed anew only once it has really gone up (the display reports repeats as presses alone).
    heldDelete.StateChanged();
    // Both run before the early return, so a key let go in any view is noticed.
    heldSpace.StateChanged();
    if (model.GetViewMode() != 0 || model.IsKeyboardBlocked() || !model.HasSoundsChannel())
        return false;

    const int perBank = model.GetPadsPerBank();
    const int bank = model.GetBankIndex();
    // Modifiers must match exactly: Control+Shift+1 holds nothing, and letting go of Control first
    // releases the pad while the digit is still down.
    const int held = keyState.modifiers().getRawFlags() & modifierMask;
    bool changed = false;
    for (int i = 0; i < numPadKeys && i < perBank && i < static_cast<int>(heldKeys.size()); ++i)
    {
        const auto& padKey = GetPadKey(i);
        const bool down = keyState.isKeyDown(padKey.getKeyCode()) && held == padKey.getModifiers().getRawFlags();
        if (down == (heldKeys[static_cast<size_t>(i)] != -1))
            continue;
        // With 8 pads per bank, bank 2 and Control+4 (i = 3), this is 3 + 2 * 8 = 19. A release
        // recomputes the number too, so held pads must be released before the bank changes.
        const int pad = i + bank * perBank;
        heldKeys[static_cast<size_t>(i)] = down ? pad : -1;
        model.SetPadPressed(pad, down);
        changed = true;
    }
    return changed;
}

void TaloPlexoKeyListener::ReleaseHeldPads()
{
    // The keys stop meaning what they meant (focus lost among others): a release may never come here.
    heldDelete.Reset();
    heldSpace.Reset();
    for (auto& entry : heldKeys)
    {
        if (entry == -1)
            continue;
        const int pad = entry;
        entry = -1;
        model.SetPadPressed(pad, false);
    }
}

void TaloPlexoKeyListener::OnRangeInfoChanged(int padsPerBank)
{
    // Must come before the resize: shrinking would drop entries whose pads are still pressed.
    ReleaseHeldPads();
    heldKeys.resize(static_cast<size_t>(std::max(0, padsPerBank)), -1);
}
