#include "app/ApplicationSettings.h"

#include "platform/volumes/VolumeService.h"
#include "session/SafeFileIO.h"
#include "core/BoundedXml.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr const char* keyOutputDevice = "OutputDevice";
constexpr const char* keyMonitorMix = "MonitorMix";
constexpr const char* keyRecording = "Recording";
constexpr const char* keyLatency = "Latency";
constexpr const char* keyTooltips = "Tooltips";
constexpr const char* keyWindowState = "WindowState";
constexpr const char* keyDontCheckManifest = "DontCheckManifest";
constexpr const char* keyUpdateServerHost = "UpdateServerHost";
constexpr const char* keyUpdateCaBundle = "UpdateCaBundle";
constexpr const char* keyUpdatePublicKey = "UpdatePublicKey";
constexpr const char* keyAppArchiveMaxBytes = "AppArchiveMaxBytes";

/** An enumeration read from the file: a value outside [first, last] gives the current (default) value. */
template <typename E>
E ReadEnum(juce::PropertiesFile& file, const char* key, E current, int first, int last)
{
    const int v = file.getIntValue(key, static_cast<int>(current));
    if (v < first || v > last)
        return current;
    return static_cast<E>(v);
}

/** Settings files are small; anything larger is not one. A value long enough to push the file past this is
    refused when it is set (see Store), so whatever was written is read back. */
constexpr size_t maxSettingsFileBytes = 16 << 20;

/** Elements in a settings file nest two deep (three with a value stored as XML); a file holds one element per
    key, a few dozen. The bounds leave room and keep the work of a file of nothing but elements small. */
plexo::XmlBounds SettingsBounds()
{
    plexo::XmlBounds bounds;
    bounds.maxDepth = 32;
    bounds.maxNodes = std::size_t{ 1 } << 14;
    return bounds;
}

/** A value stored as an XML element, as JUCE stores one: its element's text, or nothing when the value is not
    one element that writes back as the same text (which is then stored as an attribute). */
std::optional<std::string> ValueAsElement(std::string_view value)
{
    if (value.empty() || value.front() != '<')
        return std::nullopt;
    const auto tree = plexo::ParseXmlBounded(value, SettingsBounds());
    if (tree == nullptr)
        return std::nullopt;
    std::string text;
    plexo::AppendBoundedXmlElement(text, *tree);
    if (text != value)
        return std::nullopt;
    return text;
}

/** The values of a settings document, as the reader takes them: one per VALUE element with a name, its child
    element written back as text, else its "val" attribute. */
void ReadValues(const plexo::BoundedXmlNode& document, juce::StringPairArray& into)
{
    for (const auto* e = document.FirstElement("VALUE"); e != nullptr; e = e->NextElement())
    {
        const auto* name = e->Attribute("name");
        if (e->Name() != "VALUE" || name == nullptr || name->empty())
            continue;
        std::string value;
        if (const auto* child = e->FirstElement())
            plexo::AppendBoundedXmlElement(value, *child);
        else if (const auto* val = e->Attribute("val"))
            value = *val;
        into.set(plexo::StringFromBytes(*name), plexo::StringFromBytes(value));
    }
}

/** JUCE's own XML layout. A value that is itself XML is stored as such, as JUCE stores it, when asElements. */
std::string DocumentText(const juce::StringPairArray& values, bool asElements)
{
    // Names and values are written as the bytes they hold (JUCE's writer would turn bytes that are no UTF-8
    // into other characters), so what is stored reads back the same. Lines end as JUCE ends them.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n";
    for (int i = 0; i < values.size(); ++i)
    {
        text += "  <VALUE name=\"";
        plexo::AppendXmlEscaped(text, values.getAllKeys()[i].toStdString(), true);
        text += '"';
        const auto value = values.getAllValues()[i].toStdString();
        const auto element = asElements ? ValueAsElement(value) : std::nullopt;
        if (element)
            text += ">\r\n    " + *element + "\r\n  </VALUE>\r\n";
        else
        {
            text += " val=\"";
            plexo::AppendXmlEscaped(text, value, true);
            text += "\"/>\r\n";
        }
    }
    text += "</PROPERTIES>\r\n";
    return text;
}

/** Whether the settings reader takes the text whole and finds in it exactly these values. */
bool ReadsBackAs(const std::string& text, const juce::StringPairArray& values)
{
    if (text.size() > maxSettingsFileBytes)
        return false;
    const auto tree = plexo::ParseXmlBounded(text, SettingsBounds());
    if (tree == nullptr || tree->Name() != "PROPERTIES")
        return false;
    juce::StringPairArray read(false);
    ReadValues(*tree, read);
    return read == values;
}

/**
    The settings file's text for these values, as the reader reads it back: with values that are XML stored
    as elements when the whole still fits the reader's bounds (their nesting and count add to the file's),
    else with every value stored as text. None when no form of the file can be read back (too long).
*/
std::optional<std::string> ReadableDocument(const juce::StringPairArray& values)
{
    for (const bool asElements : { true, false })
        if (auto text = DocumentText(values, asElements); ReadsBackAs(text, values))
            return text;
    return std::nullopt;
}

/**
    The settings file's document, read once: a regular file within the size bound, parsed by our bounded
    parser (no document type, so no external DTD or entity is ever fetched), with the PROPERTIES root. Null
    when there is a file that cannot be used; `missing` tells a missing file (created on the first save).
*/
std::unique_ptr<plexo::BoundedXmlNode> ReadSettingsDocument(const juce::File& file, bool& missing)
{
    missing = !file.exists() && !file.isSymbolicLink();
    std::string text;
    if (missing || plexo::files::ReadRegularFile(file, maxSettingsFileBytes, text) != plexo::files::WholeReadResult::ok)
        return nullptr;
    auto tree = plexo::ParseXmlBounded(text, SettingsBounds());
    return tree != nullptr && tree->Name() == "PROPERTIES" ? std::move(tree) : nullptr;
}

} // namespace

ApplicationSettings::ApplicationSettings() : ApplicationSettings(DefaultFolder()) {}

ApplicationSettings::ApplicationSettings(const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    // An absolute folder name: JUCE's default folder on Linux would be ~/TALO.
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1; // this object's own timer saves, so a failure is seen
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settingsFile = options.getDefaultFile();
    bool missing = false;
    const auto document = ReadSettingsDocument(settingsFile, missing);
    // A file that cannot be loaded is kept aside, so the first save does not replace what the user had.
    if (document == nullptr && !missing)
        plexo::KeepAside(settingsFile);
    // A save killed half-way left its temporary file beside the settings.
    plexo::RemoveLeftoverTemporaries(settingsFile);
    setStorageParameters(options);

    // JUCE's properties file would read the file again by its path, with its own recursive parser. This one
    // has no file of its own (it never reads or writes one: WriteFile saves) and takes its values from the
    // document read above, as JUCE takes them from its document.
    ownFile = std::make_unique<juce::PropertiesFile>(juce::File(), options);
    file = ownFile.get();
    if (document != nullptr)
        ReadValues(*document, file->getAllProperties());
    auto& f = *file;

    outputDevice.Set(f.getValue(keyOutputDevice, outputDevice.Get()));
    connections[0] = outputDevice.Changed.connect(&ApplicationSettings::OnOutputDeviceChanged, this);
    monitorMix.Set(ReadEnum(f, keyMonitorMix, monitorMix.Get(), micsExcluded, micsIncluded));
    connections[1] = monitorMix.Changed.connect(&ApplicationSettings::OnMonitorMixChanged, this);
    recording.Set(ReadEnum(f, keyRecording, recording.Get(), stereo, multitrack));
    connections[2] = recording.Changed.connect(&ApplicationSettings::OnRecordingChanged, this);
    latency.Set(ReadEnum(f, keyLatency, latency.Get(), ultraLow, low));
    connections[3] = latency.Changed.connect(&ApplicationSettings::OnLatencyChanged, this);
    tooltips.Set(f.getBoolValue(keyTooltips, tooltips.Get()));
    connections[4] = tooltips.Changed.connect(&ApplicationSettings::OnTooltipsChanged, this);
    windowState.Set(f.getValue(keyWindowState, windowState.Get()));
    connections[5] = windowState.Changed.connect(&ApplicationSettings::OnWindowStateChanged, this);

    language.Set("en");

    dontCheckManifest.Set(f.getBoolValue(keyDontCheckManifest, false));
    connections[6] = dontCheckManifest.Changed.connect(&ApplicationSettings::OnDontCheckManifestChanged, this);
    Store(keyDontCheckManifest, dontCheckManifest.Get());

    // The update server is set only by editing the file; a file without the keys stays without them.
    updateServerHost.Set(f.getValue(keyUpdateServerHost, {}));
    connections[7] = updateServerHost.Changed.connect(&ApplicationSettings::OnUpdateServerHostChanged, this);
    updateCaBundle.Set(f.getValue(keyUpdateCaBundle, {}));
    connections[8] = updateCaBundle.Changed.connect(&ApplicationSettings::OnUpdateCaBundleChanged, this);
    updatePublicKey.Set(f.getValue(keyUpdatePublicKey, {}));
    connections[9] = updatePublicKey.Changed.connect(&ApplicationSettings::OnUpdatePublicKeyChanged, this);
    wirelessVolumeNamespace.Set(f.getValue(plexo::volumes::kNamespaceSettingKey, {}));
    // A value that is not a positive whole number keeps the default (and stays in the file as it is).
    const auto maxText = f.getValue(keyAppArchiveMaxBytes, {}).trim();
    const auto maxBytes = maxText.getLargeIntValue();
    if (maxText.containsOnly("0123456789") && maxText.length() <= 18 && maxBytes > 0)
        appArchiveMaxBytes.Set(maxBytes);
    connections[10] = appArchiveMaxBytes.Changed.connect(&ApplicationSettings::OnAppArchiveMaxBytesChanged, this);
}

ApplicationSettings::~ApplicationSettings()
{
    stopTimer();
    for (auto& c : connections)
        c.disconnect();
    Save();
    writer.reset();
    // JUCE's own save on closing would write the file again, in its own way (a failed save above stays failed).
    ForgetUnsaved();
    closeFiles();
}

void ApplicationSettings::ForgetUnsaved()
{
    stopTimer();
    file->setNeedsToBeSaved(false);
}

juce::File ApplicationSettings::DefaultFolder()
{
    return plexo::FileOfPathBytes(plexo::ChildPathBytes(plexo::XdgFolderBytes("XDG_CONFIG_HOME", ".config"), "TALO"));
}

juce::File ApplicationSettings::GetFile()
{
    return settingsFile;
}

void ApplicationSettings::Store(const juce::String& key, const juce::var& value)
{
    auto& values = file->getAllProperties();
    const bool had = values.containsKey(key);
    const juce::String previous = values[key];
    const bool wasPending = file->needsToBeSaved();
    file->setValue(key, value);
    // What the file cannot give back at the next start is not stored: the file keeps the value it had, so
    // the rest of it stays readable.
    if (!ReadableDocument(values))
    {
        if (had)
            file->setValue(key, previous);
        else
            file->removeValue(key);
        file->setNeedsToBeSaved(wasPending);
        const juce::String why = "The setting \"" + key + "\" was not stored: its value ("
                                 + juce::String(value.toString().getNumBytesAsUTF8())
                                 + " bytes) would make the settings file longer than it can be read back.";
        std::cerr << "TALO Plexo: " << why << std::endl;
        refused.ForceSet(why);
        return;
    }
    if (file->needsToBeSaved() && !isTimerRunning())
        startTimer(saveDelayMs);
}

bool ApplicationSettings::IsSavePending() const
{
    return file->needsToBeSaved();
}

bool ApplicationSettings::Save()
{
    stopTimer();
    // A delayed save still being written ends first, so this write is the last to reach the file.
    FinishDelayedSave();
    const bool ok = !file->needsToBeSaved() || WriteFile();
    saveFailed.Set(!ok);
    return ok;
}

bool ApplicationSettings::WriteFile()
{
    // Written as our other files are: replaced whole, through a link to its target. Store let in only values
    // the file gives back, so a text is always there.
    const auto text = ReadableDocument(file->getAllProperties());
    const auto target = settingsFile;
    if (!text || !target.getParentDirectory().createDirectory())
        return false;
    if (!plexo::WriteFileAtomically(target, *text))
        return false;
    file->setNeedsToBeSaved(false);
    return true;
}

void ApplicationSettings::timerCallback()
{
    stopTimer();
    if (!file->needsToBeSaved())
        return;
    auto text = ReadableDocument(file->getAllProperties());
    if (!text)
    {
        saveFailed.Set(true);
        return;
    }
    // Counted as saved from here; a write that fails counts the values as unsaved again when its outcome is
    // taken in, and a later change retries.
    file->setNeedsToBeSaved(false);
    const std::uint64_t save = ++lastDelayedSave;
    if (writer == nullptr)
        writer = std::make_unique<plexo::SerialWriter>("Settings save");
    writer->Post([this, save, target = settingsFile, text = std::move(*text), weak = std::weak_ptr<bool>(alive),
                  before = beforeDelayedWriteForTests] {
        if (before)
            before();
        const bool written = target.getParentDirectory().createDirectory() && plexo::WriteFileAtomically(target, text);
        {
            std::lock_guard<std::mutex> hold(outcomeLock);
            outcome = Outcome { save, written };
        }
        juce::MessageManager::callAsync([this, weak] {
            if (weak.lock() != nullptr)
                TakeDelayedOutcome();
        });
    });
}

void ApplicationSettings::FinishDelayedSave()
{
    if (writer != nullptr)
        writer->Wait();
    TakeDelayedOutcome();
}

void ApplicationSettings::TakeDelayedOutcome()
{
    std::optional<Outcome> taken;
    {
        std::lock_guard<std::mutex> hold(outcomeLock);
        taken.swap(outcome);
    }
    // Only the last delayed save decides: an earlier one's outcome was overtaken by it.
    if (!taken || taken->save != lastDelayedSave)
        return;
    if (!taken->written)
        file->setNeedsToBeSaved(true); // kept in memory: the next change, or the quit, writes them again
    saveFailed.Set(!taken->written);
}

void ApplicationSettings::OnOutputDeviceChanged(const juce::String& value)
{
    Store(keyOutputDevice, value);
}

void ApplicationSettings::OnMonitorMixChanged(const MonitorMixType& value)
{
    Store(keyMonitorMix, static_cast<int>(value));
}

void ApplicationSettings::OnRecordingChanged(const RecordingType& value)
{
    Store(keyRecording, static_cast<int>(value));
}

void ApplicationSettings::OnLatencyChanged(const LatencyType& value)
{
    Store(keyLatency, static_cast<int>(value));
}

void ApplicationSettings::OnTooltipsChanged(const bool& value)
{
    Store(keyTooltips, value);
}

void ApplicationSettings::OnWindowStateChanged(const juce::String& value)
{
    Store(keyWindowState, value);
}

void ApplicationSettings::OnDontCheckManifestChanged(const bool& value)
{
    Store(keyDontCheckManifest, value);
}

void ApplicationSettings::OnUpdateServerHostChanged(const juce::String& value)
{
    Store(keyUpdateServerHost, value);
}

void ApplicationSettings::OnUpdateCaBundleChanged(const juce::String& value)
{
    Store(keyUpdateCaBundle, value);
}

void ApplicationSettings::OnUpdatePublicKeyChanged(const juce::String& value)
{
    Store(keyUpdatePublicKey, value);
}

void ApplicationSettings::OnAppArchiveMaxBytesChanged(const juce::int64& value)
{
    Store(keyAppArchiveMaxBytes, juce::String(value));
}
