#pragma once
// Fetches and downloads over https from one update host. Every request is bounded: a time-out for reaching the
// server, a stall time-out while bytes are awaited, a cap on the bytes received and on the redirects followed.
// Redirects are followed only to https addresses on the same host.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace plexo {

struct HttpLimits
{
    int connectTimeoutMs = 1000;  ///< reaching the server (TCP and TLS handshake)
    int stallTimeoutMs = 5000;    ///< longest wait without a received byte
    std::int64_t maxBytes = 1 << 20;
    int maxRedirects = 5;
    int totalTimeoutMs = 0;       ///< the whole request with its redirects; 0: no bound beyond the others
};

struct HttpRequest
{
    juce::String url;        ///< a full https address
    juce::String host;       ///< the only host (and port) the request and its redirects may reach
    juce::String caFile;     ///< certificate authorities to trust; empty: the system's
    HttpLimits limits;
    /** When set, the request stops soon after this becomes true, whatever the server is sending; it must
        outlive the request. */
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse
{
    bool ok = false;         ///< the transfer finished without error
    int status = 0;          ///< the final HTTP status (0 when none arrived)
    juce::MemoryBlock body;
};

/** A download to a file that runs on its own, shaped like juce::URL::DownloadTask. */
class HttpDownload
{
public:
    virtual ~HttpDownload() = default;
    virtual bool isFinished() const = 0;
    virtual bool hadError() const = 0;
    virtual int statusCode() const = 0;
    virtual std::int64_t getLengthDownloaded() const = 0;
    /** The announced length; -1 when the server announced none. */
    virtual std::int64_t getTotalLength() const = 0;
};

/** A GET whose body is kept in memory, running on its own like HttpDownload; dropping it stops the transfer. */
class HttpFetch : public HttpDownload
{
public:
    /** The body of a fetch that finished without error (given up once); empty otherwise. */
    virtual juce::MemoryBlock TakeBody() = 0;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;

    /** A blocking GET; the body only when the request stayed within its bounds. */
    virtual HttpResponse Fetch(const HttpRequest& request) = 0;

    /** Starts a GET whose body is written to `target` (replaced); null when it cannot start. A download that
        fails, is cancelled or is dropped before it finished removes what it wrote to `target`. */
    virtual std::unique_ptr<HttpDownload> Download(const HttpRequest& request, const juce::File& target) = 0;

    /** Starts a GET whose body is kept in memory (within the request's bounds); null when it cannot start.
        The caller polls it, so a step that waits for a small answer never blocks its thread. */
    virtual std::unique_ptr<HttpFetch> StartFetch(const HttpRequest& request) = 0;
};

/** The authority (host and port) of an https address; empty when the address is not https. */
juce::String HttpsAuthority(const juce::String& url);

/** Whether an address is https, on `host`, and free of "@", blanks and control characters. */
bool IsAllowedUpdateAddress(const juce::String& url, const juce::String& host);

/** "https://" + a scheme-less address (host and path), or empty when the result is not an allowed address. */
juce::String MakeUpdateAddress(const juce::String& hostAndPath, const juce::String& host);

} // namespace plexo
