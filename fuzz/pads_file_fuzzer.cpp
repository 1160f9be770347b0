// Feeds arbitrary bytes to the pads-file reader: it must refuse or read them without a fault, and what it reads
// must survive a write and a second read.

#include "session/PadsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto pads = std::make_unique<plexo::KadraPadsData>();
    if (!plexo::ReadPadsXml(std::string(reinterpret_cast<const char*>(data), size), *pads))
        return 0;
    auto again = std::make_unique<plexo::KadraPadsData>();
    if (!plexo::ReadPadsXml(plexo::WritePadsXml(*pads), *again))
        std::abort();
    return 0;
}
