#pragma once
// Whole-file reads with a size bound and whole-file writes that never leave a half-written file behind.

#include "core/Utf8Text.h"
#include "platform/files/RegularFile.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>

namespace plexo {

/**
    Writes the bytes to a new temporary file in the target's folder, flushes them to disk and renames the
    temporary file over the target, so a crash or a failed write leaves the previous file as it was. A target
    that is a symbolic link stays one: the file it leads to is replaced, with the temporary file beside that
    file. Does not create the folder. Returns false, leaving no temporary file, when anything fails.
    beforeRename, when given, is called once the temporary file is complete and before it is renamed.
*/
bool WriteFileAtomically(const juce::File& target, const std::string& bytes,
                         const std::function<void()>& beforeRename = nullptr);

/**
    Writes one of the program's own files (one it names itself, such as the previous pads kept during a save)
    as WriteFileAtomically does, except that nothing standing at the path shapes the result: a link there is
    replaced, never followed; the new file gets the program's own mode, not the old file's; a folder or any
    other thing that is no regular file is kept aside first (MakeRoomForOwnFile).
*/
bool WriteOwnFileAtomically(const juce::File& target, const std::string& bytes);

/**
    Clears the name of one of the program's own files of anything that is not such a file: a link there is
    removed (never followed; what it leads to stays as it is), and anything else that is no regular file (a
    folder, a FIFO) is kept aside (KeepAside). True when nothing or a regular file stands there now.
*/
bool MakeRoomForOwnFile(const juce::File& file);

/** The file a path leads to: the path itself, or the end of its chain of symbolic links (which may not exist);
    the empty File when a link on the way leads to a path that is no UTF-8, which JUCE cannot name unchanged. */
juce::File FollowLinks(const juce::File& file);

/** How many kept-aside copies of one file stay; older ones are removed when a new one is made. */
inline constexpr int maxKeptAsideCopies = 5;

/**
    Moves whatever is at file's path (a file, a folder, a FIFO) aside within its folder, to
    "<name>.kept-YYYY-MM-DD" or, when that is taken, "<name>.kept-YYYY-MM-DD.<n>", so that nothing written to
    the path afterwards replaces it. The rename never replaces anything. A regular file moved aside is noted in
    a record beside it (".<name>.kept-copies"), and of the copies so noted only the newest
    maxKeptAsideCopies stay, newest by when they were made, never by their names. Nothing else is ever
    removed: not a folder, link or FIFO moved aside (the user's, kept as they were), not an entry named like
    a copy that the record does not name, not a noted copy that was changed or replaced since. Returns the
    new path, or juce::File() when nothing was at the path or it could not be moved. The user is told
    through TakeKeptAsideReports.
*/
juce::File KeepAside(const juce::File& file, const juce::Time& now = juce::Time::getCurrentTime());

/** Whether `entry` (links followed) is something KeepAside moved aside from `file`'s path and that still stands
    as it was kept: a folder the program keeps for the user, never to be taken for anything else. */
bool IsKeptCopy(const juce::File& file, const juce::File& entry);

/** Removes the temporary files that a killed save left beside file, or beside the file its link leads to:
    WriteFileAtomically's (".<name>.tmp-<hex>") and JUCE's ("<name without extension>_temp<hex><extension>"). */
void RemoveLeftoverTemporaries(const juce::File& file);

/** One text per file kept aside since the last call, naming the file and its copy, and each text handed to
    ReportKeptAside; clears the list. */
juce::StringArray TakeKeptAsideReports();

/** Adds a text to what TakeKeptAsideReports gives, for a file kept under another name by other means than
    KeepAside (the caller has written it to the log). Any thread. */
void ReportKeptAside(const juce::String& report);

/** How many of the reports one box names before it only counts the rest. */
inline constexpr int keptAsideNamedInBox = 3;
/** The longest line, in characters, a box shows of one report: a longer one is cut in its middle. */
inline constexpr int keptAsideLineLimit = 240;

/**
    The lines one box tells the reports in, so that the box fits on the screen however many there are: each
    report when they are few; otherwise how many files were kept aside, the first few reports and how many
    more there are (the log has each). Every report line is cut in its middle to keptAsideLineLimit.
*/
juce::StringArray KeptAsideBoxLines(const juce::StringArray& reports);

/** Why nothing can be saved in folder, or an empty text when a file can be created there. A missing folder
    is made with its parents, or with makeMissing false is left missing and its nearest existing parent is
    probed instead. The probe file is removed again. */
juce::String FolderWriteProblem(const juce::File& folder, bool makeMissing = true);

/** Writes the document that makeText() builds to the path with WriteFileAtomically; false when either fails. */
template <typename MakeText>
bool SaveDocument(const std::string& path, MakeText&& makeText)
{
    std::string text;
    try
    {
        text = makeText();
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (!BytesAreUtf8(path))
        return false; // JUCE would name another file
    return WriteFileAtomically(juce::File(StringFromBytes(path)), text);
}

/**
    Hands a file's contents to parse(text, record) unless the file cannot be read or is longer than maxBytes;
    then the record is reset to a default one and the result is false.
*/
template <typename Record, typename Parse>
bool ReadDocument(const juce::File& file, size_t maxBytes, Record& record, Parse&& parse)
{
    std::string text;
    if (files::ReadRegularFile(file, maxBytes, text) != files::WholeReadResult::ok)
    {
        record = Record();
        return false;
    }
    return parse(std::move(text), record);
}

} // namespace plexo
