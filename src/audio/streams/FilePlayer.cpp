#include "audio/streams/FilePlayer.h"

#include <algorithm>
#include <cmath>

FilePlayer::FilePlayer(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats, int mode)
    : Player(mode)
{
    auto owned = std::make_unique<FileInputAudioStream>(thread, formats, false);
    fileStream = owned.get();
    stream = std::move(owned);

    pathConnection = path.Changed.connect([this](const juce::String& p) { paths.Set(juce::StringArray(p)); });
    pathsStopConnection = paths.Changed.connect([this](const juce::StringArray&) { Stop(); });
    pathsConnection = paths.Changed.connect([this](const juce::StringArray& p) { fileStream->paths.Set(p); });
    fileStream->paths.Set(paths.Get());

    // Played in real time: the stream reads far enough ahead to outlast a busy machine and bursts of blocks.
    fileStream->readAheadMs.Set(FileInputAudioStream::playbackReadAheadMs);
    fileStream->sampleRate.Set(sampleRate.Get());
    fileStream->bufferSize.Set(bufferSize.Get());
    rateConnection = sampleRate.Changed.connect([this](const double& r) { WhileHeld([&] { ChangeRate(r); }); });
    fileStream->SetLooping(loop.Get());
    loopConnection = loop.Changed.connect([this](const bool& on) { WhileHeld([&] { ChangeLoop(on); }); });
    sizeConnection = bufferSize.Changed.connect([this](const uint64_t& b) {
        WhileHeld([&] { fileStream->bufferSize.Set(b); });
    });
}

FilePlayer::~FilePlayer()
{
    StopTimer();
    Halt(); // Render calls back into this class; it must be out before this part goes
}

void FilePlayer::OnShortBlock() noexcept
{
    if (fileStream->endReached.load())
        position.store(fileStream->GetLength());
}

void FilePlayer::ChangeLoop(bool on)
{
    // The end went into the ring as an end: the stream reads on from where the sound is, as a loop.
    if (fileStream->SetLooping(on))
    {
        const uint64_t at = position.load();
        fileStream->SetPosition(at < GetLength() ? at : 0, true);
        resuming = true;
    }
    cycleLength = on ? GetLength() : 0;
}

void FilePlayer::ChangeRate(double rate)
{
    // Positions, fades and the end are counted in output samples: at another rate the same place in the file
    // is another sample, so everything counted is moved there and the stream reads on from it.
    const double before = fileStream->sampleRate.Get();
    const double fileRate = fileStream->GetFileSampleRate();
    fileStream->sampleRate.Set(rate);
    if (!(before > 0.0) || before == rate || !(fileRate > 0.0))
        return;
    const auto moved = [&](uint64_t at) {
        return RateRatio::Of(fileRate, rate).ToOutput(RateRatio::Of(fileRate, before).ToSource(at));
    };
    const uint64_t at = moved(position.load());
    if (pendingSeek >= 0)
        pendingSeek = static_cast<int64_t>(moved(static_cast<uint64_t>(pendingSeek)));
    const bool faded = fades.enabled, seekFade = fades.seekFade;
    const uint64_t seekStart = moved(fades.seekStart);
    if (at > 0 || playRequested.load())
    {
        position.store(at);
        fileStream->SetPosition(at, true);
        resuming = true; // the sound goes on once the stream has read ahead at the new rate
    }
    if (faded)
        BuildFades(seekFade ? static_cast<int64_t>(seekStart) : -1);
}

void FilePlayer::BuildFades(int64_t seekAt)
{
    const uint64_t length = GetLength();
    fades = {};
    cycleLength = loop.Get() ? length : 0;
    if (length == 0)
        return;

    const auto fraction = [length](double f) { return static_cast<uint64_t>(f * static_cast<double>(length)); };
    const auto ramp = static_cast<uint64_t>(std::ceil(sampleRate.Get() * 0.01));
    const uint64_t start = fraction(startFraction);
    const uint64_t end = fraction(endFraction == 0.0 ? 1.0 : endFraction);
    fades.inStart = start;
    fades.inEnd = std::max(fraction(fadeInEndFraction), start + ramp);
    // Unsigned on purpose: a file shorter than the ramp wraps here and gets no fade-out.
    fades.outStart = std::min(end - ramp, fraction(fadeOutStartFraction == 0.0 ? 1.0 : fadeOutStartFraction));
    fades.outEnd = end;
    fades.inSlope = 1.0 / static_cast<double>(std::max(fades.inEnd - start, ramp));
    fades.outSlope = 1.0 / static_cast<double>(std::max(end - fades.outStart, ramp));
    fades.enabled = true;
    // A sound that starts in the middle of the file (a seek) fades in there as it does at the start.
    fades.ramp = ramp;
    fades.seekStart = seekAt > 0 ? static_cast<uint64_t>(seekAt) : 0;
    fades.seekFade = seekAt > 0 && static_cast<uint64_t>(seekAt) > fades.inEnd;
}

void FilePlayer::Play()
{
    // A playing player restarts from 0; stopping first keeps Render out while the fades change.
    if (playRequested.load())
        Stop();
    // A file that could not be opened may be back (a drive mounted again, a file restored).
    fileStream->Reopen();
    if (pendingSeek != -1)
    {
        fileStream->SetPosition(static_cast<uint64_t>(pendingSeek), true);
        pendingSeek = -1;
    }
    BuildFades();
    fileStream->Wake();
    Player::Play();
}

void FilePlayer::Stop()
{
    Player::Stop();
    progress.Set(0.0f);
    pendingSeek = -1;
}

void FilePlayer::UpdateProgress()
{
    const uint64_t length = GetLength();
    const uint64_t at = position.load();
    if (length == 0)
        progress.Set(0.0f);
    else if (at < length)
        progress.Set(static_cast<float>(at) / static_cast<float>(length));
    else
        progress.Set(1.0f);
}

void FilePlayer::timerCallback()
{
    if (position.load() >= GetLength())
    {
        if (loop.Get())
            SetPosition(0);
        else
            Stop();
    }
    isPlaying.Set(playRequested.load());
    if (fileStream->readError.load())
        Stop();
    UpdateProgress();
    if (!isPlaying.Get())
        StopTimer();
}

void FilePlayer::SetPosition(uint64_t s)
{
    if (s == position.load() || s > GetLength())
        return;

    const bool wasPlaying = RequestPlay(false);
    WaitForRender();
    if (wasPlaying)
    {
        // What the ring holds is the old place: it goes, and the new place sounds as soon as the read-ahead
        // has it, fading in there.
        fileStream->SetPosition(s, true);
        fades.seekStart = s;
        fades.seekFade = fades.enabled && s > 0 && s < GetLength();
        resuming = true;
    }
    else
        pendingSeek = static_cast<int64_t>(s);
    position.store(s);

    bool stopped = false;
    if (fileStream->readError.load())
    {
        Stop();
        stopped = true; // a player stopped by a read error stays stopped
    }
    UpdateProgress();
    if (wasPlaying && !stopped)
        RequestPlay(true);
}
