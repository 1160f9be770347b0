// A recording folder's Meta.xml from arbitrary bytes.

#include "FuzzFile.h"
#include "recording/PodcastsContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto f = plexo::fuzz::WriteInput("Meta.xml", data, size);
    PodcastsContent::Item item;
    item.Load(f);
    return 0;
}
