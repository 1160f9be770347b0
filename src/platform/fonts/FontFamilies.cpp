#include "platform/fonts/FontFamilies.h"

#include "platform/fonts/FontFolders.h"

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

namespace plexo {

namespace {

/** Whether the file lies inside one of the folders, by the paths' bytes. */
bool InsideOneOf(std::string_view file, const std::vector<std::string>& folders)
{
    for (const auto& folder : folders)
        if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0
            && (folder.back() == '/' || file[folder.size()] == '/'))
            return true;
    return false;
}

/** Whether the font configuration knows a font whose family (any of its names) is exactly `family`; with
    `folders`, only a font whose file lies in one of them counts. */
bool HasFamily(FcConfig* config, const juce::String& family, const std::vector<std::string>* folders)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    if (pattern == nullptr || objects == nullptr)
    {
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        if (objects != nullptr)
            FcObjectSetDestroy(objects);
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    bool found = false;
    // The configuration matches names without regard to case or blanks; the check wants the exact name.
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i)
    {
        FcChar8* file = nullptr;
        if (folders != nullptr
            && (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch
                || !InsideOneOf(reinterpret_cast<const char*>(file), *folders)))
            continue;
        FcChar8* name = nullptr;
        for (int n = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            found = std::string_view(reinterpret_cast<const char*>(name)) == family.toRawUTF8();
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

juce::StringArray InstalledFontFamiliesAmong(const juce::StringArray& wanted)
{
    juce::StringArray present;
    // Folders the program named from the font configuration are asked of the configuration, and a font counts
    // only in a folder the toolkit was given.
    const auto& handed = HandedFontFolders();
    const bool handedByProgram = !handed.empty() && !FontFoldersNamedByUser();
    if (const char* folders = std::getenv("JUCE_FONT_PATH"); !handedByProgram && folders != nullptr && *folders != 0)
    {
        // The toolkit's own list then covers only those folders, and it is the one that must hold them.
        const auto listed = juce::Font::findAllTypefaceNames();
        for (const auto& family : wanted)
            if (listed.contains(family, false))
                present.add(family);
        return present;
    }
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return present;
    for (const auto& family : wanted)
        if (HasFamily(config, family, handedByProgram ? &handed : nullptr))
            present.add(family);
    FcConfigDestroy(config);
    return present;
}

std::optional<LeftOutFontFolder> LeftOutFolderHoldingAnyOf(const juce::StringArray& families)
{
    for (const auto& folder : LeftOutFontFolders())
    {
        bool holds = false;
        ForEachFontFileBeneath(folder.folder, [&](const std::string& file) {
            int faces = 1;
            for (int face = 0; face < faces && !holds; ++face)
            {
                FcPattern* found = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()),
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
        if (holds)
            return folder;
    }
    return std::nullopt;
}

void ListSystemFontsWhenNoneIsListed()
{
    if (!juce::Font::findAllTypefaceNames().isEmpty())
        return;
    for (const auto& folder : ChooseFontFolders(SystemFontFolders()).folders)
        juce::Typeface::scanFolderForFonts(juce::File(StringFromBytes(folder)));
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
