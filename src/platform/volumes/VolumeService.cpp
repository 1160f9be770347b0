/*
 * Holds two process-wide settings, the active volume service and the namespace, and turns a
 * namespace, identifier and size into a UUID. The service is an atomic pointer and the namespace
 * sits behind a mutex; parsing, hashing and printing touch neither.
 */
#include "platform/volumes/VolumeService.h"

#include "platform/volumes/LinuxVolumeService.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace plexo::volumes {

namespace {

std::atomic<VolumeService*> installed {nullptr};

VolumeService& LinuxService()
{
    // Built on the first call that finds no installed service; the language makes that
    // initialisation thread-safe.
    static LinuxVolumeService service;
    return service;
}

std::mutex namespaceMutex;
std::optional<VolumeUuid> configuredNamespace;

void PutLE32(std::uint8_t* out, std::uint32_t v) noexcept
{
    // Shifting fixes the byte order whatever the host's: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(v >> (8 * i));
}

} // namespace

VolumeService& GetVolumeService()
{
    if (auto* s = installed.load(std::memory_order_acquire))
        return *s;
    return LinuxService();
}

VolumeService* SetVolumeService(VolumeService* service)
{
    // Swap and read are one step, so the pointer returned is exactly the one replaced.
    return installed.exchange(service, std::memory_order_acq_rel);
}

std::optional<VolumeUuid> ParseVolumeNamespace(const juce::String& text)
{
    const auto digits = text.removeCharacters("- \t");
    if (digits.length() != 32 || !digits.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    VolumeUuid ns {};
    // The length check guarantees two digits per byte: a leading "1f" gives ns[0] = 0x1F.
    for (int i = 0; i < 16; ++i)
        ns[std::size_t(i)] = std::uint8_t(digits.substring(2 * i, 2 * i + 2).getHexValue32());
    return ns;
}

std::optional<VolumeUuid> GetVolumeNamespace()
{
    std::lock_guard<std::mutex> lock(namespaceMutex);
    return configuredNamespace;
}

std::optional<VolumeUuid> SetVolumeNamespace(const std::optional<VolumeUuid>& ns)
{
    std::lock_guard<std::mutex> lock(namespaceMutex);
    auto previous = configuredNamespace;
    configuredNamespace = ns;
    return previous;
}

VolumeUuid MakeVolumeUuid(const VolumeUuid& ns, std::uint32_t identifier, std::uint32_t sectors)
{
    std::array<std::uint8_t, 24> name {};
    std::copy(ns.begin(), ns.end(), name.begin());
    PutLE32(name.data() + 16, identifier);
    PutLE32(name.data() + 20, sectors);

    const juce::MD5 md5(name.data(), name.size());
    const auto digest = md5.getRawChecksumData();
    VolumeUuid uuid {};
    std::memcpy(uuid.data(), digest.getData(), uuid.size());
    // The high nibble becomes version 3 and the low one stays: 0xA7 turns into 0x37.
    uuid[6] = std::uint8_t((uuid[6] & 0x0F) | 0x30);
    uuid[8] = std::uint8_t((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

juce::String ToString(const VolumeUuid& uuid)
{
    juce::String text;
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text << "-";
        // Without padding, a byte of 5 would print as one digit and shorten its group.
        text << juce::String::toHexString(uuid[i]).paddedLeft('0', 2);
    }
    return text;
}

} // namespace plexo::volumes
