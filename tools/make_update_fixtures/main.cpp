// Writes the application-update test fixtures: a test release key pair (and a second, unrelated key), small
// zip archives of the shapes the updater must accept or refuse, and their detached signatures.
//
//   make_update_fixtures <folder>
//
// Keys come from fixed seeds, and the archives carry fixed dates, so the output is the same on every run.
// These keys sign test fixtures only.

#include <sodium.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The kind changes only the mode and attribute bits in the central directory; names and data are
// written the same way for all three.
enum class Kind { File, Folder, Link };

// MakeZip copies the name unchanged, so a folder must bring its own trailing slash, as in
// "Notes/", with empty data.
struct Entry
{
    std::string name;
    Kind kind;
    std::string data;  ///< the file's bytes, or a link's target
};

// Zip fields are little-endian, so the low byte goes first; bits above 16 are dropped.
void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04, the mark of a local header.
void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

/** A zip of stored (uncompressed) entries, made on a Unix system, with each entry's mode and type. */
Bytes MakeZip(const std::vector<Entry>& entries)
{
    // The DOS year counts from 1980, so 45 gives 2025; month and day are both 1.
    constexpr std::uint32_t dosTime = 0, dosDate = (45u << 9) | (1u << 5) | 1u;  // 2025-01-01 00:00
    // Both parts grow in the same loop, but the central directory must follow the last entry, so
    // it is held apart until then.
    Bytes out, central;
    for (const auto& e : entries)
    {
        // Taken before the local header is written, as the central record must point at its start.
        // In "good" the first entry is at 0 and the second at 66: 30 header bytes, 13 of name, 23
        // of data.
        const auto offset = std::uint32_t(out.size());
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        const auto size = std::uint32_t(e.data.size());
        const std::uint32_t mode = e.kind == Kind::Folder ? 040755u : e.kind == Kind::Link ? 0120777u : 0100644u;
        // The Unix mode sits in the upper 16 bits and the DOS folder flag in the low byte: a file
        // gives 0x81A40000, a folder 0x41ED0010.
        const std::uint32_t external = (mode << 16) | (e.kind == Kind::Folder ? 0x10u : 0u);

        Put32(out, 0x04034b50);
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, dosTime);
        Put16(out, dosDate);
        Put32(out, crc);
        // Compressed and uncompressed size are equal because the entry is stored.
        Put32(out, size);
        Put32(out, size);
        Put16(out, std::uint32_t(e.name.size()));
        Put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());

        Put32(central, 0x02014b50);
        // The high byte 3 names Unix as the origin, which tells a reader to take the mode, and
        // with it the link type, from the external attributes.
        Put16(central, (3u << 8) | 20u);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, dosTime);
        Put16(central, dosDate);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, std::uint32_t(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, external);
        Put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    // Must be read before the append below. With no entries it is 0 and the archive is just the
    // 22-byte end record.
    const auto centralOffset = std::uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, std::uint32_t(entries.size()));
    Put16(out, std::uint32_t(entries.size()));
    Put32(out, std::uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

struct KeyPair
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

// The seed counts up from `first`: 1 gives bytes 1 to 32, 101 gives 101 to 132. Changing a start
// value changes the keys and every signature made with them.
KeyPair KeyFromSeed(unsigned char first)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (size_t i = 0; i < sizeof seed; ++i)
        seed[i] = static_cast<unsigned char>(first + i);
    KeyPair k;
    crypto_sign_seed_keypair(k.pk, k.sk, seed);
    return k;
}

/** The release signature: Ed25519ph over the whole archive (libsodium's multi-part API). */
Bytes SignPrehashed(const Bytes& data, const KeyPair& key)
{
    crypto_sign_state state;
    // The multi-part calls hash the data first and sign the hash, so the result differs from a
    // one-shot signature of the same bytes with the same key.
    crypto_sign_init(&state);
    crypto_sign_update(&state, data.data(), data.size());
    Bytes sig(crypto_sign_BYTES);
    crypto_sign_final_create(&state, sig.data(), nullptr, key.sk);
    return sig;
}

/** A plain Ed25519 signature, which the updater must not accept. */
Bytes SignOneShot(const Bytes& data, const KeyPair& key)
{
    Bytes sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), key.sk);
    return sig;
}

std::string Hex(const unsigned char* data, size_t size)
{
    // sodium_bin2hex also writes a closing NUL, so the buffer has one extra character, removed
    // afterwards: a 32-byte key needs 65 and yields 64.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), data, size);
    text.pop_back();
    return text;
}

// The folder must already exist: a stream that fails to open ignores the write and converts to
// false.
bool Write(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

bool WriteText(const std::string& path, const std::string& text) { return Write(path, Bytes(text.begin(), text.end())); }

} // namespace

int main(int argc, char** argv)
{
    // sodium_init returns 1 when already initialised, so only a negative result counts as failure.
    if (argc != 2 || sodium_init() < 0)
    {
        std::fprintf(stderr, "usage: make_update_fixtures <folder>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const auto release = KeyFromSeed(1), other = KeyFromSeed(101);
    bool ok = WriteText(dir + "test-key.pub", Hex(release.pk, sizeof release.pk) + "\n")
              && WriteText(dir + "test-key.sec", Hex(release.sk, sizeof release.sk) + "\n");

    const std::string installer = "test installer package\n";
    // Each name becomes the archive's file name. Entry names go in exactly as spelled, so "../", a
    // leading "/" and the single backslash of "..\\" reach the reader intact.
    const struct
    {
        const char* name;
        std::vector<Entry> entries;
    } archives[] = {
        { "good", { { "Installer.pkg", Kind::File, installer }, { "Notes/", Kind::Folder, "" },
                    { "Notes/readme.txt", Kind::File, "read me\n" } } },
        { "dot-dot", { { "Installer.pkg", Kind::File, installer }, { "../escape.txt", Kind::File, "escaped\n" } } },
        { "absolute", { { "Installer.pkg", Kind::File, installer }, { "/tmp/plexo-abs.txt", Kind::File, "absolute\n" } } },
        { "backslash", { { "Installer.pkg", Kind::File, installer }, { "..\\escape.txt", Kind::File, "escaped\n" } } },
        { "symlink", { { "Installer.pkg", Kind::Link, "../escape.txt" } } },
        { "folder-first", { { "Plexo.app/", Kind::Folder, "" }, { "Plexo.app/Contents/Info.plist", Kind::File, "plist\n" } } },
        { "empty", {} },
        { "odd-name", { { "Setup$(id>pwned).pkg", Kind::File, installer } } },
    };
    for (const auto& a : archives)
    {
        const auto zip = MakeZip(a.entries);
        const std::string path = dir + a.name + ".zip";
        // The signature covers the same in-memory bytes that are written. Once `ok` is false,
        // later writes are skipped and the failure is kept for the exit code.
        ok = ok && Write(path, zip) && Write(path + ".sig", SignPrehashed(zip, release));
        if (std::string(a.name) == "good")
            ok = ok && Write(path + ".oneshot.sig", SignOneShot(zip, release))
                 && Write(path + ".other-key.sig", SignPrehashed(zip, other));
    }
    if (!ok)
    {
        std::fprintf(stderr, "make_update_fixtures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
