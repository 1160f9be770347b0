/*
 * Answers requests from a map of scripted bodies held in memory, with no network. Each entry point
 * checks the address first, then gets its answer through Take, which logs the address and looks it
 * up under the mutex that also guards SetAnswer and Requests. StartFetch and Download wrap the
 * result in objects that report being finished from the start. Inside an Answer, status 0 means
 * the transfer failed, while 404 is a completed transfer.
 */
#include "platform/net/FakeHttpClient.h"

namespace plexo {
namespace {

class FinishedDownload final : public HttpDownload
{
public:
    FinishedDownload(bool e, int s, std::int64_t n) : error(e), status(s), length(n) {}
    bool isFinished() const override { return true; }
    bool hadError() const override { return error; }
    int statusCode() const override { return status; }
    std::int64_t getLengthDownloaded() const override { return length; }
    std::int64_t getTotalLength() const override { return length; }

private:
    bool error;
    int status;
    std::int64_t length;
};

class FinishedFetch final : public HttpFetch
{
public:
    explicit FinishedFetch(HttpResponse r) : response(std::move(r)) {}
    bool isFinished() const override { return true; }
    bool hadError() const override { return !response.ok; }
    int statusCode() const override { return response.status; }
    std::int64_t getLengthDownloaded() const override { return std::int64_t(response.body.getSize()); }
    std::int64_t getTotalLength() const override { return std::int64_t(response.body.getSize()); }
    juce::MemoryBlock TakeBody() override { return std::move(response.body); }

private:
    HttpResponse response;
};

} // namespace

void FakeHttpClient::SetAnswer(const juce::String& url, const juce::String& body, int status)
{
    SetAnswer(url, juce::MemoryBlock(body.toRawUTF8(), body.getNumBytesAsUTF8()), status);
}

void FakeHttpClient::SetAnswer(const juce::String& url, const juce::MemoryBlock& body, int status)
{
    const std::lock_guard<std::mutex> g(lock);
    answers[url] = { body, status };
}

juce::StringArray FakeHttpClient::Requests() const
{
    const std::lock_guard<std::mutex> g(lock);
    return requests;
}

FakeHttpClient::Answer FakeHttpClient::Take(const HttpRequest& request)
{
    const std::lock_guard<std::mutex> g(lock);
    // Logged before the lookup, so addresses with no scripted answer show up in Requests too.
    requests.add(request.url);
    const auto it = answers.find(request.url);
    if (it == answers.end())
        return { {}, 404 };
    // A body of exactly maxBytes passes; with the default limit, 1048576 bytes are served and
    // 1048577 become a failed transfer with status 0.
    if (it->second.body.getSize() > size_t(request.limits.maxBytes))
        return { {}, 0 };
    return it->second;
}

HttpResponse FakeHttpClient::Fetch(const HttpRequest& request)
{
    HttpResponse r;
    // A refused address returns ok false and status 0 without reaching Take, so it is not logged.
    if (!IsAllowedUpdateAddress(request.url, request.host))
        return r;
    const auto a = Take(request);
    r.ok = a.status != 0;
    r.status = a.status;
    if (r.ok)
        r.body.append(a.body.getData(), a.body.getSize());
    return r;
}

std::unique_ptr<HttpFetch> FakeHttpClient::StartFetch(const HttpRequest& request)
{
    if (!IsAllowedUpdateAddress(request.url, request.host))
        return nullptr;
    return std::make_unique<FinishedFetch>(Fetch(request));
}

std::unique_ptr<HttpDownload> FakeHttpClient::Download(const HttpRequest& request, const juce::File& target)
{
    if (!IsAllowedUpdateAddress(request.url, request.host))
        return nullptr;
    const auto a = Take(request);
    // Deleted before the status is looked at, so a failed transfer leaves no earlier file behind.
    target.deleteFile();
    if (a.status != 0)
        target.replaceWithData(a.body.getData(), a.body.getSize());
    // Only status 0 is an error here: a scripted 500 still finishes with hadError false.
    return std::make_unique<FinishedDownload>(a.status == 0, a.status, std::int64_t(a.body.getSize()));
}

} // namespace plexo
