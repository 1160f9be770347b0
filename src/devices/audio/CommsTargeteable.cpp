/*
 * Keeps the borrowed transport pointer for derived objects; destruction leaves the transport
 * alone.
 */
#include "devices/audio/CommsTargeteable.h"

CommsTargeteable::CommsTargeteable(HidDevices* hid) : hidDevices(hid) {}

CommsTargeteable::~CommsTargeteable() = default;
