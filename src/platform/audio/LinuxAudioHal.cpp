/*
 * Keeps a snapshot of the cards and virtual devices present, and beside it a table of aggregates
 * that exist only in this object. Rescan builds the snapshot from text files and the virtual
 * device list, giving a UID the same id whenever it reappears. Aggregates store their sub-devices
 * as UIDs, which are matched against the snapshot when asked for, so a card may come and go
 * without the aggregate changing. Input volumes bypass the snapshot and go to an ALSA mixer opened
 * for the single call. Public methods that touch shared state take the mutex, and the private
 * helpers rely on it being held.
 */
#include "platform/audio/LinuxAudioHal.h"
#include "core/PathBytes.h"

#include "core/NumberText.h"

#include "platform/audio/MakerAudioIdentity.h"
#include "platform/audio/VirtualAudioDriver.h"
#include "platform/files/RegularFile.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace plexo {
namespace {

constexpr std::size_t kMaxProcFileBytes = 64 * 1024; // procfs and sysfs texts are far smaller
constexpr int kMaxCards = 32; // ALSA's own limit
constexpr int kMaxStreamsPerCard = 16;

/** Reads at most limit bytes of a text file; empty optional when it cannot be opened. */
std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t limit = kMaxProcFileBytes)
{
    std::string text;
    if (!files::ReadRegularFilePrefix(FileOfStoredPath(StringFromBytes(path.native())), limit, text))
        return std::nullopt;
    return text;
}

// A file that cannot be read and one whose first line is blank both give empty text, so callers
// test only for emptiness.
juce::String ReadLine(const fs::path& path)
{
    auto text = ReadSmallFile(path, 4096);
    if (!text)
        return {};
    return TextFromBytes(*text).upToFirstOccurrenceOf("\n", false, false).trim();
}

struct CardLine
{
    int number = -1;
    juce::String id;
    juce::String shortName;
};

/** The cards of /proc/asound/cards: " N [id             ]: driver - short name", then a long-name line. */
std::vector<CardLine> ParseCards(const juce::String& text)
{
    std::vector<CardLine> cards;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        const auto trimmed = line.trimStart();
        // Only a card's first line starts with a digit and holds a bracket; this drops the
        // long-name line below it. For example " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
        // gives number 0, id "PCH" and short name "HDA Intel PCH".
        if (trimmed.isEmpty() || !juce::CharacterFunctions::isDigit(trimmed[0]) || !trimmed.contains("["))
            continue;
        CardLine card;
        card.number = trimmed.getIntValue();
        if (card.number < 0 || card.number >= kMaxCards)
            continue;
        card.id = trimmed.fromFirstOccurrenceOf("[", false, false).upToFirstOccurrenceOf("]", false, false).trim();
        // The split is at " - " with its spaces, so a hyphen inside the driver name, as in
        // "HDA-Intel", does not cut the text early.
        card.shortName = trimmed.fromFirstOccurrenceOf("]:", false, false).fromFirstOccurrenceOf(" - ", false, false).trim();
        cards.push_back(card);
    }
    return cards;
}

/** Largest channel count of one direction ("Playback:" or "Capture:") of a USB stream file; 0 without it. */
int StreamChannels(const juce::String& text, const juce::String& section)
{
    int channels = 0;
    bool inSection = false;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // A line without indentation is a heading and decides whether the indented lines after it
        // count. Any other heading therefore ends the wanted section.
        if (line.isNotEmpty() && !juce::CharacterFunctions::isWhitespace(line[0]))
        {
            inSection = line.trim() == section;
            continue;
        }
        const auto t = line.trim();
        // A section can list several alternate settings with their own channel counts. Settings of
        // 2 and 4 channels give 4, and a number outside 0 to 64 is clamped first.
        if (inSection && t.startsWith("Channels:"))
            channels = std::max(channels, juce::jlimit(0, 64, t.fromFirstOccurrenceOf(":", false, false).trim().getIntValue()));
    }
    return channels;
}

/** A path resolved through its links, only when it stays inside the root. */
std::optional<fs::path> ResolveInside(const fs::path& path, const fs::path& root)
{
    std::error_code ec;
    // Canonical paths need an existing target, so a missing link ends here as an empty result. The
    // error code overload keeps that from throwing.
    const auto resolved = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    const auto canonicalRoot = fs::canonical(root, ec);
    if (ec)
        return std::nullopt;
    auto r = canonicalRoot.begin();
    auto p = resolved.begin();
    // Comparison is by whole path components, not by characters, so "/tmp/root2" does not count as
    // inside "/tmp/root". An empty component, which a trailing slash would produce, ends the root
    // early.
    for (; r != canonicalRoot.end() && !r->empty(); ++r, ++p)
        if (p == resolved.end() || *p != *r)
            return std::nullopt;
    return resolved;
}

// The ALSA mixer of one card, for input volumes. Element 0 is every channel, 1 and 2 the first two.
class CaptureMixer
{
public:
    explicit CaptureMixer(int card)
    {
        // On failure the handle is set to null, because the destructor closes whatever is not
        // null.
        if (snd_mixer_open(&mixer, 0) < 0)
        {
            mixer = nullptr;
            return;
        }
        const auto name = "hw:" + std::to_string(card);
        // A failure here leaves the mixer open for the destructor to close and the element null.
        // Has, Get, Set and Range then all report that there is nothing to control.
        if (snd_mixer_attach(mixer, name.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0
            || snd_mixer_load(mixer) < 0)
            return;
        // The first active element whose capture volume has a real decibel range is taken. One
        // with equal ends is passed over, since it could not be adjusted.
        for (auto* e = snd_mixer_first_elem(mixer); e != nullptr; e = snd_mixer_elem_next(e))
            if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_capture_volume(e))
            {
                long lo = 0, hi = 0;
                if (snd_mixer_selem_get_capture_dB_range(e, &lo, &hi) == 0 && hi > lo)
                {
                    elem = e;
                    break;
                }
            }
    }
    ~CaptureMixer()
    {
        if (mixer != nullptr)
            snd_mixer_close(mixer);
    }
    // A copy would hold the same mixer handle and close it a second time.
    CaptureMixer(const CaptureMixer&) = delete;
    CaptureMixer& operator=(const CaptureMixer&) = delete;

    bool Has(unsigned element) const
    {
        if (elem == nullptr || element > 2)
            return false;
        // Element 0 needs no channel check, as it stands for the control as a whole. Elements 1
        // and 2 exist only when the control has that capture channel.
        return element == 0 || snd_mixer_selem_has_capture_channel(elem, Channel(element)) != 0;
    }
    std::optional<float> Get(unsigned element) const
    {
        long value = 0;
        // Reading element 0 returns the front left level, because Channel maps everything but 2 to
        // that side.
        if (!Has(element) || snd_mixer_selem_get_capture_dB(elem, Channel(element), &value) < 0)
            return std::nullopt;
        // ALSA counts in hundredths of a decibel: 1250 becomes 12.5 here, and Set turns -6.25 back
        // into -625.
        return float(value) / 100.0f;
    }
    bool Set(unsigned element, float decibels)
    {
        // Infinity and NaN are refused before rounding, which has no meaningful integer for them.
        if (!Has(element) || !std::isfinite(decibels))
            return false;
        const long value = juce::roundToInt(decibels * 100.0f);
        if (element == 0)
            return snd_mixer_selem_set_capture_dB_all(elem, value, 0) == 0;
        return snd_mixer_selem_set_capture_dB(elem, Channel(element), value, 0) == 0;
    }
    std::optional<AudioVolumeRange> Range() const
    {
        long lo = 0, hi = 0;
        if (elem == nullptr || snd_mixer_selem_get_capture_dB_range(elem, &lo, &hi) < 0)
            return std::nullopt;
        return AudioVolumeRange { double(lo) / 100.0, double(hi) / 100.0 };
    }

private:
    static snd_mixer_selem_channel_id_t Channel(unsigned element)
    {
        return element == 2 ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
    }

    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;
};

} // namespace

LinuxAudioHal::Options LinuxAudioHal::Options::FromEnvironment()
{
    Options o;
    // Only an absolute path is accepted; an unset, empty or relative value leaves the defaults.
    // The mixer goes off with it because card numbers from another tree would address unrelated
    // cards of the running machine.
    if (const char* root = std::getenv("PLEXO_SYSFS_ROOT"); root != nullptr && *root == '/')
    {
        o.root = FileOfStoredPath(StringFromBytes(root));
        o.useAlsaMixer = false;
    }
    return o;
}

LinuxAudioHal::LinuxAudioHal(Options o) : options(std::move(o)) {}

LinuxAudioHal::~LinuxAudioHal() = default;

AudioObjectID LinuxAudioHal::IdFor(const juce::String& uid)
{
    // The insertion takes effect only for a new UID, and only then does the counter move. The
    // first UID gets 64, a second gets 65, and asking for the first again gives 64, so a replugged
    // card keeps its id.
    auto [it, inserted] = ids.emplace(uid, nextId);
    if (inserted)
        ++nextId;
    return it->second;
}

// The new list is built aside and replaces the old one at the end. Pointers into the old entries,
// such as those Find returns, are invalid after this call.
void LinuxAudioHal::Rescan()
{
    const fs::path root = options.root.getFullPathName().toStdString();
    const auto asound = root / "proc" / "asound";
    std::vector<std::pair<AudioObjectID, Entry>> found;

    const auto cardsText = ReadSmallFile(asound / "cards");
    for (const auto& card : ParseCards(cardsText ? TextFromBytes(*cardsText) : juce::String()))
    {
        const auto cardDir = asound / ("card" + std::to_string(card.number));
        // A card listed in the text but without its own directory is left out, since the details
        // below are read from there.
        if (!fs::is_directory(cardDir))
            continue;
        Entry e;
        e.card = card.number;
        e.cardName = card.shortName;
        e.name = card.shortName.isNotEmpty() ? std::optional<juce::String>(card.shortName) : std::nullopt;

        // This file decides the branch: with an id the card is treated as USB and its stream files
        // are read, without one only its PCM directories are checked.
        const auto usbId = ReadLine(cardDir / "usbid");
        if (usbId.isNotEmpty())
        {
            // Each id is four hex digits; anything else is no id (0), never cut to one that names another device.
            const auto id = [](const juce::String& digits) {
                return std::uint16_t(UnsignedFromText(digits.trim().toStdString(), 16, 0xFFFF).value_or(0));
            };
            const auto vendor = id(usbId.upToFirstOccurrenceOf(":", false, false));
            const auto product = id(usbId.fromFirstOccurrenceOf(":", false, false));
            juce::String serial, productName;
            if (auto usbInterface = ResolveInside(root / "sys" / "class" / "sound" / ("card" + std::to_string(card.number)) / "device", root))
            {
                // The link leads to a USB interface, while the serial and product texts belong to
                // the USB device one directory above. If the link cannot be resolved, both stay
                // empty and the ALSA short name is kept.
                const auto usbDevice = usbInterface->parent_path();
                serial = ReadLine(usbDevice / "serial");
                productName = ReadLine(usbDevice / "product");
            }
            if (productName.isNotEmpty())
                e.name = productName;
            // A maker product without a UID rule takes the general form too. Vendor 0x1234,
            // product 0x000a and serial "77" give "alsa-usb:1234:000a:77"; without a serial the
            // ALSA card id takes its place, which keeps two such cards apart.
            if (vendor == kMakerUsbVendorId && HasMakerAudioDeviceUID(product))
                e.uid = MakerAudioDeviceUID(product, serial);
            else
                e.uid = "alsa-usb:" + juce::String::toHexString(vendor).paddedLeft('0', 4) + ":"
                      + juce::String::toHexString(product).paddedLeft('0', 4) + ":"
                      + (serial.isNotEmpty() ? serial : card.id);
            // Stream files are taken as numbered without gaps, so the first missing one ends the
            // loop. One file can add both an input and an output stream.
            for (int s = 0; s < kMaxStreamsPerCard; ++s)
            {
                const auto text = ReadSmallFile(cardDir / ("stream" + std::to_string(s)));
                if (!text)
                    break;
                const auto t = TextFromBytes(*text);
                if (const int in = StreamChannels(t, "Capture:"); in > 0)
                    e.inputStreams.push_back(in);
                if (const int out = StreamChannels(t, "Playback:"); out > 0)
                    e.outputStreams.push_back(out);
            }
        }
        else
        {
            // Built-in and other cards: their first PCM device per direction, taken as stereo.
            e.uid = "alsa:" + card.id;
            if (fs::is_directory(cardDir / "pcm0c"))
                e.inputStreams.push_back(2);
            if (fs::is_directory(cardDir / "pcm0p"))
                e.outputStreams.push_back(2);
        }
        // With neither identity the UID would be the bare prefix "alsa:", the same for any such
        // card, so the card is dropped before it gets an id.
        if (card.id.isEmpty() && usbId.isEmpty())
            continue;
        const auto id = IdFor(e.uid);
        found.emplace_back(id, std::move(e));
    }

    // The card number stays -1 and the card name empty for these entries. MixerCard and the
    // aggregate device type depend on that to tell them from ALSA cards.
    for (const auto& v : VirtualAudioDevices())
    {
        Entry e;
        e.uid = v.uid;
        e.name = juce::String(v.name);
        if (v.inputs > 0)
            e.inputStreams.push_back(v.inputs);
        if (v.outputs > 0)
            e.outputStreams.push_back(v.outputs);
        const auto id = IdFor(e.uid);
        found.emplace_back(id, std::move(e));
    }
    entries = std::move(found);
}

const LinuxAudioHal::Entry* LinuxAudioHal::Find(AudioObjectID id)
{
    // The first pass uses the snapshot, and only a miss costs a rescan before the second pass. A
    // known id is thus answered without touching the file system, even if its card has gone since
    // the last scan.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (const auto& e : entries)
            if (e.first == id)
                return &e.second;
        if (attempt == 0)
            Rescan();
    }
    return nullptr;
}

std::vector<AudioObjectID> LinuxAudioHal::ActiveSubDevices(const AggregateDescription& description) const
{
    std::vector<AudioObjectID> active;
    // The outer loop runs over the description, so the result follows the aggregate's own order
    // and not the order of discovery. UIDs without a present device are skipped.
    for (const auto& sub : description.subDevices)
        for (const auto& e : entries)
            if (e.second.uid == sub.uid)
            {
                active.push_back(e.first);
                break;
            }
    return active;
}

juce::String LinuxAudioHal::GetAlsaCardName(AudioObjectID device)
{
    // The mutex is not recursive: a public method that called another locking one would deadlock,
    // so shared work belongs in the private helpers. The text is returned by value because the
    // entry may be replaced once the lock is released.
    std::lock_guard<std::mutex> lock(mutex);
    const auto* e = Find(device);
    return e != nullptr ? e->cardName : juce::String();
}

std::optional<AggregateDescription> LinuxAudioHal::GetAggregateDescription(AudioObjectID device)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = aggregates.find(device);
    if (it == aggregates.end())
        return std::nullopt;
    return it->second;
}

std::vector<AudioObjectID> LinuxAudioHal::GetDevices()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Listing always rescans, so this is where newly plugged cards show up and removed ones
    // disappear.
    Rescan();
    std::vector<AudioObjectID> list;
    list.reserve(entries.size() + aggregates.size());
    for (const auto& e : entries)
        list.push_back(e.first);
    for (const auto& a : aggregates)
        list.push_back(a.first);
    return list;
}

AudioObjectID LinuxAudioHal::TranslateUIDToDevice(const juce::String& uid)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (uid.isEmpty())
        return kNoAudioObject;
    Rescan();
    // Present hardware and virtual devices are searched before the aggregates, so they win if a
    // UID occurs in both.
    for (const auto& e : entries)
        if (e.second.uid == uid)
            return e.first;
    for (const auto& a : aggregates)
        if (a.second.uid == uid)
            return a.first;
    return kNoAudioObject;
}

std::optional<juce::String> LinuxAudioHal::GetStringProperty(AudioObjectID device, AudioObjectPropertySelector selector)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Aggregates come first because they are not in the snapshot: Find would rescan for nothing
    // and then miss. Their ids come from the same counter as the others, so an id cannot mean
    // both.
    if (auto it = aggregates.find(device); it != aggregates.end())
    {
        if (selector == kAudioPropertyName)
            return it->second.name;
        if (selector == kAudioPropertyDeviceUID)
            return it->second.uid;
        return std::nullopt;
    }
    const auto* e = Find(device);
    if (e == nullptr)
        return std::nullopt;
    if (selector == kAudioPropertyName)
        return e->name;
    if (selector == kAudioPropertyDeviceUID)
        return e->uid;
    return std::nullopt;
}

std::optional<std::vector<int>> LinuxAudioHal::GetStreamConfiguration(AudioObjectID device, AudioScope scope)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = aggregates.find(device); it != aggregates.end())
    {
        std::vector<int> streams;
        // Streams are joined in sub-device order: outputs {2} followed by {2, 4} give {2, 2, 4}.
        // The ids were just taken from the snapshot, so Find hits on its first pass, returns no
        // null and does not rescan under the loop.
        for (auto id : ActiveSubDevices(it->second))
        {
            const auto* e = Find(id);
            const auto& s = scope == AudioScope::input ? e->inputStreams : e->outputStreams;
            streams.insert(streams.end(), s.begin(), s.end());
        }
        return streams;
    }
    const auto* e = Find(device);
    if (e == nullptr)
        return std::nullopt;
    return scope == AudioScope::input ? e->inputStreams : e->outputStreams;
}

std::optional<bool> LinuxAudioHal::IsAlive(AudioObjectID device)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (aggregates.count(device) != 0)
        return true;
    // An unknown device gives an empty optional, not false. The answer true for a known id rests
    // on the snapshot.
    if (Find(device) == nullptr)
        return std::nullopt;
    return true;
}

std::optional<int> LinuxAudioHal::MixerCard(AudioObjectID device, unsigned element)
{
    // These tests need no lookup, so a disabled mixer or an element above 2 never causes a rescan.
    if (!options.useAlsaMixer || element > 2)
        return std::nullopt;
    const auto* e = Find(device);
    // Virtual devices fail on the card number and output-only cards on their empty inputs.
    // Aggregates fail as well, since Find does not search them.
    if (e == nullptr || e->card < 0 || e->inputStreams.empty())
        return std::nullopt;
    return e->card;
}

bool LinuxAudioHal::HasInputVolume(AudioObjectID device, unsigned element)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto card = MixerCard(device, element);
    // The temporary mixer is opened for this expression and closed at its end, so no handle is
    // kept between calls.
    return card && CaptureMixer(*card).Has(element);
}

std::optional<float> LinuxAudioHal::GetInputVolume(AudioObjectID device, unsigned element)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto card = MixerCard(device, element);
    if (!card)
        return std::nullopt;
    return CaptureMixer(*card).Get(element);
}

bool LinuxAudioHal::SetInputVolume(AudioObjectID device, unsigned element, float decibels)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto card = MixerCard(device, element);
    return card && CaptureMixer(*card).Set(element, decibels);
}

bool LinuxAudioHal::HasInputVolumeRange(AudioObjectID device, unsigned element)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto card = MixerCard(device, element);
    if (!card)
        return false;
    // One named mixer serves both questions, which avoids opening the card twice. The range
    // belongs to the whole control, so the element is checked separately.
    CaptureMixer mixer(*card);
    return mixer.Has(element) && mixer.Range().has_value();
}

std::optional<AudioVolumeRange> LinuxAudioHal::GetInputVolumeRange(AudioObjectID device, unsigned element)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto card = MixerCard(device, element);
    if (!card)
        return std::nullopt;
    CaptureMixer mixer(*card);
    return mixer.Has(element) ? mixer.Range() : std::nullopt;
}

AudioObjectID LinuxAudioHal::GetDefaultDevice(AudioScope) { return kNoAudioObject; }

bool LinuxAudioHal::SetDefaultDevice(AudioScope, AudioObjectID) { return false; }

AudioObjectID LinuxAudioHal::CreateAggregateDevice(const AggregateDescription& description)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (description.uid.isEmpty() || description.subDevices.empty())
        return kNoAudioObject;
    for (const auto& a : aggregates)
        if (a.second.uid == description.uid)
            return kNoAudioObject; // one device per UID, as the system has it
    // The id is drawn straight from the counter and not remembered by UID. Destroying an aggregate
    // and creating it again with the same UID therefore gives a new id, unlike a replugged card.
    const auto id = nextId++;
    aggregates[id] = description;
    return id;
}

bool LinuxAudioHal::DestroyAggregateDevice(AudioObjectID device)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The id of a card or virtual device is not in this table, so it gives false and nothing is
    // removed.
    return aggregates.erase(device) != 0;
}

std::optional<std::vector<juce::String>> LinuxAudioHal::GetAggregateFullSubDeviceList(AudioObjectID aggregate)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = aggregates.find(aggregate);
    if (it == aggregates.end())
        return std::nullopt;
    // This comes from the stored description without a scan, so it includes sub-devices that are
    // absent at the moment, which the active list leaves out.
    return SubDeviceUIDs(it->second);
}

std::optional<std::vector<AudioObjectID>> LinuxAudioHal::GetAggregateActiveSubDeviceList(AudioObjectID aggregate)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = aggregates.find(aggregate);
    if (it == aggregates.end())
        return std::nullopt;
    // Rescanning first makes the list match the devices present now, because ActiveSubDevices
    // itself reads only the snapshot.
    Rescan();
    return ActiveSubDevices(it->second);
}

} // namespace plexo
