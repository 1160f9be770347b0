/*
 * Relays property changes as the model's signals: a new padsPerBank goes out with its value
 * through RangeChanged, while the other three watched properties share KeysInvalidated, which
 * carries none.
 */
#include "app/EngineStandIn.h"

namespace plexo {

EngineStandIn::EngineStandIn(ApplicationSettings& s, Property<bool>& sleepFlag) : settings(s), suspended(sleepFlag)
{
    connections[0] = padsPerBank.Changed.connect([this](const int& n) { RangeChanged(n); });
    connections[1] = bankIndex.Changed.connect([this](const int&) { KeysInvalidated(); });
    connections[2] = keyboardBlocked.Changed.connect([this](const bool&) { KeysInvalidated(); });
    connections[3] = hasSoundsChannel.Changed.connect([this](const bool&) { KeysInvalidated(); });
}

EngineStandIn::~EngineStandIn() = default;

void EngineStandIn::SetPadPressed(int padIndex, bool pressed)
{
    // Valid indexes run from 0 to 63; -1 or 64 changes nothing.
    if (padIndex >= 0 && padIndex < static_cast<int>(padPressed.size()))
        padPressed[static_cast<size_t>(padIndex)].Set(pressed);
}

} // namespace plexo
