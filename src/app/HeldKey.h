#pragma once
// One key's press told from its repeats. The display reports a key held down as repeated presses with no
// release between them, and the toolkit hands each one on as a press: a press is new only once the key was
// seen up since the last one.

#include <functional>
#include <utility>

namespace plexo {

class HeldKey
{
public:
    /** The key by the toolkit's key code; isDown answers whether a key code is down now. */
    HeldKey(int code, std::function<bool(int)> isDown) : keyCode(code), isKeyDown(std::move(isDown)) {}

    /** On a press of the key: true when it is a new press, false when it repeats one still held. */
    bool Pressed() noexcept { return !std::exchange(held, true); }
    /** On any change of the keys' state: the key seen up ends its hold. */
    void StateChanged() { held = held && isKeyDown(keyCode); }
    /** Forgets the hold (focus lost: the release may never be seen here). */
    void Reset() noexcept { held = false; }

private:
    int keyCode;
    std::function<bool(int)> isKeyDown;
    bool held = false;
};

} // namespace plexo
