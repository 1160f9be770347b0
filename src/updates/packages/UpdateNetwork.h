#pragma once
// How the update code reaches the update server: the client, the host every address must name, the
// certificate authorities, and the bounds of each kind of request.

#include "platform/net/HttpClient.h"
#include "updates/packages/VersionString.h"

#include <optional>
#include <string>

namespace plexo {

struct UpdateNetwork
{
    HttpClient* client = nullptr;
    juce::String host;     ///< host[:port] of the update server; empty: nothing is requested
    juce::String caFile;   ///< empty: the system's authorities
    int connectTimeoutMs = 1000;
    int stallTimeoutMs = 5000;
    int totalTimeoutMs = 0;    ///< each request as a whole; 0: no bound beyond the others
    std::int64_t maxManifestBytes = 1 << 20;
    std::int64_t maxMd5Bytes = 4096;
    std::int64_t maxPackageBytes = std::int64_t(64) << 20;
    /** The folder for downloaded packages; empty: the user's cache folder (UpdateCacheFolder()). */
    juce::File cacheFolder;
    /** Tests step the download machine themselves: its thread still runs, but is given nothing to call. */
    bool stepManually = false;
    /** The download machine's pause between steps on its thread (tests shorten it). */
    int stepIntervalMs = 500;

    HttpRequest Request(const juce::String& url, std::int64_t maxBytes) const
    {
        HttpRequest r;
        r.url = url;
        r.host = host;
        r.caFile = caFile;
        r.limits.connectTimeoutMs = connectTimeoutMs;
        r.limits.stallTimeoutMs = stallTimeoutMs;
        r.limits.totalTimeoutMs = totalTimeoutMs;
        r.limits.maxBytes = maxBytes;
        return r;
    }
};

/** $XDG_CACHE_HOME/TALO Plexo, else ~/.cache/TALO Plexo (created when missing). */
juce::File UpdateCacheFolder();
/** The same folder, made nowhere. */
juce::File UpdateCacheFolderPath();

/** The bytes of a GET of "https://" + address (host and path) when the answer is 200 within the manifest
    bounds; otherwise, or when the address is not on the update host, none. */
std::optional<std::string> FetchBytes(const UpdateNetwork& network, const juce::String& address);

/** FetchBytes parsed as a manifest, bytes and all: a byte that is no UTF-8 voids only the member that
    holds it. Void when nothing was fetched. */
Manifest FetchManifest(const UpdateNetwork& network, const juce::String& address);

/** Downloaded bytes as text: empty unless they are valid UTF-8 (JUCE's string code assumes it is). */
juce::String TextFromDownload(const void* data, size_t size);

} // namespace plexo
