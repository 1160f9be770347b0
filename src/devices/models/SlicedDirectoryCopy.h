#pragma once
// Copies a folder tree a slice at a time, so a long copy can run as steps of a time-slice job.
//
// The order is the one of juce::File::copyDirectoryTo: in each folder its files first (by name), then
// each sub-folder, recursively. A file is written to a temporary file beside its destination and renamed
// into place when complete, so the destination only ever holds whole files; a failed or abandoned copy
// keeps the files already finished and removes the one in progress.
//
// The source is outside input: symbolic links are not followed, an entry whose name could leave its folder
// and anything but a regular file (a FIFO, socket or device) are skipped, and nothing is ever written
// outside the destination.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plexo {

class SlicedDirectoryCopy
{
public:
    enum class Result { InProgress, Done, Failed };

    SlicedDirectoryCopy();
    ~SlicedDirectoryCopy();

    /** Prepares a copy of the contents of `source` into the existing folder `destination`. False (and
        nothing prepared) when `source` is not a folder or `destination` does not exist. */
    bool Begin(const juce::File& source, const juce::File& destination);

    /** Copies at most `maxBytes` bytes of file contents and handles at most kMaxEntriesPerStep entries. */
    Result Step(std::int64_t maxBytes);

    /** Drops the copy in progress (its unfinished file is removed). */
    void Abandon();

    /** Bytes of file contents the last Step copied. */
    std::int64_t BytesInLastStep() const noexcept { return lastStepBytes; }

    /** Files, folders and skipped entries one Step handles at most, however small. */
    static constexpr int kMaxEntriesPerStep = 256;
    /** Deepest folder nesting copied; a deeper tree fails the copy. */
    static constexpr int kMaxDepth = 64;

private:
    struct Level
    {
        juce::File source, destination;
        juce::Array<juce::File> files, folders;
        int nextFile = 0, nextFolder = 0;
    };

    bool Enter(const juce::File& source, const juce::File& destination);
    bool OpenFile(const juce::File& source, const juce::File& destination);
    /** Copies from the open file; false on a read or write error. Sets `finished` at its end. */
    bool CopyChunk(std::int64_t budget, std::int64_t& copied, bool& finished);
    bool FinishFile();
    /** The destination of an entry of `level`, or none when its name is not a plain name. */
    std::optional<juce::File> DestinationOf(const Level& level, const juce::File& entry) const;

    juce::File root;
    std::vector<Level> stack;
    std::unique_ptr<juce::InputStream> input; // a files::RegularFileStream
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> output;
    std::vector<char> buffer;
    std::int64_t lastStepBytes = 0;
};

} // namespace plexo
