#pragma once
// The standard streams as the program finds them. A stream the user closed (`2>&-`) leaves its descriptor
// free, and the next file or socket opened takes it: the toolkit's message queue would then receive every line
// written to the standard error. A pipe whose reader has gone (`| head -1` that ended) sends SIGPIPE at the
// first write, which ends the program. Both are made harmless before anything else runs.

namespace plexo {

/** Opens descriptors 0, 1 and 2 on /dev/null where they are closed, so no file the program opens later takes
    their place. Async-signal-safe; runs before the C++ runtime is set up (see application/Main.cpp). */
void OpenClosedStandardStreams() noexcept;

/** A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending the program: SIGPIPE
    is caught by a handler that does nothing. (Caught, not ignored: a program this one starts gets the default
    back, as an ignored signal would stay ignored in it.) */
void KeepBrokenPipesHarmless() noexcept;

} // namespace plexo
