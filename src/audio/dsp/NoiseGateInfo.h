#pragma once
// The parameter record of a noise gate, in natural units. Changed on the message thread; the gate takes
// the values over on the audio thread at its next block.

#include "core/Property.h"

struct NoiseGateInfo
{
    Property<bool> on { false };
    Property<float> threshold { -45.0f }; // dBFS
    Property<float> attack { 30.0f };     // ms
    Property<float> hold { 50.0f };       // ms
    Property<float> release { 200.0f };   // ms
    Property<float> range { 25.0f };      // 0 to 100: floor -100 (1 - range/100)^2 dB
    Property<float> hysteresis { 0.2f };  // 0 to 1: -1 to -8 dB below the threshold
};
