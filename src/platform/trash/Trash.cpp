/*
 * Holds the process-wide Trash service and compares paths after resolving their links. A null
 * pointer stands for the Linux service, built on first use; SetTrash swaps the pointer atomically
 * and returns the old one, which lets nested installs be undone in reverse order.
 */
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

std::string CanonicalPath(const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};
    // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.getFullPathName().toRawUTF8(), nullptr),
                                                         &std::free);
    return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

bool IsDirectChildOf(const juce::File& item, const juce::File& folder)
{
    // Compared by bytes: what a link resolves to may be no UTF-8, which JUCE's path steps cannot take.
    const auto itemPath = CanonicalPath(item);
    const auto folderPath = CanonicalPath(folder);
    const auto slash = itemPath.rfind('/');
    if (itemPath.empty() || folderPath.empty() || itemPath == folderPath || slash == std::string::npos)
        return false;
    // For /a/b the part before the last slash, /a, must equal the folder; for /a the slash itself
    // is kept and compared with "/".
    return itemPath.compare(0, slash == 0 ? 1 : slash, folderPath) == 0;
}

} // namespace plexo::trash
