#pragma once
// The user's application-wide choices, kept as properties and in the settings file
// $XDG_CONFIG_HOME/TALO/TALO Plexo.settings (~/.config/TALO/… without XDG_CONFIG_HOME), a JUCE XML
// properties file saved 3 s after a change (written beside the window's thread, which never waits on the
// disk for it) and when the object goes away.

#include "core/Property.h"
#include "core/SerialWriter.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ApplicationSettings : public juce::ApplicationProperties, private juce::Timer
{
public:
    enum MonitorMixType : int32_t
    {
        micsExcluded = 0,
        micsIncluded = 1,
    };
    enum RecordingType : int32_t
    {
        stereo = 0,
        multitrack = 1,
    };
    enum CompressionType : int32_t
    {
        wav = 0,
        mp3 = 1,
    };
    enum LatencyType : int32_t
    {
        ultraLow = 0,
        low = 1,
    };
    enum CloseActionType : int32_t
    {
        closeActionDefault = 0,
    };

    /** Opens and reads the settings file in the default folder. */
    ApplicationSettings();
    /** Opens and reads the settings file in the given folder. */
    explicit ApplicationSettings(const juce::File& folder);
    ~ApplicationSettings() override;

    Property<juce::String> outputDevice;
    Property<MonitorMixType> monitorMix{micsExcluded};
    Property<RecordingType> recording{stereo};
    Property<CompressionType> compression{wav}; // not stored: every start records WAV
    Property<LatencyType> latency{low};
    Property<juce::String> language;
    Property<CloseActionType> closeAction{closeActionDefault}; // not stored
    Property<bool> tooltips{true};
    Property<juce::String> windowState;
    Property<bool> dontCheckManifest{false};
    /** The update server as host[:port] ("UpdateServerHost"); empty: no server, nothing is requested. */
    Property<juce::String> updateServerHost;
    /** Certificate authorities for the update server ("UpdateCaBundle"); empty: the system's. */
    Property<juce::String> updateCaBundle;
    /** The key application releases are signed with, 64 hex digits ("UpdatePublicKey"); empty: application
        updates are refused. */
    Property<juce::String> updatePublicKey;
    /** The namespace that names transmitter volumes, 32 hex digits ("wirelessVolumeNamespace"); empty: no
        transmitter volume is found. Set only by editing the file. */
    Property<juce::String> wirelessVolumeNamespace;
    /** The largest application archive downloaded, in bytes ("AppArchiveMaxBytes"). */
    Property<juce::int64> appArchiveMaxBytes{defaultAppArchiveMaxBytes};
    static constexpr juce::int64 defaultAppArchiveMaxBytes = juce::int64(512) << 20;

    /** Why the last value refused by the file was refused: one the file could not give back at the next start
        (too long for it). The value stays in memory for this run; the file keeps what it had. */
    Property<juce::String> refused;

    /** True after a save failed, until one succeeds; the values stay in memory and a later change retries. */
    Property<bool> saveFailed{false};

    void OnOutputDeviceChanged(const juce::String& value);
    void OnMonitorMixChanged(const MonitorMixType& value);
    void OnRecordingChanged(const RecordingType& value);
    void OnLatencyChanged(const LatencyType& value);
    void OnTooltipsChanged(const bool& value);
    void OnWindowStateChanged(const juce::String& value);
    void OnDontCheckManifestChanged(const bool& value);
    void OnUpdateServerHostChanged(const juce::String& value);
    void OnUpdateCaBundleChanged(const juce::String& value);
    void OnUpdatePublicKeyChanged(const juce::String& value);
    void OnAppArchiveMaxBytesChanged(const juce::int64& value);

    /** Writes pending changes now, after a delayed save still being written has ended. Returns false (and sets
        saveFailed) when the file cannot be written. */
    bool Save();

    /** Waits until the delayed save being written has ended, and takes in its outcome (saveFailed, and the
        values counted as unsaved again when it failed). Its outcome also comes by itself, as a message. */
    void FinishDelayedSave();

    /** Called on the writing thread before each delayed save writes (tests hold a write here); empty in the
        program. */
    std::function<void()> beforeDelayedWriteForTests;

    /** Whether a change waits for the delayed save. */
    bool IsSavePending() const;

    /** The settings file. */
    juce::File GetFile();

    /** The delay between a change and its save. */
    static constexpr int saveDelayMs = 3000;

    /** $XDG_CONFIG_HOME/TALO when XDG_CONFIG_HOME names an absolute folder, else ~/.config/TALO. */
    static juce::File DefaultFolder();

    static constexpr const char* applicationName = "TALO Plexo";

    /** The delayed save (the timer calls it saveDelayMs after the first unsaved change): the values are put into
        text here and written on the writing thread. */
    void timerCallback() override;
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

    /** Drops changes not yet written: after the quit's save nothing is written again, not even a retry. */
    void ForgetUnsaved();

private:
    void Store(const juce::String& key, const juce::var& value);
    /** Writes every value now; false when the file cannot be written. */
    bool WriteFile();
    /** Takes in the outcome of the last delayed save once it is written (message thread). */
    void TakeDelayedOutcome();

    struct Outcome
    {
        std::uint64_t save = 0;
        bool written = false;
    };

    juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> ownFile;
    juce::PropertiesFile* file = nullptr;
    sigslot::scoped_connection connections[11];

    // The delayed saves: the last one handed to the writer, and the outcome of the last one written.
    std::uint64_t lastDelayedSave = 0;
    std::mutex outcomeLock;
    std::optional<Outcome> outcome;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<plexo::SerialWriter> writer;
};
