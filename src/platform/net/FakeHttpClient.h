#pragma once
// Scripted answers by address, for tests: a fetch or a download gets the body set for its address (404 when
// none was set) and finishes at once. Every requested address is logged.

#include "platform/net/HttpClient.h"

#include <map>
#include <mutex>

namespace plexo {

class FakeHttpClient final : public HttpClient
{
public:
    void SetAnswer(const juce::String& url, const juce::String& body, int status = 200);
    /** A binary body (a package archive, say). */
    void SetAnswer(const juce::String& url, const juce::MemoryBlock& body, int status = 200);
    juce::StringArray Requests() const;

    HttpResponse Fetch(const HttpRequest& request) override;
    std::unique_ptr<HttpDownload> Download(const HttpRequest& request, const juce::File& target) override;
    std::unique_ptr<HttpFetch> StartFetch(const HttpRequest& request) override;

private:
    struct Answer
    {
        juce::MemoryBlock body;
        int status = 200;
    };
    Answer Take(const HttpRequest& request);

    mutable std::mutex lock;
    std::map<juce::String, Answer> answers;
    juce::StringArray requests;
};

} // namespace plexo
