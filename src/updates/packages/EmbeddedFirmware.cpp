/*
 * Maps product ids to the firmware images linked into the program and to their version numbers.
 * CatalogueImage selects an image and Checked empties the result if it is a placeholder that the
 * shared flag forbids; the getters for images outside the catalogue pass through the same gate.
 * The version table and the wireless list repeat the product ids, so they have to be kept in step
 * with the catalogue by hand.
 */
#include "updates/packages/EmbeddedFirmware.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

namespace plexo::firmware {
// The size is a separate symbol because sizeof can't be applied to an array declared without its
// bound.
#define PLEXO_FIRMWARE_IMAGE(sym) extern const char sym[]; extern const std::size_t sym##Size;
PLEXO_FIRMWARE_IMAGE(embrelo) PLEXO_FIRMWARE_IMAGE(embreloPrevious) PLEXO_FIRMWARE_IMAGE(cardino)
PLEXO_FIRMWARE_IMAGE(halvex) PLEXO_FIRMWARE_IMAGE(halvexPrevious) PLEXO_FIRMWARE_IMAGE(orlaBasso)
PLEXO_FIRMWARE_IMAGE(cardova) PLEXO_FIRMWARE_IMAGE(viskoLite2) PLEXO_FIRMWARE_IMAGE(viskoStilo)
PLEXO_FIRMWARE_IMAGE(viskoStiloPrevious) PLEXO_FIRMWARE_IMAGE(orlaTenor) PLEXO_FIRMWARE_IMAGE(orlaAlto)
PLEXO_FIRMWARE_IMAGE(tolva) PLEXO_FIRMWARE_IMAGE(farovin) PLEXO_FIRMWARE_IMAGE(provaCase)
PLEXO_FIRMWARE_IMAGE(wexo2) PLEXO_FIRMWARE_IMAGE(wexo25) PLEXO_FIRMWARE_IMAGE(wexo2Bridge)
PLEXO_FIRMWARE_IMAGE(mirvex) PLEXO_FIRMWARE_IMAGE(prova) PLEXO_FIRMWARE_IMAGE(wexo3) PLEXO_FIRMWARE_IMAGE(quizo)
PLEXO_FIRMWARE_IMAGE(viskoStiloUpdateMode) PLEXO_FIRMWARE_IMAGE(ramProgram1) PLEXO_FIRMWARE_IMAGE(ramProgram2)
#undef PLEXO_FIRMWARE_IMAGE
} // namespace plexo::firmware

namespace plexo {
namespace {

// Read at each lookup, so a change affects later requests but not images already handed out.
std::atomic<bool> placeholdersAllowed { false };
constexpr char kPlaceholderMarker[] = "PLEXO-PLACEHOLDER-FW";

// One symbol supplies bytes, size and file name, so firmware_names needs an entry spelled exactly
// like the image.
#define PLEXO_IMAGE(sym) EmbeddedImage { firmware::sym, firmware::sym##Size, firmware_names::sym }

/** The image, or an empty one when it is a placeholder that may not be handed out. */
EmbeddedImage Checked(EmbeddedImage image) noexcept
{
    // The flag is tested before the marker search, which may have to walk the whole image on every
    // lookup.
    if (image.data != nullptr && !placeholdersAllowed && IsPlaceholderFirmware(image.data, image.size))
        return {};
    return image;
}

bool In(std::uint16_t p, std::initializer_list<std::uint16_t> set) noexcept
{
    return std::find(set.begin(), set.end(), p) != set.end();
}

// Products with a single image outside the wireless branch ignore previous: 21 yields cardino
// either way.
EmbeddedImage CatalogueImage(std::uint16_t p, bool previous) noexcept
{
    if (p == 35)
        return previous ? PLEXO_IMAGE(embreloPrevious) : PLEXO_IMAGE(embrelo);
    if (In(p, { 21, 22 }))
        return PLEXO_IMAGE(cardino);
    if (In(p, { 28, 29 }))
        return PLEXO_IMAGE(viskoLite2);
    if (In(p, { 26, 27 }))
        return previous ? PLEXO_IMAGE(viskoStiloPrevious) : PLEXO_IMAGE(viskoStilo);
    if (In(p, { 8, 9 }))
        return previous ? PLEXO_IMAGE(halvexPrevious) : PLEXO_IMAGE(halvex);
    if (IsWirelessProduct(p))
    {
        // Wireless products have no earlier image here, so the request comes back empty instead of
        // giving the current one.
        if (previous)
            return {};
        if (In(p, { 41, 42 }))
            return PLEXO_IMAGE(wexo25);
        if (In(p, { 68, 70 }))
            return PLEXO_IMAGE(mirvex);
        if (In(p, { 86, 88 }))
            return PLEXO_IMAGE(prova);
        if (In(p, { 90, 91 }))
            return PLEXO_IMAGE(provaCase);
        if (In(p, { 95, 97 }))
            return PLEXO_IMAGE(wexo3);
        if (p == 99)
            return PLEXO_IMAGE(quizo);
        // Reached by 30, 31, 45 and 46. An id added to IsWirelessProduct without its own test
        // above would also get wexo2.
        return PLEXO_IMAGE(wexo2);
    }
    if (In(p, { 51, 52 }))
        return PLEXO_IMAGE(orlaBasso);
    if (In(p, { 53, 54 }))
        return PLEXO_IMAGE(cardova);
    if (In(p, { 74, 75 }))
        return PLEXO_IMAGE(tolva);
    if (In(p, { 62, 63 }))
        return PLEXO_IMAGE(orlaAlto);
    if (In(p, { 58, 59 }))
        return PLEXO_IMAGE(orlaTenor);
    if (In(p, { 76, 77, 84 }))
        return PLEXO_IMAGE(farovin);
    return {};
}

// Each part must stay below 256 or it spills into the next byte. Packed(2, 3, 6) is 0x060302. The
// patch sits highest, so comparing packed values as plain integers misorders them: 1.0.9 is
// 0x090001, above 2.1.2 at 0x020102.
constexpr std::uint32_t Packed(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) noexcept
{
    return major | minor << 8 | patch << 16;
}

} // namespace

void AllowPlaceholderFirmware(bool allow) noexcept { placeholdersAllowed = allow; }
bool PlaceholderFirmwareAllowed() noexcept { return placeholdersAllowed; }

bool IsPlaceholderFirmware(const void* data, std::size_t size) noexcept
{
    const auto* begin = static_cast<const char*>(data);
    const auto* end = begin + size;
    // The minus one leaves out the terminating zero, so the 20 marker characters match anywhere in
    // the data, even with no zero after them.
    const auto* markerEnd = kPlaceholderMarker + sizeof(kPlaceholderMarker) - 1;
    return data != nullptr && std::search(begin, end, kPlaceholderMarker, markerEnd) != end;
}

EmbeddedImage GetWexo2BridgeArchive() noexcept { return Checked(PLEXO_IMAGE(wexo2Bridge)); }
EmbeddedImage GetUpdateModeImage() noexcept
{
    return Checked({ firmware::viskoStiloUpdateMode, firmware::viskoStiloUpdateModeSize, "VISKO_Stilo_update_mode.bin" });
}
EmbeddedImage GetRamProgram(int index) noexcept
{
    if (index == 0)
        return Checked({ firmware::ramProgram1, firmware::ramProgram1Size, "ram_program_1.bin" });
    if (index == 1)
        return Checked({ firmware::ramProgram2, firmware::ramProgram2Size, "ram_program_2.bin" });
    return {};
}

EmbeddedImage FindEmbeddedImage(std::uint16_t productId, bool previous) noexcept
{
    return Checked(CatalogueImage(productId, previous));
}

std::unique_ptr<juce::InputStream> GetEmbeddedImage(std::uint16_t productId, bool previous)
{
    const auto image = FindEmbeddedImage(productId, previous);
    // Covers an unknown product, a missing previous image and a withheld placeholder alike.
    if (image.data == nullptr)
        return nullptr;
    return std::make_unique<juce::MemoryInputStream>(image.data, image.size, false);
}

// The numbers come from this table, not from the image bytes, so a product keeps its version even
// while its placeholder is withheld. Replacing an image means updating its row too.
std::uint32_t GetEmbeddedFirmwareVersion(std::uint16_t p) noexcept
{
    if (p == 35) return Packed(1, 2, 1);
    if (In(p, { 21, 22 })) return Packed(2, 3, 6);
    if (In(p, { 8, 9 }) || In(p, { 51, 52 })) return Packed(1, 1, 0);
    if (In(p, { 53, 54 }) || In(p, { 62, 63 })) return Packed(1, 0, 9);
    if (In(p, { 28, 29 })) return Packed(1, 1, 9);
    if (In(p, { 26, 27 })) return Packed(2, 1, 2);
    if (In(p, { 58, 59 })) return Packed(1, 0, 8);
    if (In(p, { 74, 75 })) return Packed(1, 1, 8);
    if (In(p, { 76, 77, 84 })) return Packed(1, 1, 4);
    if (In(p, { 90, 91 })) return Packed(1, 0, 2);
    if (In(p, { 30, 31, 45, 46, 41, 42 })) return Packed(2, 5, 0);
    if (In(p, { 68, 70 })) return Packed(1, 4, 7);
    if (In(p, { 86, 88 })) return Packed(1, 3, 1);
    if (In(p, { 95, 97 })) return Packed(0, 2, 3);
    if (p == 99) return Packed(1, 0, 5);
    return 0;
}

// CatalogueImage asks this before its later product tests, so listing 51 here would turn its
// orlaBasso into wexo2.
bool IsWirelessProduct(std::uint16_t p) noexcept
{
    return In(p, { 30, 31, 41, 42, 45, 46, 68, 70, 86, 88, 90, 91, 95, 97, 99 });
}

#undef PLEXO_IMAGE

} // namespace plexo
