/*
 * Compile-time check and identity functions for five parameter types: each helper returns the very
 * reference it was given, so a value crosses between channel and record without conversion or
 * copying.
 */
#pragma once
// The channels and the device records hold the same processing value types; these helpers keep the places
// that hand values between them explicit.

#include "devices/models/BrisaProcessingParams.h"
#include "devices/session/ModelValueTypes.h"

#include <type_traits>

namespace plexo {

// The helpers below convert nothing, so this must hold: if either side gets a type of its own, the
// build stops here.
static_assert(std::is_same_v<records::CompressorParams, ::CompressorParams>
                  && std::is_same_v<records::NoiseGateParams, ::NoiseGateParams>
                  && std::is_same_v<records::SheenexParams, ::SheenexParams>
                  && std::is_same_v<records::BassoloParams, ::BassoloParams>
                  && std::is_same_v<records::HighPassFiltrable, ::HighPassFiltrable>,
              "device records hold the processing types themselves");

// The result refers to the argument itself; bound to a temporary, it dangles once the full
// expression ends, so copy it to keep it.
inline const CompressorParams& ToRecord(const CompressorParams& p) { return p; }
inline const CompressorParams& FromRecord(const CompressorParams& r) { return r; }
inline const NoiseGateParams& ToRecord(const NoiseGateParams& p) { return p; }
inline const NoiseGateParams& FromRecord(const NoiseGateParams& r) { return r; }
inline const SheenexParams& ToRecord(const SheenexParams& p) { return p; }
// Not a FromRecord overload, unlike its neighbours: code that calls FromRecord by argument type
// doesn't reach this one or BassoloFromRecord.
inline const SheenexParams& SheenexFromRecord(const SheenexParams& r) { return r; }
inline const BassoloParams& ToRecord(const BassoloParams& p) { return p; }
inline const BassoloParams& BassoloFromRecord(const BassoloParams& r) { return r; }
inline const HighPassFiltrable& ToRecord(const HighPassFiltrable& p) { return p; }
inline const HighPassFiltrable& FromRecord(const HighPassFiltrable& r) { return r; }

} // namespace plexo
