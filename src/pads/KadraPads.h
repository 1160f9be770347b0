#pragma once
// The bank of 64 pads and the state they share: layout, palette, the pad being edited, UI flags.

#include "core/Clock.h"
#include "pads/DelayedCalls.h"
#include "pads/KadraPad.h"

#include <array>
#include <cstdint>
#include <vector>

/**
    Keeps every pad's name current and resets a pad's runtime state when its mode changes. Its per-pad slots
    are attached in the constructor, before any engine attaches its own, so they run first. Message thread.
*/
class KadraPads
{
public:
    static constexpr int numPads = 64;
    static constexpr int paletteSize = 12;

    enum class StateType : std::int32_t { Idle = 0, Syncing = 1, Mounting = 2 };

    struct RangeInfo
    {
        std::int32_t padCount = numPads;
        std::int32_t padsPerBank = 8;
        std::int32_t firstBank = 0;
        std::int32_t lastBank = 7;

        friend bool operator==(const RangeInfo& a, const RangeInfo& b) noexcept
        {
            return a.padCount == b.padCount && a.padsPerBank == b.padsPerBank && a.firstBank == b.firstBank
                   && a.lastBank == b.lastBank;
        }
        friend bool operator!=(const RangeInfo& a, const RangeInfo& b) noexcept { return !(a == b); }
    };

    /** Delays of the file-system flushes after a pad's files were deleted. */
    static constexpr double firstFlushMs = 500.0;
    static constexpr double secondFlushMs = 1500.0;

    explicit KadraPads(plexo::Clock& clock = plexo::Clock::System());
    ~KadraPads();
    KadraPads(const KadraPads&) = delete;
    KadraPads& operator=(const KadraPads&) = delete;

    /** Pad index (0 to padCount - 1), or the shared default pad for -1 and any other index. Never fails. */
    KadraPad& GetPad(int index);
    /** The shared default pad: built on first use, belongs to no bank. */
    static KadraPad& DefaultPad();
    /** True when index names a pad of the bank (not the default pad). */
    bool IsPadIndex(int index) const noexcept;

    void RefreshPadName(int index);
    void ApplyMixerActionDefaults(int index);

    /** The sounds folder whose pad folders Clear may delete; handed to every pad. */
    void SetSoundsFolder(const juce::File& folder);
    const juce::File& GetSoundsFolder() const noexcept { return soundsFolder; }

    /** The palette tables, no-device and device; both hold the same twelve colours. */
    static const std::vector<juce::Colour>& PaletteTable(bool forDevice);

    /** The delayed flushes after Cleared (tests run them with timerCallback after advancing the clock). */
    plexo::DelayedCalls& GetDelayedFlushes() noexcept { return flushes; }

    Property<StateType> state { StateType::Idle };
    Property<bool> bankLocked { false };
    Property<bool> filesChanged { false };
    Property<RangeInfo> range { RangeInfo {} };
    Property<std::int32_t> bankIndex { 0 };
    Property<bool> keyboardBlocked { false };
    Property<std::int32_t> padBeingEdited { -1 };
    Property<std::vector<juce::Colour>> palette;
    std::array<KadraPad, numPads> pads;

private:
    void OnPadModeChanging(int index);
    void OnPadModeChanged(int index);
    void OnPadCleared();

    juce::File soundsFolder;
    plexo::DelayedCalls flushes;
    std::vector<sigslot::scoped_connection> padConnections;
};
