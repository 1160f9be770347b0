#pragma once
// Paths compared and walked by their bytes. JUCE's string steps assume UTF-8: over a byte that is no UTF-8 one
// step counts characters one way and another cuts them another, so File::getParentDirectory of such a path can
// give a path no shorter (or longer) than its own, and File::isAChildOf, which recurses through it, never ends.
// These give the same answers as JUCE's for UTF-8 paths and always end.

#include "core/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace plexo {

/** Whether the file is the folder or lies inside it, by the paths' bytes. */
inline bool IsSameOrInside(const juce::File& file, const juce::File& folder)
{
    const std::string_view f = file.getFullPathName().toRawUTF8(), d = folder.getFullPathName().toRawUTF8();
    if (d.empty() || f.size() < d.size() || f.compare(0, d.size(), d) != 0)
        return false;
    return f.size() == d.size() || d.back() == '/' || f[d.size()] == '/';
}

/** Whether the file lies inside the folder (not the folder itself), by the paths' bytes. */
inline bool IsInside(const juce::File& file, const juce::File& folder)
{
    return IsSameOrInside(file, folder)
           && std::strlen(file.getFullPathName().toRawUTF8()) != std::strlen(folder.getFullPathName().toRawUTF8());
}

/** The folder holding the file, one step up; a file with no shorter parent (the root, or a path JUCE cannot
    step up by) gives the empty File, which is inside nothing, so a walk up ends there. */
inline juce::File ParentStep(const juce::File& file)
{
    const auto parent = file.getParentDirectory();
    const auto length = [](const juce::File& f) { return std::strlen(f.getFullPathName().toRawUTF8()); };
    return length(parent) < length(file) ? parent : juce::File();
}

/** The last step of a path without its extension, by bytes: what follows the last "/", up to its last ".". */
inline juce::String PathStemOf(const juce::String& path)
{
    std::string_view s = path.toRawUTF8();
    if (const auto slash = s.rfind('/'); slash != std::string_view::npos)
        s.remove_prefix(slash + 1);
    if (const auto dot = s.rfind('.'); dot != std::string_view::npos)
        s = s.substr(0, dot);
    return StringFromBytes(s);
}

/** Whether JUCE hands the path back to the system as the bytes it holds: true for UTF-8, which its string steps
    assume. A path that is not is refused where it enters, with a message naming it as ValidUtf8 shows it. */
inline bool PathIsUsable(const juce::File& file) { return IsValidUtf8(file.getFullPathName()); }

/** The file that an absolute path kept or given as text (a stored value, a device's answer) names, or the
    empty File when the path is relative or no UTF-8: JUCE's path steps would read other bytes as other text,
    and measure and copy them apart. Such a path is kept as it stands but used for nothing. */
inline juce::File FileOfStoredPath(const juce::String& path)
{
    if (!path.startsWithChar('/') || !IsValidUtf8(path))
        return {};
    return juce::File(path);
}

/** The steps of an absolute path, by bytes; none when the path is relative, is no UTF-8, or holds an empty,
    "." or ".." step (a path is taken as written, never resolved). */
inline std::vector<std::string_view> PlainPathSteps(std::string_view path)
{
    std::vector<std::string_view> steps;
    if (path.empty() || path.front() != '/' || !BytesAreUtf8(path))
        return {};
    for (size_t at = 1; at <= path.size();)
    {
        const size_t end = std::min(path.find('/', at), path.size());
        const auto step = path.substr(at, end - at);
        if (step.empty() || step == "." || step == "..")
            return {};
        steps.push_back(step);
        at = end + 1;
    }
    return steps;
}

/**
    Where a stored full path to a file of one of the program's own folders is found again now. The folder is
    known in the stored path by its own last `anchorSteps` names (the names a move of the home, a copy or a
    moved Documents folder leaves as they were), and the `stepsBelow` steps after them name the file below
    it: those are looked up under the folder as it is now. The empty File when the stored path has no such
    shape: a path outside the program's folders, or one with empty, "." or ".." steps. Nothing is looked at
    on the disk; the caller decides whether what stands there now is the file.
*/
inline juce::File FoundAgainUnder(const juce::String& stored, const juce::File& folderNow, size_t anchorSteps,
                                  size_t stepsBelow)
{
    const std::string_view folderPath = folderNow.getFullPathName().toRawUTF8();
    const auto folder = PlainPathSteps(folderPath);
    const auto steps = PlainPathSteps(stored.toRawUTF8());
    if (anchorSteps == 0 || stepsBelow == 0 || folder.size() < anchorSteps
        || steps.size() < anchorSteps + stepsBelow)
        return {};
    const size_t first = steps.size() - stepsBelow - anchorSteps;
    for (size_t k = 0; k < anchorSteps; ++k)
        if (steps[first + k] != folder[folder.size() - anchorSteps + k])
            return {};
    std::string now(folderPath);
    for (size_t k = steps.size() - stepsBelow; k < steps.size(); ++k)
        now.append("/").append(steps[k]);
    return juce::File(StringFromBytes(now));
}

} // namespace plexo
