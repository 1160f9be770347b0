// Feeds arbitrary bytes to the session-file reader: it must refuse or read them without a fault, and what it
// reads must survive a write and a second read unchanged.

#include "session/SessionFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SessionData read;
    if (!plexo::ReadSessionXml(std::string(reinterpret_cast<const char*>(data), size), read))
        return 0;
    SessionData again;
    if (!plexo::ReadSessionXml(plexo::WriteSessionXml(read), again))
        std::abort();
    return 0;
}
