#pragma once
// The request that switches a wireless transmitter's USB mass storage on or off.

class HidDevices;

/** Switches a transmitter's mass storage on or off: report 1 of 8 bytes ["Q", on ? 0 : 1, zeros], not
    answered. Returns whether the write succeeded. */
bool SendMassStorageRequest(int target, HidDevices* hidDevices, bool on);
