#pragma once
// What the keyboard pad shortcuts read and drive: the engine's pad bank, the session's sounds channel,
// the view mode and the recordings player, seen through one small interface that the engine implements
// over its parts (and tests fake).

#include "core/Signals.h"

namespace plexo {

class KeyListenerModel
{
public:
    virtual ~KeyListenerModel() = default;

    /** The pad bank's pads per bank (its range). */
    virtual int GetPadsPerBank() const = 0;
    /** The bank shown. */
    virtual int GetBankIndex() const = 0;
    /** While true the keyboard presses no pad. */
    virtual bool IsKeyboardBlocked() const = 0;
    /** Sets the pressed flag of a pad; an index outside the bank addresses no pad. */
    virtual void SetPadPressed(int padIndex, bool pressed) = 0;

    /** Whether the session has a sounds channel (its identifier is not the empty one). */
    virtual bool HasSoundsChannel() const = 0;

    /** 0 the mixer view, 1 the recordings view. */
    virtual int GetViewMode() const = 0;

    virtual bool IsPlayerLoaded() const = 0;
    virtual bool IsPlayerPlaying() const = 0;
    virtual void StartPlayer() = 0;
    virtual void StopPlayer() = 0;

    /** Emitted with the new pads per bank when the bank's range changes. */
    sigslot::signal_st<int> RangeChanged;
    /** Emitted when the bank index, the keyboard block or the sounds channel changes. */
    sigslot::signal_st<> KeysInvalidated;
};

} // namespace plexo
