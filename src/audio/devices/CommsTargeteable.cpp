/*
 * Keeps the hid pointer passed by derived classes such as CommsInputDevice.
 */
#include "audio/devices/CommsTargeteable.h"

CommsTargeteable::CommsTargeteable(HidDevices* hid) : hidDevices(hid) {}

CommsTargeteable::~CommsTargeteable() = default;
