#pragma once
// Which processing panel the Brisa page of a channel's details shows.

#include <cstdint>

enum BrisaProcessingPage : std::int32_t
{
    kCompressorPage = 0,
    kNoiseGatePage = 1,
    kExciterPage = 2,
};
