#pragma once
// Value types that the device records share with the device objects of the device-model layer.
//
// A record property is joined to the device property of the same meaning with Property_Base::Bind, so both
// must hold the same type: the records take the device classes' own enumerations and parameter records.
// The records only store and compare these values; they never interpret them.

#include "devices/models/BrisaProcessingParams.h"
#include "devices/models/ProvaRx.h"
#include "devices/models/WirelessDevice.h"
#include "devices/models/WirelessTxDevice.h"

#include <cstdint>

namespace plexo::records {

using OutputGainMode = WirelessDevice::OutputGainMode;
using CoarseGain = WirelessDevice::CoarseGain;
using OutputFineGain = WirelessDevice::OutputFineGain;
using OutputPresetGain = WirelessDevice::OutputPresetGain;
using LEDsBrightnessType = WirelessDevice::LEDsBrightnessType;
using TrimwiseMode = WirelessDevice::TrimwiseMode;
using PairingState = WirelessDevice::PairingState;
using ButtonModeType = WirelessDevice::ButtonModeType;
using RecordingModeType = WirelessTxDevice::RecordingModeType;
using RoutingType = ProvaRx::RoutingType;
using FrameRate = ProvaRx::FrameRate;
/** The Embrelo's channel-mode byte; a plain word until the microphone class brings its own enumeration. */
using ChannelModeType = std::int32_t;

using HighPassFiltrable = ::HighPassFiltrable;
using CompressorParams = ::CompressorParams;
using NoiseGateParams = ::NoiseGateParams;
using SheenexParams = ::SheenexParams;
using BassoloParams = ::BassoloParams;

} // namespace plexo::records
