#pragma once
// FIFOs for tests of code that reads outside files: one made at a path, or one swapped in for a regular file
// the moment the code under test first looks at that path (stat, access), so that code which checks a path
// and then opens it again meets the FIFO at its second look, every time.

#include <juce_core/juce_core.h>

#include <functional>

namespace plexo::test {

/** Makes a FIFO at the path (removing what is there); false when mkfifo fails. */
bool MakeFifo(const juce::File& path);

/** Until it is destroyed: the first time anything in the process looks at `path` by name (stat, lstat,
    access), a FIFO is renamed over it just after that look. The path must be a regular file's full path. */
class FifoSwapOnLook
{
public:
    explicit FifoSwapOnLook(const juce::File& path);
    ~FifoSwapOnLook();
    FifoSwapOnLook(const FifoSwapOnLook&) = delete;
    FifoSwapOnLook& operator=(const FifoSwapOnLook&) = delete;

    /** True once the FIFO has been swapped in. */
    bool Swapped() const;

private:
    juce::File fifo;
};

/** Runs work on a thread of its own and waits for it within the hang bound; true when it finished. A work
    that is still waiting then is released, by opening each FIFO for writing and closing it again until the
    work ends, so that a test of a regression fails instead of hanging. */
bool FinishesDespiteFifos(const juce::Array<juce::File>& fifos, const std::function<void()>& work);

} // namespace plexo::test
