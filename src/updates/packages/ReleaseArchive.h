#pragma once
// The checks an application release archive passes before anything of it is used: its detached Ed25519ph
// signature against the configured release key, and names and kinds of its entries. Unpacking writes only into
// a folder it creates itself, and records everything it creates so a cancel can take back exactly that.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace plexo {

inline constexpr size_t kReleaseSignatureBytes = 64;
inline constexpr std::int64_t kMaxReleaseSignatureDownload = 4096;

/** The 32-byte release key from its 64 hex digits (surrounding blanks ignored); none for any other text. */
std::optional<std::array<std::uint8_t, 32>> ParseReleaseKey(const juce::String& hex);

/** Whether `signature` (exactly 64 bytes) is the Ed25519ph signature of the file's bytes under the key given
    as hex. Streams the file; false when the key is missing or malformed, the file unreadable, or `cancel`
    becomes true while reading. */
bool VerifyReleaseSignature(const juce::File& archive, const juce::MemoryBlock& signature, const juce::String& keyHex,
                            const std::atomic<bool>* cancel = nullptr);
/** The same over an archive already opened, read from its start and left at its start, so that what is
    unpacked afterwards is what was verified. */
bool VerifyReleaseSignature(juce::InputStream& archive, const juce::MemoryBlock& signature, const juce::String& keyHex,
                            const std::atomic<bool>* cancel = nullptr);

/** Whether an entry name may be unpacked: not empty, relative, without backslashes and without ".." or "."
    components. */
bool IsSafeArchiveEntryName(const juce::String& name);

/** Whether every entry of the archive may be unpacked: at least one entry, every name safe, and only plain
    files and folders (no symbolic links or other special files). */
bool IsUnpackableArchive(const juce::ZipFile& zip);

/** The first path component of the first entry; empty when there is no entry or its name is not safe. */
juce::String FirstEntryComponent(const juce::ZipFile& zip);

/** Creates "<name>", else "<name> (2)", "<name> (3)" … in `parent`, never reusing a folder that exists.
    Returns the folder, or a default File when none could be made. */
juce::File CreateFreshFolder(const juce::File& parent, const juce::String& name);

/** Unpacks every entry of an archive that passed IsUnpackableArchive into `folder`, creating files and
    folders that must not exist yet, at most `maxBytes` in all. Everything created is appended to `created`
    (parents before children). False at the first entry that fails or when the bound is exceeded. */
bool UnpackArchive(juce::ZipFile& zip, const juce::File& folder, std::int64_t maxBytes, juce::Array<juce::File>& created);

/** Deletes the files and (empty) folders in `created`, last first; true when none of them is left. */
bool DeleteCreated(const juce::Array<juce::File>& created);

} // namespace plexo
