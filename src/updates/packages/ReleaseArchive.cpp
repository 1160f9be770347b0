/*
 * Checks that a release archive carries the right signature and holds only entries that may be
 * unpacked, then unpacks it while keeping a list by which everything can be removed again. The
 * signature check reads the whole stream and rewinds it, so a zip reader can be put over the very
 * stream that was checked. IsUnpackableArchive judges all entries before anything is written, and
 * CreateFreshFolder supplies the destination. UnpackArchive appends each path it creates to the
 * caller's list, also when it fails halfway, and DeleteCreated walks that list backwards.
 */
#include "updates/packages/ReleaseArchive.h"
#include "core/PathBytes.h"

#include "platform/files/RegularFile.h"

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace plexo {
namespace {

bool SodiumReady()
{
    // The static runs sodium_init once, even with several threads arriving together. It returns 1
    // when the library was already initialised, so anything from 0 up counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

/** Unix file type bits of an entry (0 when the archive did not record any). */
std::uint32_t EntryFileType(const juce::ZipFile::ZipEntry& entry) { return (entry.externalFileAttributes >> 28) & 0xfu; }

bool IsFolderEntry(const juce::ZipFile::ZipEntry& entry) { return entry.filename.endsWithChar('/'); }

struct FileCloser
{
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::optional<std::array<std::uint8_t, 32>> ParseReleaseKey(const juce::String& hex)
{
    const auto text = hex.trim();
    // Checked before converting, because getHexValue32 skips characters that are no hex digits
    // instead of failing.
    if (text.length() != 64 || !text.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    std::array<std::uint8_t, 32> key {};
    for (int i = 0; i < 32; ++i)
        key[size_t(i)] = std::uint8_t(text.substring(i * 2, i * 2 + 2).getHexValue32());
    return key;
}

bool VerifyReleaseSignature(juce::InputStream& in, const juce::MemoryBlock& signature, const juce::String& keyHex,
                            const StopCheck& stop)
{
    const auto key = ParseReleaseKey(keyHex);
    // The exact size matters: crypto_sign_final_verify reads 64 bytes from the pointer and is
    // given no length.
    if (!key || signature.getSize() != kReleaseSignatureBytes || !SodiumReady() || !in.setPosition(0))
        return false;
    const auto stopped = [&stop] { return stop != nullptr && stop(); };
    // The multi-part form hashes the stream piece by piece, so memory use stays at the 1 MiB
    // buffer whatever the archive's size.
    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;)
    {
        if (stopped())
            return false;
        const int n = in.read(buffer.data(), int(buffer.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crypto_sign_update(&state, buffer.data(), size_t(n));
    }
    // A read of 0 bytes ended the loop, but that alone does not prove the end was reached. The
    // stream must also report no failure and stand at its full length.
    const auto* own = dynamic_cast<const plexo::files::RegularFileStream*>(&in);
    if ((own != nullptr && own->Failed()) || !in.isExhausted() || in.getPosition() != in.getTotalLength()
        || stopped())
        return false;
    // A failed rewind also counts as a refusal, since the caller would otherwise go on reading
    // from the end.
    return crypto_sign_final_verify(&state, static_cast<const unsigned char*>(signature.getData()), key->data()) == 0
           && in.setPosition(0);
}

bool VerifyReleaseSignature(const juce::File& archive, const juce::MemoryBlock& signature, const juce::String& keyHex,
                            const StopCheck& stop)
{
    files::OpenRules rules;
    rules.followLinks = false;
    const auto in = files::RegularFileStream::Open(archive, rules);
    return in != nullptr && VerifyReleaseSignature(*in, signature, keyHex, stop);
}

bool IsSafeArchiveEntryName(const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar('/') || name.containsChar('\\') || name.containsChar(0))
        return false;
    // "app/bin/" splits into "app", "bin" and an empty last part, which is dropped. "app//bin"
    // keeps its empty middle part and is refused.
    auto parts = juce::StringArray::fromTokens(name, "/", "");
    if (name.endsWithChar('/'))
        parts.remove(parts.size() - 1);  // a folder entry's trailing separator
    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return !parts.isEmpty();
}

bool IsUnpackableArchive(const juce::ZipFile& zip)
{
    if (zip.getNumEntries() <= 0)
        return false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink || !IsSafeArchiveEntryName(entry->filename))
            return false;
        // The Unix mode sits in the upper 16 bits: a plain file with mode 0100644 is stored as
        // 0x81A40000, and shifting by 28 leaves 0x8.
        const auto type = EntryFileType(*entry);
        if (type != 0 && type != 0x8 && type != 0x4)  // plain file or folder only
            return false;
        // UnpackArchive tells folders by the trailing slash alone, so a folder recorded without
        // one would be written as a file.
        if (type == 0x4 && !IsFolderEntry(*entry))
            return false;
    }
    return true;
}

juce::String FirstEntryComponent(const juce::ZipFile& zip)
{
    const auto* entry = zip.getNumEntries() > 0 ? zip.getEntry(0) : nullptr;
    if (entry == nullptr || !IsSafeArchiveEntryName(entry->filename))
        return {};
    // "Setup/bin/run" gives "Setup"; a name without a slash is returned whole.
    return entry->filename.upToFirstOccurrenceOf("/", false, false);
}

juce::File CreateFreshFolder(const juce::File& parent, const juce::String& name)
{
    for (int i = 1; i < 1000; ++i)
    {
        const auto folder = parent.getChildFile(i == 1 ? name : name + " (" + juce::String(i) + ")");
        std::error_code error;
        // create_directory is false for a folder (or anything else) that is already there.
        if (std::filesystem::create_directory(folder.getFullPathName().toStdString(), error))
            return folder;
        // False without an error means the name is taken, so the next number is tried. A real
        // error, such as a missing parent, would only repeat for every number.
        if (error)
            return {};
    }
    return {};
}

bool UnpackArchive(juce::ZipFile& zip, const juce::File& folder, std::int64_t maxBytes, juce::Array<juce::File>& created,
                   const StopCheck& stop)
{
    const auto stopped = [&stop] { return stop != nullptr && stop(); };
    // Counts unpacked bytes over all entries together, not per file.
    std::int64_t left = maxBytes;
    std::vector<char> buffer(1 << 16);
    // A folder that already exists is accepted but not recorded, so the list holds only what this
    // run made. The link check is separate because isDirectory follows links.
    const auto makeFolder = [&created](const juce::File& dir) {
        std::error_code error;
        if (std::filesystem::create_directory(dir.getFullPathName().toStdString(), error))
            created.add(dir);
        return !error && dir.isDirectory() && !dir.isSymbolicLink();
    };
    // An archive need not list its folders. For "a/b/c.txt" the walk upwards meets "a/b", then
    // "a"; inserting at the front turns that into "a", "a/b", so parents are made and recorded
    // first.
    const auto makeParents = [&](const juce::File& target) {
        juce::Array<juce::File> chain;
        for (auto dir = plexo::ParentStep(target); dir != folder; dir = plexo::ParentStep(dir))
        {
            if (dir == juce::File())
                return false;
            chain.insert(0, dir);
        }
        for (const auto& dir : chain)
            if (!makeFolder(dir))
                return false;
        return true;
    };

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (stopped() || entry == nullptr || !IsSafeArchiveEntryName(entry->filename))
            return false;
        const auto target = folder.getChildFile(entry->filename.trimCharactersAtEnd("/"));
        if (!plexo::IsInside(target, folder) || !makeParents(target))
            return false;
        if (IsFolderEntry(*entry))
        {
            if (!makeFolder(target))
                return false;
            continue;
        }
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        // "x": the file must not exist yet, so nothing already there is written through or replaced.
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.getFullPathName().toRawUTF8(), "wbx"));
        if (in == nullptr || out == nullptr)
            return false;
        // Recorded only once fopen has succeeded, so a file that was there before is never listed
        // for deletion, and before the first write, so a half-written one is.
        created.add(target);
        for (;;)
        {
            if (stopped())
                return false;
            const int n = in->read(buffer.data(), int(buffer.size()));
            if (n < 0)
                return false;
            if (n == 0)
                break;
            // Subtracted before writing, so the bound is never passed on disk. With 100000 bytes
            // allowed, a first chunk of 65536 leaves 34464, and a second full chunk fails
            // unwritten.
            left -= n;
            if (left < 0 || std::fwrite(buffer.data(), 1, size_t(n), out.get()) != size_t(n))
                return false;
        }
        // Buffered bytes may fail only here, and FileCloser ignores the result of fclose.
        if (std::fflush(out.get()) != 0)
            return false;
    }
    return true;
}

bool DeleteCreated(const juce::Array<juce::File>& created)
{
    bool allGone = true;
    // Parents were recorded before their children, so going backwards empties each folder before
    // its own turn.
    for (int i = created.size(); --i >= 0;)
    {
        const auto& f = created.getReference(i);
        if (f.exists() || f.isSymbolicLink())
            f.deleteFile();  // a folder goes only when empty
        // Judged by what is left rather than by deleteFile's result, so an item already gone
        // counts as success. A dangling link does not "exist", hence the second test.
        allGone = allGone && !f.exists() && !f.isSymbolicLink();
    }
    return allGone;
}

} // namespace plexo
