#pragma once
// Plays sound files (joined, read ahead, at the engine's rate) with 10 ms fades at both ends.

#include "audio/streams/FileInputAudioStream.h"
#include "audio/streams/Player.h"

/**
    Setting `path` sets `paths` to that one file; a change of `paths` stops the player and reopens the
    stream. Play starts where a seek made while stopped left it, with a 10 ms fade-in at the start of the
    file and a 10 ms fade-out before its end. The 50 ms timer mirrors the play state into `isPlaying`, keeps
    `progress`, stops at the end and stops on a read error.

    With `loop` set the stream itself goes on at the start after the end, and `position` with it: every cycle
    is the file's length with its two fades, and nothing between two cycles. A seek while playing drops what
    was read ahead for the old place and fades in at the new one; a change of rate moves the position, the
    fades and the end to the same place of the file at the new rate.

    `sampleRate` and `bufferSize` reach the stream under the busy handshake, so its ring is never replaced
    under a running Render.
*/
class FilePlayer : public Player
{
public:
    FilePlayer(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats, int mixMode);
    ~FilePlayer() override;

    void timerCallback() override;
    void Play() override;
    void Stop() override;

    /** Moves to an output sample; a position beyond the length is ignored. Message thread. */
    void SetPosition(uint64_t outputSample);

    /** True when the player's file could not be opened, as of the last Play or change of path. */
    bool OpenFailed() const noexcept { return fileStream->OpenFailed(); }

    /** The stream's length in output samples (FileInputAudioStream::GetLength), 0 without a file. */
    uint64_t GetLength() const noexcept { return fileStream->GetLength(); }
    FileInputAudioStream& GetFileStream() const noexcept { return *fileStream; }
    const Fades& GetFades() const noexcept { return fades; }
    int64_t GetPendingSeek() const noexcept { return pendingSeek; }

    Property<juce::String> path;
    Property<juce::StringArray> paths;
    Property<bool> loop { false };
    Property<float> progress { 0.0f };

    double startFraction = 0.0;
    double fadeInEndFraction = 0.0;
    double fadeOutStartFraction = 1.0;
    double endFraction = 1.0;

protected:
    void OnShortBlock() noexcept override;

private:
    void UpdateProgress();
    /** The fades for a play from the start, or from seekAt (>= 0) with a fade-in there. */
    void BuildFades(int64_t seekAt = -1);
    void ChangeLoop(bool on);
    void ChangeRate(double rate);

    FileInputAudioStream* fileStream = nullptr;
    int64_t pendingSeek = -1;
    sigslot::scoped_connection pathConnection, pathsStopConnection, pathsConnection, rateConnection,
        sizeConnection, loopConnection;
};
