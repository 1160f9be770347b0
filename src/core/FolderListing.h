#pragma once
// Folders listed by the bytes of their entries' names. JUCE's own listing makes each name into a string
// without measuring it, and a name that is no UTF-8 (an overlong form, a legacy 8-bit encoding, a cut
// sequence) is measured one way and copied another: it overruns the heap. Here the names are read as bytes
// and only those that are UTF-8 become juce::Files; the others are passed over before JUCE sees them.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plexo {

/** What a listing gives: juce::File::findFiles, findDirectories or both, optionally with ignoreHiddenFiles
    (names beginning with "."); entries whose names do not end with nameEnd are passed over. Links are
    followed to tell a folder from a file, as JUCE's own listing does; with followLinks false a link is
    listed as a file. */
struct ListingRules
{
    int whatToLookFor = juce::File::findFiles;
    std::string nameEnd;
    bool followLinks = true;
};

/** One folder's entries, read one at a time. A folder whose own path is no UTF-8 lists nothing. */
class FolderListing
{
public:
    FolderListing(const juce::File& folder, ListingRules rules);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    /** The next entry that the rules let through, or false once there is none. */
    bool Next(juce::File& entry);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    ListingRules rules;
    std::string folderBytes;
};

/** Every entry of the folder that the rules let through, in the order the system gives them. */
std::vector<juce::File> ListFolder(const juce::File& folder, ListingRules rules);

/** Whether the folder can be read and holds no entry at all, whatever its entries' names. */
bool FolderIsEmpty(const juce::File& folder);

} // namespace plexo
