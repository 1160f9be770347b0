#pragma once
// Product defaults of the on-board processing records, by USB product code (update-mode ids included).

#include "core/Property.h"
#include "devices/models/BrisaProcessingParams.h"

#include <cstdint>

namespace plexo {

/** The value with the block named by its `mode` replaced by the product's default block; unchanged when
    the product has none for that mode, or the mode is neither 1 nor 2. `enabled` and `mode` are kept. */
CompressorParams DefaultCompressorParams(CompressorParams value, std::uint16_t product);
/** The product's defaults, keeping `enabled` of the given value. */
NoiseGateParams DefaultNoiseGateParams(NoiseGateParams value, std::uint16_t product);
SheenexParams DefaultSheenexParams(SheenexParams value, std::uint16_t product);
BassoloParams DefaultBassoloParams(BassoloParams value, std::uint16_t product);

} // namespace plexo

void SetDefaultCompressorParams(Property<CompressorParams>& property, std::uint16_t product);
void SetDefaultNoiseGateParams(Property<NoiseGateParams>& property, std::uint16_t product);
void SetDefaultSheenexParams(Property<SheenexParams>& property, std::uint16_t product);
void SetDefaultBassoloParams(Property<BassoloParams>& property, std::uint16_t product);
