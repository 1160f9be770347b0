/*
 * Walks a folder tree with an explicit stack instead of recursion, so the work can stop at a limit
 * and go on in the next call. Begin pushes the top folder; Step then copies a chunk of the open
 * file, opens the next file, enters the next sub-folder or pops a finished level. A non-null
 * `input` means a file is in progress, and `temporary` and `output` belong to it. With nothing
 * begun, Step returns Done.
 */
#include "devices/models/SlicedDirectoryCopy.h"
#include "core/FolderListing.h"
#include "core/PathBytes.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <optional>

namespace plexo {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

bool IsPlainName(const juce::String& name)
{
    // Both separators are refused on every platform, so a name such as "a\b" is skipped even where
    // the backslash is an ordinary character.
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf("/\\");
}

} // namespace

SlicedDirectoryCopy::SlicedDirectoryCopy() = default;

SlicedDirectoryCopy::~SlicedDirectoryCopy() { Abandon(); }

bool SlicedDirectoryCopy::Begin(const juce::File& source, const juce::File& destination)
{
    // Runs before the checks, so a refused Begin also drops an earlier copy.
    Abandon();
    if (!source.isDirectory() || !destination.isDirectory())
        return false;
    root = destination;
    buffer.resize(kBufferSize);
    return Enter(source, destination);
}

void SlicedDirectoryCopy::Abandon()
{
    // The stream is closed before its temporary file is deleted, as Windows does not remove a file
    // that is still open.
    output.reset();
    input.reset();
    temporary.reset(); // deletes the unfinished file
    stack.clear();
}

bool SlicedDirectoryCopy::Enter(const juce::File& source, const juce::File& destination)
{
    // The top folder counts as a level: with 64 on the stack a 65th is refused, and Step fails the
    // copy.
    if (int(stack.size()) >= kMaxDepth)
        return false;
    Level level;
    level.source = source;
    level.destination = destination;
    for (const auto& entry :
         plexo::ListFolder(source, { juce::File::findFilesAndDirectories, {}, false /* links are no entries */ }))
    {
        if (entry.isSymbolicLink())
            continue;
        (entry.isDirectory() ? level.folders : level.files).add(entry);
    }
    level.files.sort();
    level.folders.sort();
    // This may move the stack's elements, so a reference to a Level taken earlier is invalid
    // afterwards.
    stack.push_back(std::move(level));
    return true;
}

std::optional<juce::File> SlicedDirectoryCopy::DestinationOf(const Level& level, const juce::File& entry) const
{
    const auto name = entry.getFileName();
    if (!IsPlainName(name))
        return std::nullopt;
    const auto destination = level.destination.getChildFile(name);
    if (!plexo::IsInside(destination, root) || destination.getParentDirectory() != level.destination)
        return std::nullopt;
    return destination;
}

bool SlicedDirectoryCopy::OpenFile(const juce::File& source, const juce::File& destination)
{
    // Opened once and checked there: a FIFO, socket or device in the source is skipped, as a link is, and
    // never waited on.
    files::OpenRefusal refusal = files::OpenRefusal::none;
    auto opened = files::RegularFileStream::Open(source, &refusal);
    // True with `input` still null means skipped, and Step goes on to the next entry. Other
    // refusals fail the whole copy.
    if (opened == nullptr)
        return refusal == files::OpenRefusal::notRegular;
    input = std::move(opened);
    temporary = std::make_unique<juce::TemporaryFile>(destination, juce::TemporaryFile::useHiddenFile);
    output = std::make_unique<juce::FileOutputStream>(temporary->getFile());
    return output->openedOk();
}

bool SlicedDirectoryCopy::CopyChunk(std::int64_t budget, std::int64_t& copied, bool& finished)
{
    const auto want = int(std::min<std::int64_t>(budget, std::int64_t(buffer.size())));
    const int got = input->read(buffer.data(), want);
    if (got < 0)
        return false;
    if (got == 0)
    {
        // Zero bytes before the end count as an error, since the loop in Step would otherwise
        // repeat without using up either limit. Within one budget a 300 KiB file takes reads of
        // 256 KiB, 44 KiB and 0.
        finished = input->isExhausted();
        return finished;
    }
    if (!output->write(buffer.data(), std::size_t(got)))
        return false;
    copied += got;
    return true;
}

bool SlicedDirectoryCopy::FinishFile()
{
    // Flushed first so that a late write error shows in the status; both streams are closed before
    // the rename.
    output->flush();
    const bool written = output->getStatus().wasOk();
    output.reset();
    input.reset();
    const bool placed = written && temporary->overwriteTargetFileWithTemporary();
    temporary.reset();
    return placed;
}

SlicedDirectoryCopy::Result SlicedDirectoryCopy::Step(std::int64_t maxBytes)
{
    lastStepBytes = 0;
    int entries = 0;
    auto fail = [this] {
        Abandon();
        return Result::Failed;
    };

    // Chunks use up the byte limit and other actions the entry limit, so a long run of empty files
    // or folders also ends the step.
    while (lastStepBytes < maxBytes && entries < kMaxEntriesPerStep)
    {
        if (input != nullptr)
        {
            bool finished = false;
            if (!CopyChunk(maxBytes - lastStepBytes, lastStepBytes, finished))
                return fail();
            if (finished && !FinishFile())
                return fail();
            continue;
        }

        if (stack.empty())
            return Result::Done;

        auto& level = stack.back();
        ++entries;
        if (level.nextFile < level.files.size())
        {
            const auto source = level.files[level.nextFile++];
            if (const auto destination = DestinationOf(level, source))
                if (!OpenFile(source, *destination))
                    return fail();
            continue;
        }
        if (level.nextFolder < level.folders.size())
        {
            // The index is advanced and the entry copied out before Enter, whose push may
            // invalidate `level`.
            const auto source = level.folders[level.nextFolder++];
            if (const auto destination = DestinationOf(level, source))
                if (!destination->createDirectory() || !Enter(source, *destination))
                    return fail();
            continue;
        }
        stack.pop_back();
    }
    // The last pop may coincide with the entry limit; Done is then reported now instead of in a
    // further call.
    return stack.empty() && input == nullptr ? Result::Done : Result::InProgress;
}

} // namespace plexo
