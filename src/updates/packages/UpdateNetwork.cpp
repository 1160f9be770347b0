#include "updates/packages/UpdateNetwork.h"

#include <limits>

namespace plexo {

juce::File UpdateCacheFolderPath()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    const auto base = juce::File::isAbsolutePath(xdg)
                          ? juce::File(xdg)
                          : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");
    return base.getChildFile("TALO Plexo");
}

juce::File UpdateCacheFolder()
{
    auto folder = UpdateCacheFolderPath();
    folder.createDirectory();
    return folder;
}

juce::String FetchUrl(const UpdateNetwork& network, const juce::String& address)
{
    const auto url = MakeUpdateAddress(address, network.host);
    if (url.isEmpty() || network.client == nullptr)
        return {};
    const auto response = network.client->Fetch(network.Request(url, network.maxManifestBytes));
    if (!response.ok || response.status != 200)
        return {};
    return TextFromDownload(response.body.getData(), response.body.getSize());
}

juce::String TextFromDownload(const void* data, size_t size)
{
    const auto* text = static_cast<const char*>(data);
    if (size == 0 || size > size_t(std::numeric_limits<int>::max())
        || !juce::CharPointer_UTF8::isValidString(text, int(size)))
        return {};
    return juce::String::fromUTF8(text, int(size));
}

} // namespace plexo
