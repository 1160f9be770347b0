#pragma once
// The main window's fixed English texts (the translated ones are looked up by key).

namespace plexo::texts {

/** The release-notes page on the update host. */
inline constexpr const char* releaseNotesPath = "/notes/zenta/";

/** Shown when a recording's folder could not be moved to the Trash. */
inline constexpr const char* trashFailed = "The recording could not be moved to the Trash.";

/** Shown when an export ended in failure. */
inline constexpr const char* exportFailed = "The export failed.";

} // namespace plexo::texts
