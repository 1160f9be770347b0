// Intel HEX texts as a firmware archive might hold them: both decoders and every way of reading the image.

#include "updates/engines/IntelHexImage.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    IntelHexImage image;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    input >> image;
    std::size_t total = 0;
    for (const auto& [start, bytes] : image.Runs())
    {
        std::uint8_t byte = 0;
        if (!image.Find(start + bytes.size() - 1, byte) || byte != bytes.back())
            __builtin_trap(); // a run's last byte must be found where the run says
        total += bytes.size();
    }
    if (total != image.Size() || image.Pairs().size() != total)
        __builtin_trap();

    // Decoding in place, as the wireless engines do, reads the same image and the same faults.
    IntelHexImage inPlace;
    inPlace.Decode(reinterpret_cast<const char*>(data), size);
    if (inPlace.Pairs() != image.Pairs() || inPlace.ErrorCount() != image.ErrorCount()
        || inPlace.WarningCount() != image.WarningCount() || inPlace.Errors().size() > IntelHexImage::kMaxMessages)
        __builtin_trap();
    return 0;
}
