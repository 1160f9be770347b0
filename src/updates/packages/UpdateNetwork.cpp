/*
 * Fetches small answers from the update server, turns them into manifests or text, and names the
 * cache folder. FetchManifest builds on FetchBytes, which takes host and size bound from
 * UpdateNetwork. Every failure reaches the caller as an empty value without a reason.
 */
#include "updates/packages/UpdateNetwork.h"
#include "core/Utf8Text.h"

#include "core/UserFolders.h"

#include <limits>

namespace plexo {

juce::File UpdateCacheFolderPath()
{
    return FileOfPathBytes(ChildPathBytes(XdgFolderBytes("XDG_CACHE_HOME", ".cache"), "TALO Plexo"));
}

juce::File UpdateCacheFolder()
{
    auto folder = UpdateCacheFolderPath();
    folder.createDirectory();
    return folder;
}

std::optional<std::string> FetchBytes(const UpdateNetwork& network, const juce::String& address)
{
    const auto url = MakeUpdateAddress(address, network.host);
    if (url.isEmpty() || network.client == nullptr)
        return std::nullopt;
    const auto response = network.client->Fetch(network.Request(url, network.maxManifestBytes));
    if (!response.ok || response.status != 200)
        return std::nullopt;
    // The size is passed along so that zero bytes in the body do not cut it short.
    return std::string(static_cast<const char*>(response.body.getData()), response.body.getSize());
}

Manifest FetchManifest(const UpdateNetwork& network, const juce::String& address)
{
    const auto bytes = FetchBytes(network, address);
    // Without an answer WasFetched() is false; a non-empty answer that does not parse still
    // reports true.
    return bytes ? Manifest::FromBytes(*bytes) : Manifest();
}

juce::String TextFromDownload(const void* data, size_t size)
{
    const auto* text = static_cast<const char*>(data);
    // JUCE's own check lets overlong forms and surrogates through, which its text steps then misread.
    if (size == 0 || size > size_t(std::numeric_limits<int>::max()) || !BytesAreUtf8(std::string_view(text, size)))
        return {};
    return StringFromBytes(std::string_view(text, size));
}

} // namespace plexo
