#pragma once
// The fonts the toolkit lists are a snapshot the program makes for the session: a folder of its own, holding
// one link per font file it checked, under a plain name it makes up ("00001.ttf"). The toolkit is given that
// folder alone, so what it walks cannot change between the program's check and its own read (a file added to
// a font folder meanwhile is not in it, whatever its name), it never reads a name from the user's folders, and
// it walks each font file once, however many paths lead to it. Each file is held open for the session and its
// link leads to that descriptor (/proc/self/fd), so the toolkit reads the file the program checked, also when
// it is removed or replaced after the check (before a face first drawn is made from it, too); a file the user
// may not read, or no longer a plain file, is left out. Where no descriptor can be held (no /proc, no room
// under the limit of open files), the link leads to the file's path.
//
// The folder lies in the user's runtime folder ($XDG_RUNTIME_DIR/TALO; else ~/.cache/TALO; else the
// temporary folder), made private, named with the process's id; it goes at the end of the process, and the
// snapshots of processes that ended without taking theirs away are taken away by the next start.

#include <optional>
#include <string>
#include <vector>

namespace plexo {

/** Makes (once per process) the session's snapshot folder and, inside it, the subfolder of that plain name
    holding a link to each of the files (absolute paths, as bytes); its path, or none when no folder could
    be made. A name used before is made anew. */
std::optional<std::string> SnapshotOfFontFiles(const std::string& name, const std::vector<std::string>& files);

/** Takes the session's snapshot folder away (its links, never what they lead to). At the end of the process. */
void RemoveFontSnapshot();

} // namespace plexo
