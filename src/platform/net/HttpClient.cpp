/*
 * Splits and checks addresses as plain text, so that only https addresses on the expected host
 * pass.
 */
#include "platform/net/HttpClient.h"

namespace plexo {

juce::String HttpsAuthority(const juce::String& url)
{
    if (!url.startsWith("https://"))
        return {};
    const auto rest = url.substring(8);
    // The authority ends at the first slash, question mark or hash: after the scheme,
    // "host:8443/x" gives "host:8443".
    const int end = rest.indexOfAnyOf("/?#");
    return end < 0 ? rest : rest.substring(0, end);
}

bool IsAllowedUpdateAddress(const juce::String& url, const juce::String& host)
{
    if (host.isEmpty() || url.length() > 2048)
        return false;
    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || c == 0x7F || c == '@' || c == '\\')
            return false;
    }
    const auto authority = HttpsAuthority(url);
    // The port is part of the comparison, so "host:443" does not match "host".
    return authority.isNotEmpty() && authority.equalsIgnoreCase(host);
}

juce::String MakeUpdateAddress(const juce::String& hostAndPath, const juce::String& host)
{
    const auto url = "https://" + hostAndPath;
    return IsAllowedUpdateAddress(url, host) ? url : juce::String();
}

} // namespace plexo
