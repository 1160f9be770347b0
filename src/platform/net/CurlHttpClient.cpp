/*
 * Runs HTTPS GETs through libcurl, bounded in time, size and redirects, with the body going to
 * memory or to a file. RunTransfer does the work, on the caller's thread for Fetch and on a task's
 * own thread for Download and StartFetch. Bytes pass through WriteBody into a BodySink, while a
 * Progress carries the counts out and cancellation in. The first address and each redirect target
 * must pass IsAllowedUpdateAddress before being requested. Status 0 means failure; an HTTP error
 * such as 404 is a completed transfer.
 */
#include "platform/net/CurlHttpClient.h"
#include "core/Utf8Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace plexo {
namespace {

/** Where a transfer's body goes; Restart() empties it before each redirect hop. */
class BodySink
{
public:
    virtual ~BodySink() = default;
    // False ends the transfer, since WriteBody then tells libcurl that it took nothing.
    virtual bool Write(const void* data, size_t size) = 0;
    virtual void Restart() = 0;
};

class MemorySink final : public BodySink
{
public:
    bool Write(const void* data, size_t size) override { return block.append(data, size), true; }
    void Restart() override { block.reset(); }
    bool Ok() const { return true; }
    /** Keeps the body of a transfer that succeeded; forgets anything else. */
    void Finish(bool succeeded)
    {
        if (!succeeded)
            block.reset();
    }
    juce::MemoryBlock block;
};

// Creating one already deletes an existing file at the target, so it should only be made once the
// request is going ahead.
class FileSink final : public BodySink
{
public:
    explicit FileSink(const juce::File& f) : file(f) { Restart(); }
    bool Write(const void* data, size_t size) override { return stream != nullptr && stream->write(data, size); }
    void Restart() override
    {
        stream.reset();
        // juce::FileOutputStream continues at the end of an existing file, so the old one has to
        // go for the body to start at byte 0.
        file.deleteFile();
        // Unbuffered: what arrived is on disk, and the size of the file tells how far the transfer got.
        auto s = std::make_unique<juce::FileOutputStream>(file, 0);
        // When the file cannot be opened, stream stays null: Ok() and each Write then return
        // false.
        if (s->openedOk())
            stream = std::move(s);
    }
    /** Closes the file; removes it when the transfer did not succeed: what it wrote is of no use to anyone. */
    void Finish(bool succeeded)
    {
        // Closed before the file is deleted.
        stream.reset();
        if (!succeeded)
            file.deleteFile();
    }
    bool Ok() const { return stream != nullptr; }

private:
    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
};

// Written by the transfer's thread and read by others, hence the atomics. A total of -1 means that
// the length is not known.
struct Progress
{
    std::atomic<std::int64_t> received { 0 };
    std::atomic<std::int64_t> total { -1 };
    std::atomic<bool> cancel { false };
    // Only borrowed: the flag must live until the transfer has ended.
    const std::atomic<bool>* requestCancel = nullptr;  // the caller's own flag, if it gave one

    bool Cancelled() const noexcept { return cancel.load() || (requestCancel != nullptr && requestCancel->load()); }
};

struct WriteContext
{
    BodySink* sink;
    Progress* progress;
    std::int64_t maxBytes;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto& ctx = *static_cast<WriteContext*>(user);
    const auto n = size * count;
    const auto before = ctx.progress->received.load();
    // Checked before writing, so the sink gets no more than maxBytes even when no length was
    // announced. With a limit of 1000 and 900 received, a block of 200 is refused whole.
    if (ctx.progress->Cancelled() || before + std::int64_t(n) > ctx.maxBytes || !ctx.sink->Write(data, n))
        return 0;
    ctx.progress->received.store(before + std::int64_t(n));
    return n;
}

/** Called by libcurl while a transfer runs, also while bytes keep arriving: a non-zero answer aborts it. */
int TransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Progress*>(user)->Cancelled() ? 1 : 0;
}

void InitCurlOnce()
{
    // A function-local static runs the global set-up once, even when several transfers start at
    // the same time.
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
    (void) done;
}

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

/** One bounded GET with its redirects. Returns the final status, or 0 when the transfer failed. */
int RunTransfer(const HttpRequest& request, BodySink& sink, Progress& progress)
{
    InitCurlOnce();
    using SteadyClock = std::chrono::steady_clock;
    juce::String url = request.url;
    if (!IsAllowedUpdateAddress(url, request.host))
        return 0;
    progress.requestCancel = request.cancel;
    const auto start = SteadyClock::now();
    const auto total = std::chrono::milliseconds(request.limits.totalTimeoutMs);
    // Without a total timeout, the connect and stall limits still apply.
    const bool bounded = request.limits.totalTimeoutMs > 0;

    for (int hop = 0;; ++hop)
    {
        // Redirect hops share the request's whole bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(total - (SteadyClock::now() - start));
        // With 30000 ms in all and 12000 spent on the first hop, the second gets 18000.
        if ((bounded && left.count() <= 0) || progress.Cancelled())
            return 0;

        // Drops the body of a redirect answer, so only the final one is kept; maxBytes counts
        // afresh for each hop as well.
        sink.Restart();
        progress.received = 0;
        progress.total = -1;

        CURL* easy = curl_easy_init();
        CURLM* multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr)
        {
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
            return 0;
        }
        // libcurl keeps only a pointer to this, so it must outlive the handle; the URL and CA path
        // are copied by curl_easy_setopt.
        WriteContext ctx { &sink, &progress, request.limits.maxBytes };
        const auto urlText = url.toStdString();
        const auto caText = request.caFile.toStdString();
        curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects come back to this loop, where the next address is checked before anything is
        // sent to it.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which does not go with transfers on
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.caFile.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, caText.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         long(bounded ? std::min<std::int64_t>(request.limits.connectTimeoutMs, left.count())
                                      : request.limits.connectTimeoutMs));
        // left is at least 1 here; 0 would mean no limit to libcurl.
        if (bounded)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(left.count()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.limits.maxBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ctx);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, TransferInfo);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &progress);
        // Progress calls are off by default; without this TransferInfo would not run and a cancel
        // would be noticed later.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_multi_add_handle(multi, easy);

        auto lastActivity = SteadyClock::now();
        // Differs from the first count of 0, so the first pass starts the stall clock.
        std::int64_t lastBytes = -1;
        bool failed = false;
        int running = 1;
        while (running != 0)
        {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
            {
                failed = true;
                break;
            }
            curl_off_t length = -1;
            if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                progress.total = length;
            // Leaves before the checks below, so a transfer that has just finished is not taken
            // for a stalled one.
            if (running == 0)
                break;
            const auto bytes = progress.received.load();
            const auto now = SteadyClock::now();
            if (progress.Cancelled())
            {
                failed = true;
                break;
            }
            // Only body bytes count as activity, so connecting and waiting for the headers must
            // fit into the stall timeout too.
            if (bytes != lastBytes)
                lastBytes = bytes, lastActivity = now;
            else if (now - lastActivity > std::chrono::milliseconds(request.limits.stallTimeoutMs))
            {
                failed = true;
                break;
            }
            if (bounded && now - start > total)
            {
                failed = true;
                break;
            }
            // Waits at most 20 ms, so cancellation and the clocks are looked at often even when no
            // data comes.
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        }

        CURLcode result = CURLE_OK;
        int pending = 0;
        // curl_multi_perform does not report a failed transfer itself; its result arrives as a
        // message.
        while (auto* msg = curl_multi_info_read(multi, &pending))
            if (msg->msg == CURLMSG_DONE)
                result = msg->data.result;

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        // Copied here because the text belongs to the easy handle and is gone after the cleanup.
        // libcurl has already made a relative Location absolute.
        const juce::String next = location != nullptr ? TextFromBytes(location) : juce::String();

        // The easy handle is taken out of the multi handle before either is freed.
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);

        if (failed || result != CURLE_OK || progress.Cancelled())
            return 0;
        if (!IsRedirect(status))
            return int(status);
        // With maxRedirects 3, hops 0 to 2 may redirect; a redirect answer at hop 3 fails.
        if (hop >= request.limits.maxRedirects || !IsAllowedUpdateAddress(next, request.host))
            return 0;
        url = next;
    }
}

/** A transfer on its own thread into its sink; dropping it stops the transfer. */
template <typename Interface, typename Sink>
class CurlTask : public Interface
{
public:
    template <typename... SinkArgs>
    explicit CurlTask(const HttpRequest& request, SinkArgs&&... sinkArgs)
        : sink(std::forward<SinkArgs>(sinkArgs)...)
    {
        // A sink that could not be opened gives a task that is finished with an error from the
        // start, and no thread.
        if (!sink.Ok())
        {
            error = true;
            finished = true;
            return;
        }
        // The request is copied, so the caller's may go away; the cancel flag it points to may
        // not.
        worker = std::thread([this, request] {
            const int s = RunTransfer(request, sink, progress);
            sink.Finish(s != 0);
            status = s;
            error = (s == 0);
            // Set last: whoever sees finished also sees the final status and error, and the sink
            // is no longer in use.
            finished = true;
        });
    }

    ~CurlTask() override
    {
        // The transfer sees the flag within one poll, also while bytes keep arriving, and removes its file.
        progress.cancel = true;
        // The thread uses sink and progress, so it must end before they are destroyed.
        if (worker.joinable())
            worker.join();
    }

    bool isFinished() const override { return finished; }
    bool hadError() const override { return error; }
    int statusCode() const override { return status; }
    std::int64_t getLengthDownloaded() const override { return progress.received; }
    std::int64_t getTotalLength() const override { return progress.total; }

protected:
    Sink sink;
    Progress progress;
    std::atomic<bool> finished { false };
    std::atomic<bool> error { false };
    std::atomic<int> status { 0 };
    std::thread worker;
};

using CurlDownload = CurlTask<HttpDownload, FileSink>;

class CurlFetch final : public CurlTask<HttpFetch, MemorySink>
{
public:
    explicit CurlFetch(const HttpRequest& request) : CurlTask(request) {}
    juce::MemoryBlock TakeBody() override
    {
        // Until the worker has finished it may still be appending to the block, so nothing is
        // handed out.
        if (!finished || error)
            return {};
        // Moved out, not copied, so the body is to be taken once.
        return std::move(sink.block);
    }
};

} // namespace

// Blocks until the transfer ends; request.cancel is the way to stop it from another thread.
HttpResponse CurlHttpClient::Fetch(const HttpRequest& request)
{
    MemorySink sink;
    Progress progress;
    HttpResponse response;
    response.status = RunTransfer(request, sink, progress);
    response.ok = response.status != 0;
    if (response.ok)
        response.body = std::move(sink.block);
    return response;
}

std::unique_ptr<HttpDownload> CurlHttpClient::Download(const HttpRequest& request, const juce::File& target)
{
    // Refused before the task exists, so a file already at the target stays untouched.
    if (!IsAllowedUpdateAddress(request.url, request.host))
        return nullptr;
    return std::make_unique<CurlDownload>(request, target);
}

// Null for an address that is not allowed. The caller has to keep the task until it is finished,
// as destroying it cancels the transfer.
std::unique_ptr<HttpFetch> CurlHttpClient::StartFetch(const HttpRequest& request)
{
    if (!IsAllowedUpdateAddress(request.url, request.host))
        return nullptr;
    return std::make_unique<CurlFetch>(request);
}

} // namespace plexo
