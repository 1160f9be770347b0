#pragma once
// The firmware images built into the application, by product, and the versions they carry.
// Images are placeholders for the simulated devices; a placeholder is handed out only once
// AllowPlaceholderFirmware(true) was called. Only the test programs call it; the application never does, so
// no placeholder reaches a real device.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace plexo {

/** Allows or forbids handing out placeholder images (forbidden at start). */
void AllowPlaceholderFirmware(bool allow) noexcept;
bool PlaceholderFirmwareAllowed() noexcept;

/** Whether the bytes carry the placeholder marker. */
bool IsPlaceholderFirmware(const void* data, std::size_t size) noexcept;

namespace firmware_names {
inline constexpr const char* embrelo = "Embrelo_v1.2.1.bin";
inline constexpr const char* embreloPrevious = "Embrelo_v1.0.5.bin";
inline constexpr const char* cardino = "Cardino v2.3.6.bin";
inline constexpr const char* cardinoPrevious = "Cardino v2.3.5.bin";
inline constexpr const char* halvex = "Halvex v1.1.0.bin";
inline constexpr const char* halvexPrevious = "Halvex v1.0.0.bin";
inline constexpr const char* orlaBasso = "OrlaBasso_v1_1_0_bin";
inline constexpr const char* cardova = "Cardova_v1.0.9.bin";
inline constexpr const char* viskoLite2 = "VISKOLITEII v1.1.9.bin";
inline constexpr const char* viskoStilo = "VISKO_Stilo v2.1.2.bin";
inline constexpr const char* viskoStiloPrevious = "VISKO_Stilo v2.0.4.bin";
inline constexpr const char* orlaTenor = "OrlaTenor_v1.0.8.bin";
inline constexpr const char* orlaAlto = "OrlaAlto_v1.0.9.bin";
inline constexpr const char* tolva = "Application-Tolva_v1.1.8.bin";
inline constexpr const char* farovin = "Farovin_v1.1.4.bin";
inline constexpr const char* provaCase = "Application-ProvaCase_v1.0.2.bin";
inline constexpr const char* wexo2 = "Wexo2_2.50_ee7582e.zip";
inline constexpr const char* wexo25 = "Wexo25_2.50_ee7582e.zip";
inline constexpr const char* wexo2Bridge = "Wexo2_1.93.zip";
inline constexpr const char* mirvex = "Mirvex_1.47_ee7582e.zip";
inline constexpr const char* prova = "Prova_1.31_e6ded5b.zip";
inline constexpr const char* wexo3 = "Wexo3_0.23_ae4d845.zip";
inline constexpr const char* quizo = "Quizo_1.05_2d5cf2a.zip";
} // namespace firmware_names

/** One built-in image: its bytes (living as long as the program) and the file name it was made from. */
struct EmbeddedImage
{
    const char* data = nullptr;
    std::size_t size = 0;
    const char* name = "";
};

/** The images the engines reach directly; `data` is null for a placeholder while placeholders are forbidden. */
EmbeddedImage GetWexo2BridgeArchive() noexcept;
EmbeddedImage GetUpdateModeImage() noexcept;  ///< product 26's update-mode image (36,592 bytes)
EmbeddedImage GetRamProgram(int index) noexcept;  ///< 0: the 76-byte program, 1: the 9,872-byte one

/** The catalogue's image for a product; empty when there is none. */
EmbeddedImage FindEmbeddedImage(std::uint16_t productId, bool previous) noexcept;

/** A stream over the product's image (no copy of the bytes), or null when there is none. */
std::unique_ptr<juce::InputStream> GetEmbeddedImage(std::uint16_t productId, bool previous);

/** The packed version (major | minor << 8 | patch << 16) of the product's built-in image; 0 when none. */
std::uint32_t GetEmbeddedFirmwareVersion(std::uint16_t productId) noexcept;

bool IsWirelessProduct(std::uint16_t productId) noexcept;

} // namespace plexo
