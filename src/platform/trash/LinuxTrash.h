#pragma once
// The freedesktop.org Trash: an item on the home file system goes to $XDG_DATA_HOME/Trash (default
// ~/.local/share/Trash), one on another file system to $topdir/.Trash-$uid at the top of that file system.
// Each trashed item gets "files/<name>" and "info/<name>.trashinfo" with its original path
// (percent-encoded) and deletion date; a taken name gets the first free "<name>.<n>" (n from 2). Items
// are renamed, never copied, so nothing moves across file systems.

#include "platform/trash/Trash.h"

namespace plexo::trash {

class LinuxTrash final : public Trash
{
public:
    bool MoveToTrash(const juce::File& item) override;

    /** The Trash folder an item would go to ("" when none can be used). */
    static juce::File TrashFolderFor(const juce::File& item);
    /** The home Trash: $XDG_DATA_HOME/Trash when that is an absolute path, else ~/.local/share/Trash. */
    static juce::File HomeTrash();
    /** A path as the "Path=" line holds it: UTF-8 with every byte but letters, digits, "-_.~/"
        percent-encoded. */
    static juce::String EncodePath(const juce::String& path);

    static constexpr int maxNameAttempts = 10000;
};

} // namespace plexo::trash
