/*
 * Runs a Python server as a child process: the constructor starts it and takes its port from the
 * first line it prints, and the destructor kills it if it still runs. Requests come back through a
 * log file beside the served folder, cleared before the start so that an earlier run's lines do
 * not count.
 */
#include "UpdateServer.h"

#include "Fixtures.h"

namespace plexo::test {

juce::File UpdateServer::CaFile() { return Fixture("tls/ca.pem"); }

UpdateServer::UpdateServer(const juce::File& root, double lifetimeSeconds, bool silent)
    : log(root.getSiblingFile(root.getFileName() + "-requests.log"))
{
    log.deleteFile();
    const auto script = FixturesFolder().getSiblingFile("support").getChildFile("update_server.py");
    juce::StringArray cmd { "python3", script.getFullPathName(), "--root", root.getFullPathName(),
                            "--log", log.getFullPathName(), "--cert", Fixture("tls/server.pem").getFullPathName(),
                            "--key", Fixture("tls/server-key.pem").getFullPathName(),
                            "--lifetime", juce::String(lifetimeSeconds) };
    if (silent)
        cmd.add("--silent");
    if (!process.start(cmd, juce::ChildProcess::wantStdOut))
        return;
    juce::String line;
    char c = 0;
    // Blocks until a newline, 16 characters or the end of the output; with nothing read, the port
    // stays 0.
    while (line.length() < 16 && process.readProcessOutput(&c, 1) == 1 && c != '\n')
        line += c;
    port = line.trim().getIntValue();
}

UpdateServer::~UpdateServer()
{
    if (process.isRunning())
        process.kill();
    log.deleteFile();
}

juce::StringArray UpdateServer::Requests() const
{
    juce::StringArray lines;
    lines.addLines(log.loadFileAsString());
    lines.removeEmptyStrings();
    // Keeps what follows the method: "GET /a.zip" gives "/a.zip".
    for (auto& l : lines)
        l = l.fromFirstOccurrenceOf("GET ", false, false);
    return lines;
}

} // namespace plexo::test
