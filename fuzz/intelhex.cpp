// Intel HEX texts as a firmware archive might hold them: the decoder, then the engine's cut into ranges.

#include "updates/engines/IntelHexImage.h"
#include "updates/engines/WirelessFirmwareUpdater.h"

#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IntelHexImage image;
    std::istringstream input(text);
    input >> image;
    std::size_t total = 0;
    for (const auto& [start, bytes] : image.Runs())
        total += bytes.size() + std::size_t(start & 1);
    (void) total;
    (void) image.Pairs();

    std::vector<WirelessFirmwareUpdater::Range> ranges;
    (void) WirelessFirmwareUpdater::DecodeRanges(juce::String::fromUTF8(text.data(), int(text.size())), ranges);
    return 0;
}
