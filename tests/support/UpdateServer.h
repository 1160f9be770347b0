#pragma once
// Runs tests/support/update_server.py on 127.0.0.1 for the length of a test: serves a scratch folder over
// https with the committed test certificate, logs the requests, and stops by itself.

#include <juce_core/juce_core.h>

namespace plexo::test {

class UpdateServer
{
public:
    /** Starts the server over `root`; Port() is 0 when it did not start. A silent server takes every request
        in and never answers. */
    explicit UpdateServer(const juce::File& root, double lifetimeSeconds = 60.0, bool silent = false);
    ~UpdateServer();

    int Port() const noexcept { return port; }
    /** "127.0.0.1:<port>", the update host the clients are given. */
    juce::String Host() const { return "127.0.0.1:" + juce::String(port); }
    /** "https://127.0.0.1:<port>" + path. */
    juce::String Url(const juce::String& path) const { return "https://" + Host() + path; }
    /** The request paths logged so far, in order. */
    juce::StringArray Requests() const;
    /** The test certificate authority. */
    static juce::File CaFile();

private:
    juce::File log;
    juce::ChildProcess process;
    int port = 0;
};

} // namespace plexo::test
