#pragma once
// The pictures of the products, drawn from SVGs embedded in the program.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace plexo {

/** One embedded product picture. */
enum class DevicePicture
{
    Default,
    Halvex,
    Embra1,
    Cardino,
    ViskoStilo,
    ViskoLite2,
    Wexo2Tx,
    Wexo2Rx,
    Embrelo,
    Vestaron,
    OrlaBasso,
    Cardova,
    Quillon,
    OrlaTenor,
    OrlaAlto,
    MirvexTx,
    MirvexRx,
    TolvaUsb,
    Farovin,
    Vestalin,
    ProvaTx,
    ProvaRx,
    ProvaChargeCase,
    Quizo,
};

constexpr int kNumDevicePictures = 24;

/** The picture of a product as the table has it, receivers with their receiver picture; none for 85. */
std::optional<DevicePicture> DevicePictureOfProduct(std::uint16_t product);

/** The picture GetDeviceIcon shows: with `transmitterIcon` a Wexo II, Mirvex or Prova receiver (31, 42, 46,
    70, 88) shows its transmitter; otherwise as DevicePictureOfProduct. */
std::optional<DevicePicture> ChooseDeviceIcon(std::uint16_t product, bool transmitterIcon);

/** A new drawable of the picture; null when its data cannot be read. */
std::unique_ptr<juce::Drawable> CreateDevicePictureDrawable(DevicePicture picture);

} // namespace plexo

/** The picture of a product for strips, panels and lists (owned by the caller); null when it has none. */
std::unique_ptr<juce::Drawable> GetDeviceIcon(std::uint16_t product, bool transmitterIcon);
