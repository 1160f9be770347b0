/*
 * Turns a product number into a drawing of the device. GetDeviceIcon joins the two steps:
 * ChooseDeviceIcon maps the number to a DevicePicture, and CreateDevicePictureDrawable parses the
 * embedded image for it. One macro list generates both the declarations of the image data and the
 * table over them. The enum value is the table index, so that list has to keep the order of
 * DevicePicture.
 */
#include "ui/toolkit/DeviceIcons.h"

#include <array>
#include <cstddef>

// The SVGs of resources/devices, embedded by the build.
#define PLEXO_DEVICE_PICTURES(X)                                                                                  \
    X(Default) X(Halvex) X(Embra1) X(Cardino) X(ViskoStilo) X(ViskoLite2) X(Wexo2Tx) X(Wexo2Rx) X(Embrelo)      \
    X(Vestaron) X(OrlaBasso) X(Cardova) X(Quillon) X(OrlaTenor) X(OrlaAlto) X(MirvexTx) X(MirvexRx) X(TolvaUsb) \
    X(Farovin) X(Vestalin) X(ProvaTx) X(ProvaRx) X(ProvaChargeCase) X(Quizo)

namespace plexo::devicePictures {
// Quizo, for example, yields the symbols Quizo and QuizoSize; the embedded data must define both
// in this namespace or linking fails.
#define PLEXO_DECLARE_PICTURE(name) extern const char name[]; extern const std::size_t name##Size;
PLEXO_DEVICE_PICTURES(PLEXO_DECLARE_PICTURE)
#undef PLEXO_DECLARE_PICTURE
} // namespace plexo::devicePictures

namespace plexo {

namespace {

struct PictureData
{
    const char* data;
    std::size_t size;
};

const std::array<PictureData, kNumDevicePictures>& PictureTable()
{
#define PLEXO_PICTURE_ENTRY(name) PictureData { devicePictures::name, devicePictures::name##Size },
    // A list longer than kNumDevicePictures does not compile, but a shorter one does and leaves
    // null data in the last entries.
    static const std::array<PictureData, kNumDevicePictures> table { { PLEXO_DEVICE_PICTURES(PLEXO_PICTURE_ENTRY) } };
#undef PLEXO_PICTURE_ENTRY
    return table;
}

} // namespace

std::optional<DevicePicture> DevicePictureOfProduct(std::uint16_t product)
{
    using P = DevicePicture;
    // Numbers outside 8..106 and gaps within it, such as 12, both get the Default picture, so an
    // unknown product still has an icon.
    if (product < 8 || product > 106)
        return P::Default;
    switch (product)
    {
    case 8: case 9: return P::Halvex;
    case 10: case 11: return P::Embra1;
    case 21: case 22: return P::Cardino;
    case 26: case 27: return P::ViskoStilo;
    case 28: return P::ViskoLite2;
    case 30: case 41: case 45: return P::Wexo2Tx;
    case 31: case 42: case 46: return P::Wexo2Rx;
    case 35: return P::Embrelo;
    case 48: case 55: return P::Vestaron;
    case 51: case 52: return P::OrlaBasso;
    case 53: case 54: return P::Cardova;
    case 56: return P::Quillon;
    case 58: case 59: return P::OrlaTenor;
    case 62: case 63: return P::OrlaAlto;
    case 68: return P::MirvexTx;
    case 70: return P::MirvexRx;
    case 74: case 75: return P::TolvaUsb;
    case 76: case 77: case 84: return P::Farovin;
    case 79: case 80: return P::Vestalin;
    // Deliberately different from Default: the empty result makes GetDeviceIcon return null.
    case 85: return std::nullopt;
    case 86: case 95: return P::ProvaTx;
    case 88: case 97: return P::ProvaRx;
    case 90: return P::ProvaChargeCase;
    case 99: return P::Quizo;
    default: return P::Default;
    }
}

std::optional<DevicePicture> ChooseDeviceIcon(std::uint16_t product, bool transmitterIcon)
{
    // These products get the transmitter's picture in place of their own, so 31 gives Wexo2Tx
    // rather than Wexo2Rx. Any other number falls through to the normal lookup, and 58 gives
    // OrlaTenor with or without the flag.
    if (transmitterIcon)
    {
        switch (product)
        {
        case 31: case 42: case 46: return DevicePicture::Wexo2Tx;
        case 70: return DevicePicture::MirvexTx;
        case 88: return DevicePicture::ProvaTx;
        default: break;
        }
    }
    return DevicePictureOfProduct(product);
}

std::unique_ptr<juce::Drawable> CreateDevicePictureDrawable(DevicePicture picture)
{
    const auto index = static_cast<std::size_t>(picture);
    // Guards the table against an enum value outside it; a negative one becomes huge in the
    // unsigned cast and is caught as well.
    if (index >= PictureTable().size())
        return nullptr;
    const auto& entry = PictureTable()[index];
    return juce::Drawable::createFromImageData(entry.data, entry.size);
}

} // namespace plexo

std::unique_ptr<juce::Drawable> GetDeviceIcon(std::uint16_t product, bool transmitterIcon)
{
    const auto picture = plexo::ChooseDeviceIcon(product, transmitterIcon);
    // Null can mean that the product has no picture or that JUCE could not read the image data, so
    // callers have to check the result.
    return picture ? plexo::CreateDevicePictureDrawable(*picture) : nullptr;
}
