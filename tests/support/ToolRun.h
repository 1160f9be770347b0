#pragma once
// Runs an outside program (installed by scripts/install-deps) to its end and reads how it ended.
//
// JUCE's ChildProcess reads the exit code of a child still running as 0, and of a child a signal ended (once
// isRunning has reaped it) as 0 too; and its output read stops at the first interrupted read. A test that took
// those as "done well" read a file the tool was still writing. This one waits for the tool itself.

#include <juce_core/juce_core.h>

#include <string>

namespace plexo::test {

struct ToolRun
{
    enum class Capture
    {
        Nothing,         ///< The tool's output and errors go where the test's own go.
        Output,          ///< Its standard output is read; its errors go where the test's own go.
        OutputAndErrors  ///< Both are read, interleaved as the tool writes them.
    };

    bool started = false;
    /** It ended by itself with status 0: not killed, not cut short by the time bound. */
    bool succeeded = false;
    /** How it ended: "exit N", "signal N", "timed out" or "not started". */
    std::string ending;
    std::string output;

    juce::String Text() const { return juce::String::fromUTF8(output.data(), (int) output.size()); }
};

/** Runs `command` (searched on PATH) to its end, reading what `capture` asks for. A tool still running after
    `seconds` is killed and reported as not having succeeded. */
ToolRun RunTool(const juce::StringArray& command, ToolRun::Capture capture = ToolRun::Capture::OutputAndErrors,
                double seconds = 600.0);

} // namespace plexo::test
