// The built-in firmware catalogue: which image serves which product, the shipped versions, and the
// placeholder guard.

#include "UpdatesTestSupport.h"

namespace plexo {
namespace {

using test::UpdatesTest;

using test::ReadBytes;

// Checks the firmware images built into the program: which image a product number and the previous
// flag select, which versions are reported, and when images are withheld. FindEmbeddedImage
// returns a record with name, data and size, while GetEmbeddedImage gives a stream over the image,
// or null when there is none. Both depend on the switch set by AllowPlaceholderFirmware, which has
// to be on for the image tests to find anything.
class EmbeddedFirmware : public UpdatesTest
{
};

TEST_F(EmbeddedFirmware, RulesPickTheCatalogueImage)
{
    namespace n = firmware_names;
    // Several products share an image, and the flag does not always matter: 21 gives the same one
    // either way, 35 has a separate previous image, and 86 has a current image but no previous
    // one.
    struct Case
    {
        std::uint16_t product;
        bool previous;
        const char* name;  // nullptr: no image
    } cases[] = {
        { 35, false, n::embrelo },   { 35, true, n::embreloPrevious }, { 21, true, n::cardino },   { 22, false, n::cardino },
        { 28, true, n::viskoLite2 }, { 26, false, n::viskoStilo },    { 27, true, n::viskoStiloPrevious },
        { 8, false, n::halvex },     { 9, true, n::halvexPrevious },  { 41, false, n::wexo25 },   { 68, false, n::mirvex },
        { 86, false, n::prova },     { 86, true, nullptr },           { 90, false, n::provaCase }, { 91, true, nullptr },
        { 95, false, n::wexo3 },     { 99, false, n::quizo },         { 30, false, n::wexo2 },    { 46, false, n::wexo2 },
        { 51, true, n::orlaBasso },  { 54, false, n::cardova },       { 75, true, n::tolva },     { 62, false, n::orlaAlto },
        { 59, false, n::orlaTenor }, { 84, true, n::farovin },        { 48, false, nullptr },     { 101, false, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto image = FindEmbeddedImage(c.product, c.previous);
        // EXPECT_STREQ tells a null pointer from an empty string, so a product without an image
        // must come back with an empty name, not a null one.
        EXPECT_STREQ(c.name == nullptr ? "" : c.name, image.name) << c.product << " " << c.previous;
        EXPECT_EQ(c.name == nullptr, GetEmbeddedImage(c.product, c.previous) == nullptr) << c.product;
    }
}

TEST_F(EmbeddedFirmware, ImagesStreamsAndVersions)
{
    EXPECT_NE(ReadBytes(GetEmbeddedImage(35, false)), ReadBytes(GetEmbeddedImage(35, true)));
    EXPECT_EQ(ReadBytes(GetEmbeddedImage(21, true)), ReadBytes(GetEmbeddedImage(21, false)));
    EXPECT_EQ(GetEmbeddedImage(86, true), nullptr);
    const auto prova = FindEmbeddedImage(86, false);
    // Passing false makes the stream read the image in place without copying it. The ZipFile in
    // turn only refers to the stream, so zipBytes has to be declared first and outlive it.
    juce::MemoryInputStream zipBytes(prova.data, prova.size, false);
    juce::ZipFile zip(zipBytes);
    EXPECT_NE(zip.getEntry("prova_rx_1.31_e6ded5b_ota.bin"), nullptr);
    EXPECT_EQ(GetEmbeddedImage(48, false), nullptr);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(48), 0u);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(84), 0x040101u);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(76), 0x040101u);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(41), 0x000502u);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(95), 0x030200u);
    EXPECT_TRUE(IsWirelessProduct(90));
    EXPECT_FALSE(IsWirelessProduct(35));

    // Two streams over the same image must keep separate positions: after a has read 16 bytes, b
    // still stands at 0 and then reads the same 16.
    auto a = GetEmbeddedImage(26, false), b = GetEmbeddedImage(26, false);
    char x[16], y[16];
    a->read(x, 16);
    EXPECT_EQ(b->getPosition(), 0);
    b->read(y, 16);
    EXPECT_EQ(0, std::memcmp(x, y, 16));
    EXPECT_EQ(a->getPosition(), 16);

    EXPECT_EQ(GetUpdateModeImage().size, 36592u);
    EXPECT_EQ(GetRamProgram(0).size, 76u);
    EXPECT_EQ(GetRamProgram(1).size, 9872u);
    EXPECT_NE(GetWexo2BridgeArchive().data, nullptr);
}

TEST_F(EmbeddedFirmware, PlaceholdersStayHiddenUnlessAllowed)
{
    AllowPlaceholderFirmware(false);
    // The range takes in every product number of the table above, the highest being 101, and asks
    // for both the current and the previous image.
    for (std::uint16_t p = 0; p < 110; ++p)
    {
        EXPECT_EQ(GetEmbeddedImage(p, false), nullptr) << p;
        EXPECT_EQ(GetEmbeddedImage(p, true), nullptr) << p;
    }
    EXPECT_EQ(GetWexo2BridgeArchive().data, nullptr);
    EXPECT_EQ(GetUpdateModeImage().data, nullptr);
    EXPECT_EQ(GetRamProgram(0).data, nullptr);
    EXPECT_EQ(GetEmbeddedFirmwareVersion(35), 0x010201u);  // versions stay: they are not bytes to flash
    const char real[] = "\x00\x10\x00\x20 firmware";
    // The size is passed because the text has zero bytes inside it, where a string length would
    // stop at once. sizeof counts the closing zero too.
    EXPECT_FALSE(IsPlaceholderFirmware(real, sizeof(real)));
    // The switch is not tied to an object, so it is turned on again to keep images from staying
    // hidden after this test.
    AllowPlaceholderFirmware(true);
}

} // namespace
} // namespace plexo
