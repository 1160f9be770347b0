// Product pictures: which picture a product shows, and that every embedded picture loads.

#include "ui/toolkit/DeviceIcons.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

namespace {

using plexo::DevicePicture;

// Pins the picture chosen for a product number with and without the transmitter flag, then checks
// that each picture can be drawn. The table goes through ChooseDeviceIcon, and GetDeviceIcon must
// return a drawable exactly when a picture was chosen. The second test walks the pictures by index
// and paints them onto one sheet.
TEST(DeviceDisplay, PicturesByProduct)
{
    // An empty picture means that no icon is shown at all, as for 85, while products such as 7
    // fall back to Default.
    struct Case { std::uint16_t product; bool transmitterIcon; std::optional<DevicePicture> picture; };
    const Case cases[] = {
        { 97, false, DevicePicture::ProvaRx },   { 97, true, DevicePicture::ProvaRx },
        { 31, true, DevicePicture::Wexo2Tx },    { 31, false, DevicePicture::Wexo2Rx },
        { 70, true, DevicePicture::MirvexTx },   { 88, true, DevicePicture::ProvaTx },
        { 88, false, DevicePicture::ProvaRx },   { 95, false, DevicePicture::ProvaTx },
        { 56, false, DevicePicture::Quillon },   { 85, false, std::nullopt },   { 85, true, std::nullopt },
        { 29, false, DevicePicture::Default },   { 7, false, DevicePicture::Default },
        { 107, false, DevicePicture::Default },  { 101, false, DevicePicture::Default },
        { 105, true, DevicePicture::Default },   { 48, false, DevicePicture::Vestaron },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.product << (c.transmitterIcon ? " as transmitter" : ""));
        EXPECT_EQ(plexo::ChooseDeviceIcon(c.product, c.transmitterIcon), c.picture);
        EXPECT_EQ(GetDeviceIcon(c.product, c.transmitterIcon) != nullptr, c.picture.has_value());
    }
    // The plain table lookup keeps a receiver's own picture.
    EXPECT_EQ(plexo::DevicePictureOfProduct(31), DevicePicture::Wexo2Rx);
    // ChooseDeviceIcon turns 70 into MirvexTx when asked for a transmitter, but the plain lookup
    // stays with MirvexRx.
    EXPECT_EQ(plexo::DevicePictureOfProduct(70), DevicePicture::MirvexRx);
}

TEST(DeviceDisplay, EveryPictureLoads)
{
    constexpr int cell = 64;
    // The sheet has 24 cells, with picture i in column i % 8 and row i / 8, so picture 10 is drawn
    // at (128, 64).
    juce::Image sheet(juce::Image::ARGB, cell * 8, cell * 3, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colours::white);
    for (int i = 0; i < plexo::kNumDevicePictures; ++i)
    {
        auto drawable = plexo::CreateDevicePictureDrawable(static_cast<DevicePicture>(i));
        ASSERT_NE(drawable, nullptr) << i;
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty()) << i;
        drawable->drawWithin(g, juce::Rectangle<float>(float(i % 8 * cell), float(i / 8 * cell), cell, cell),
                             juce::RectanglePlacement::centred, 1.0f);
    }
    // The first index past the last picture must give null and not a drawable.
    EXPECT_EQ(plexo::CreateDevicePictureDrawable(static_cast<DevicePicture>(plexo::kNumDevicePictures)), nullptr);
    plexo::test::SaveScreenshot(sheet, "device-pictures");
}

} // namespace
