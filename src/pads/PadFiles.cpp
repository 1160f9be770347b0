#include "pads/PadFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace plexo {

namespace {

namespace fs = std::filesystem;

bool IsPadNumber(const fs::path& name)
{
    const auto text = name.string();
    if (text.empty() || text.size() > 2 || text[0] == '0')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const int n = std::stoi(text);
    return n >= 1 && n <= maxPadFolderNumber;
}

} // namespace

juce::File PadFolderToDelete(const juce::File& soundsFolder, const juce::String& filePath)
{
    if (soundsFolder == juce::File() || filePath.isEmpty() || !juce::File::isAbsolutePath(filePath))
        return {};

    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(soundsFolder.getFullPathName().toStdString()), error);
    if (error)
        return {};
    const fs::path parent = fs::weakly_canonical(fs::path(filePath.toStdString()), error).parent_path();
    if (error || parent.empty())
        return {};

    const fs::path relative = parent.lexically_relative(root);
    std::vector<fs::path> parts(relative.begin(), relative.end());
    const bool padFolder = parts.size() == 1 && IsPadNumber(parts[0]);
    const bool fileFolder = parts.size() == 2 && IsPadNumber(parts[0])
                            && (parts[1] == "Sound" || parts[1] == "Censor");
    if (!padFolder && !fileFolder)
        return {};
    return juce::File(juce::String(parent.string()));
}

void FlushFileSystem(const juce::File& folder)
{
    if (folder == juce::File())
    {
        ::sync();
        return;
    }
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        ::sync();
        return;
    }
    (void) ::syncfs(fd);
    ::close(fd);
}

juce::File NumberedChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension, int n)
{
    return folder.getChildFile(n < 2 ? base + extension : base + " (" + juce::String(n) + ")" + extension);
}

juce::File FreeChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    juce::File f = NumberedChildFile(folder, base, extension, 1);
    for (int n = 2; f.exists(); ++n)
        f = NumberedChildFile(folder, base, extension, n);
    return f;
}

} // namespace plexo
