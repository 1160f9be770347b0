#pragma once
// The base of every object that talks to one maker device over the HID transport.

#include "core/Property.h"

class HidDevices;

class CommsTargeteable
{
public:
    explicit CommsTargeteable(HidDevices* hidDevices);
    virtual ~CommsTargeteable();

    CommsTargeteable(const CommsTargeteable&) = delete;
    CommsTargeteable& operator=(const CommsTargeteable&) = delete;

    /** The HID target the object addresses; -1 when no device is attached. Set on the message thread. */
    Property<int> target { -1 };

    /** The HID transport; not owned. */
    HidDevices* const hidDevices;
};
