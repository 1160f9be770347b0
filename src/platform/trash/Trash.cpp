#include "platform/trash/Trash.h"

#include "platform/trash/LinuxTrash.h"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace plexo::trash {

namespace {

std::atomic<Trash*> installed { nullptr };

Trash& LinuxService()
{
    static LinuxTrash trash;
    return trash;
}

} // namespace

Trash& GetTrash()
{
    if (auto* t = installed.load(std::memory_order_acquire))
        return *t;
    return LinuxService();
}

Trash* SetTrash(Trash* trash)
{
    return installed.exchange(trash, std::memory_order_acq_rel);
}

juce::String CanonicalPath(const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.getFullPathName().toRawUTF8(), nullptr),
                                                         &std::free);
    return resolved != nullptr ? juce::String::fromUTF8(resolved.get()) : juce::String();
}

bool IsDirectChildOf(const juce::File& item, const juce::File& folder)
{
    const auto itemPath = CanonicalPath(item);
    const auto folderPath = CanonicalPath(folder);
    if (itemPath.isEmpty() || folderPath.isEmpty() || itemPath == folderPath)
        return false;
    return juce::File(itemPath).getParentDirectory().getFullPathName() == folderPath;
}

} // namespace plexo::trash
