#pragma once
// What the effects page and effects popover tests share: a long press on a round effect switch.

#include "ui/plates/PlateTestSupport.h"
#include "ui/toolkit/ToggleButton.h"

namespace plexo::test {

/** Presses the switch, lets its half-second timer fire and releases it. */
inline void Hold(plexo::ToggleButton& b)
{
    const auto c = b.getLocalBounds().toFloat().getCentre();
    b.mouseDown(PointerAt(b, c, c, false));
    b.timerCallback();
    b.mouseUp(PointerAt(b, c, c, false));
}

} // namespace plexo::test
