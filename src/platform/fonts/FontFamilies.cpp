#include "platform/fonts/FontFamilies.h"

#include "platform/fonts/FontFolders.h"
#include "platform/fonts/FontSnapshot.h"

#include "core/Utf8Text.h"

#include <juce_graphics/juce_graphics.h>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

juce::StringArray InstalledFontFamiliesAmong(const juce::StringArray& wanted)
{
    // The toolkit's own list, made from the snapshot it was handed: what it will draw with. The font
    // configuration is not asked, as it walks the user's folders by itself, every path to them.
    WaitForFontList();
    const auto listed = juce::Font::findAllTypefaceNames();
    juce::StringArray present;
    for (const auto& family : wanted)
        if (listed.contains(family, false))
            present.add(family);
    return present;
}

namespace {

/** A font file opened for a read that cannot wait: without blocking (a pipe put in its place since the walk
    would hold the open for good), and kept only when it is a plain file. */
class OpenedFontFile
{
public:
    explicit OpenedFontFile(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0)
            return;
        // The font library opens the name again: the descriptor's own name under /proc is the file just
        // checked, whatever takes its path meanwhile. Without /proc, the path checked a moment ago.
        const std::string own = "/proc/self/fd/" + std::to_string(fd);
        const int again = ::open(own.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (again >= 0)
            ::close(again);
        name = again >= 0 ? own : path;
    }
    ~OpenedFontFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenedFontFile(const OpenedFontFile&) = delete;
    OpenedFontFile& operator=(const OpenedFontFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    /** The name the font library is to open. */
    const std::string& Name() const { return name; }

private:
    int fd = -1;
    std::string name;
};

} // namespace

bool FontFilesBeneathHoldAnyOf(const std::string& folder, const juce::StringArray& families)
{
    bool holds = false;
    ForEachFontFileBeneath(folder, [&](const std::string& path) {
        const OpenedFontFile file(path);
        int faces = file.IsOpen() ? 1 : 0;
        for (int face = 0; face < faces && !holds; ++face)
        {
            FcPattern* found = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.Name().c_str()),
                                               static_cast<unsigned>(face), nullptr, &faces);
            if (found == nullptr)
                break;
            FcChar8* name = nullptr;
            for (int n = 0; !holds && FcPatternGetString(found, FC_FAMILY, n, &name) == FcResultMatch; ++n)
                for (const auto& family : families) // by bytes: the file's names are outside input
                    holds = holds || std::string_view(reinterpret_cast<const char*>(name)) == family.toRawUTF8();
            FcPatternDestroy(found);
        }
        return !holds;
    });
    return holds;
}

std::optional<LeftOutFontFolder> LeftOutFolderHoldingAnyOf(const juce::StringArray& families)
{
    for (const auto& folder : LeftOutFontFolders())
        if (FontFilesBeneathHoldAnyOf(folder.folder, families))
            return folder;
    return std::nullopt;
}

void ListSystemFontsWhenNoneIsListed()
{
    if (!juce::Font::findAllTypefaceNames().isEmpty())
        return;
    // Through a snapshot of their own, as the toolkit's first list.
    if (const auto snapshot = SnapshotOfFontFiles("system", ChooseFontFolders(SystemFontFolders()).files))
        juce::Typeface::scanFolderForFonts(juce::File(StringFromBytes(*snapshot)));
}

namespace {

/** The listing thread; one still running when the process ends is waited for, never left joinable. */
struct ListingThread
{
    std::thread thread;
    ~ListingThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

std::mutex listingLock;
ListingThread listing;                   // under listingLock
bool listingStarted = false;             // under listingLock
std::atomic<bool> listingPending { false }; // a listing thread may still run (set before it starts)

} // namespace

void ListFontsInBackground()
{
    std::lock_guard<std::mutex> guard(listingLock);
    if (listingStarted)
        return;
    listingStarted = true;
    listingPending.store(true, std::memory_order_release);
    listing.thread = std::thread([] { juce::Font::findAllTypefaceNames(); });
}

void WaitForFontList()
{
    if (!listingPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(listingLock);
    if (listing.thread.joinable())
        listing.thread.join();
    listingPending.store(false, std::memory_order_release);
}

} // namespace plexo
