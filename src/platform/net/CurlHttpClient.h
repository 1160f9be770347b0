#pragma once
// The https client on libcurl: certificates verified (against the request's CA file when it names one),
// https only, redirects followed by hand so each hop is checked against the update host.

#include "platform/net/HttpClient.h"

namespace plexo {

class CurlHttpClient final : public HttpClient
{
public:
    HttpResponse Fetch(const HttpRequest& request) override;
    std::unique_ptr<HttpDownload> Download(const HttpRequest& request, const juce::File& target) override;
    std::unique_ptr<HttpFetch> StartFetch(const HttpRequest& request) override;
};

} // namespace plexo
