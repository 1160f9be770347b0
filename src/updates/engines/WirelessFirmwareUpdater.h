#pragma once
// The update engine of the wireless receivers and transmitters, shared by the per-model engines, which name
// the products, the archive and the images in it.
//
// A device holds up to three images, updated in this order: the Pemsa image (only on models with the RAM
// loader: two small programs go into the device's RAM first), the nordic image (both Intel HEX, written range
// by range under the device's flow control and verified by CRC-32), and the OTA image (raw bytes, streamed
// in 1536-byte blocks from the offset the device asks for). All three come from one zip archive: the package
// the fetcher downloaded for the device, else the model's archive built into the application.
//
// Each slice runs one step of a step machine and asks to be called again after a second:
//    2 wait for the device          3 enter update mode ('S', 'O')      4 RAM loader ('U', two programs)
//    5 wait for the loader ('F')    6 Pemsa image    7 nordic image     8 OTA image, then 'Z' (restart)
//    9 confirm ('7', 'Y')           10 wait for the device             11 done
//    12 failed, 13 done: 'R' resets the device; a model may then run a second pass from step 2.
// Steps 3, 4, 6, 7 and 8 share a retry count: the sixth failure in a row fails the update. An image step
// that writes and still does not verify is tried again; its third such pass fails the update.
//
// Loader transfers (the device's loader, after step 3): commands on report 3 (16 bytes: letter, payload,
// little-endian numbers), data on report 5 (1072 bytes), acknowledgements and flow-control credits on the
// input reports. Each loader command drains the target's input first. Every wait reads the injected clock;
// the long pauses between steps go through the injected sleep, so tests step time instead of waiting.
//
// Threads: the steps run on the "Firmware Updater" thread; Start, Load and the slots run on the message
// thread, and progress, the follow-up of the device's new target id and the finish are posted there.

#include "updates/engines/SlicedFirmwareUpdater.h"
#include "updates/packages/EmbeddedFirmware.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

class WirelessFirmwareUpdater : public SlicedFirmwareUpdater
{
public:
    using Sleep = std::function<void(int milliseconds)>;

    /** A range of consecutive bytes of a decoded image; end is exclusive. */
    struct Range
    {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::vector<std::uint8_t> bytes;
    };

    static constexpr std::uint32_t kWirelessStallLimitMs = 15000;
    static constexpr int kSliceDelayMs = 1000;
    static constexpr int kMaxFailures = 6;
    static constexpr int kMaxUnverifiedPasses = 3;
    static constexpr std::uint16_t kDataReportLength = 1072;
    static constexpr std::uint16_t kChunkDataLength = 1070;
    static constexpr std::uint32_t kOtaBlockLength = 1536;
    static constexpr std::uint32_t kCreditWaitMs = 15000;
    static constexpr std::uint32_t kBlockReplyWaitMs = 5000;
    static constexpr std::uint32_t kOtaAnswerWaitMs = 3999;
    /** Largest Intel HEX text read from an archive. */
    static constexpr std::int64_t kMaxHexTextBytes = 64 * 1024 * 1024;

    WirelessFirmwareUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                            const plexo::Clock& clock = plexo::Clock::System(), Sleep sleep = {});
    ~WirelessFirmwareUpdater() override;

    void Start() override;
    /** Sets the role from the target's product, then opens the model's archives; emits ImageReady when the
        engine then holds them. Does nothing while an update runs. */
    void Load(int target) override;
    int useTimeSlice() override;

    /** 1 transmitter, 0 receiver, 2 neither (by product id). */
    static std::uint8_t RoleOf(std::uint16_t productId) noexcept;
    std::uint8_t Role() const noexcept { return role.load(); }
    int ThreadTarget() const noexcept { return target.load(); }

    // Loader transfers; used by the steps, public so they can be exercised on their own.
    bool SendBootCommand(std::uint8_t letter, const std::uint8_t* payload, std::size_t length);
    bool SendBlob(juce::InputStream& data, HidDevices& devices, int target);
    bool WaitForBlockReply(HidDevices& devices, int target, std::optional<std::uint8_t> code = std::nullopt,
                           std::optional<std::uint32_t> value = std::nullopt);
    bool VerifyRange(std::uint32_t start, std::vector<std::uint8_t>& bytes, bool& matches, bool nordic);
    bool WriteRange(Range& range, bool nordic, std::uint8_t byte8, std::uint8_t byte10, bool eraseOnly);

    /** Streams the OTA image in full blocks from the offset the device asked for, to the device's 'S'
        status or the last full block. */
    bool StreamOta(juce::InputStream& image);

    /** Restarts the device out of whatever mode it is in ('R'). */
    void ResetFromNormalMode();

    /** The first archive entry whose name holds every fragment (the first entry for an empty list). */
    std::unique_ptr<juce::InputStream> GetImageStream(const juce::StringArray& names);

    /** The image's ranges of consecutive addresses; false when the text does not decode cleanly. */
    static bool DecodeRanges(const juce::String& text, std::vector<Range>& ranges);
    /** The same over text held in memory, decoded in place. */
    static bool DecodeRanges(const char* text, std::size_t size, std::vector<Range>& ranges);

    /** The CRC-32 of IEEE 802.3 and zlib. */
    static std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes);

    // What a model answers; the defaults are the engine's own.
    virtual bool IsSupportedDevice(int target) = 0;
    virtual juce::StringArray GetNordicImageNamesRx() { return { "wexo2.5_nordic_rx" }; }
    virtual juce::StringArray GetNordicImageNamesTx() { return { "wexo2.5_nordic_tx" }; }
    virtual juce::StringArray GetOtaImageNamesRx() { return {}; }
    virtual juce::StringArray GetOtaImageNamesTx() { return {}; }
    virtual juce::StringArray GetPemsaImageNamesRx() { return { "PemsaFp", "-no-nrf" }; }
    virtual juce::StringArray GetPemsaImageNamesTx() { return { "PemsaPp", "-no-nrf" }; }
    virtual juce::ZipFile* GetArchive() = 0;
    virtual bool NeedsStartCommand() { return false; }
    virtual bool UsesOffsetArgument() { return true; }
    virtual bool UsesVortanLoader() { return false; }
    virtual bool NeedsPrepareCommand() { return true; }
    virtual bool WaitsAfterOta() { return true; }
    virtual bool NeedsSecondPass() { return false; }
    virtual void OnDevicePresent() {}
    virtual void OnImageStepStart() {}
    virtual void OnPassFinished(bool /*secondPassFollows*/) {}
    /** Opens the model's archive(s) for the target; true when the engine then holds its images. */
    virtual bool OpenArchives(int target) = 0;

protected:
    /** An archive over the package the fetcher downloaded for the target's product in the current run
        (taken over, once), else over the built-in image. Null when neither is there. */
    std::unique_ptr<juce::ZipFile> OpenArchive(const plexo::EmbeddedImage& builtIn, int forTarget);
    static std::unique_ptr<juce::ZipFile> OpenBuiltInArchive(const plexo::EmbeddedImage& builtIn);

    /** The target's listing; empty when it is not listed. */
    std::optional<HidDeviceInfo> TargetInfo() const { return hid.GetDeviceInfo(target); }

private:
    State StateOfStep(int step) const override;
    bool KeepImage(const HidDeviceInfo&, std::unique_ptr<juce::InputStream>) override { return false; }

    void EnterUpdateMode();
    void StartVortan();
    void ImageStep(bool nordic);
    void OtaProgramFile();
    bool FinishOta();
    void Confirm();
    void EndPass();
    void CountFailure(int failedStep, bool restartDevice);
    void Succeeded(int doneStep);
    bool WaitForCredit(std::uint32_t rangeStart, std::uint32_t sent, std::int64_t& window);
    void Post(double progress);
    void Pause(int milliseconds);

    Sleep sleep;
    std::array<std::uint8_t, 16> commandReply {};
    std::array<std::uint8_t, 12> loaderReply {};
    std::atomic<std::uint32_t> requestedOffset { 0 };
    std::atomic<std::uint8_t> role { 2 };
    int retryCount = 0;                 // failures in a row of steps 3, 4, 6, 7 and 8
    std::array<int, 14> stepFailures {}; // failures of each step since it last succeeded
    std::array<int, 2> unverifiedPasses {};
    double progress = 0.0; // the last value posted, as the thread knows it
};
