#include "pads/SoundPadAssigner.h"
#include "core/PathBytes.h"

#include "audio/formats/PlayableSound.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "pads/PadFiles.h"
#include "platform/files/FilesPlatform.h"
#include "platform/files/RegularFile.h"
#include "platform/volumes/VolumeService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace {

/** The hidden file a copy is written to before it is renamed to target. */
juce::File TemporaryFor(const juce::File& target)
{
    return target.getSiblingFile("." + target.getFileName() + ".part");
}

} // namespace

SoundPadAssigner::SoundPadAssigner(TaloPlexoKadraPads& pads, TaloPlexoSession* session,
                                   juce::AudioFormatManager& formats, const juce::File& soundsFolder)
    : soundsFolder(soundsFolder),
      pads(pads),
      session(session),
      formats(formats),
      freeSpace([](const juce::File& f) {
          // On a first start the pad's folders (even Documents) may not exist yet: the service answers for
          // the nearest folder that does.
          const auto bytes = plexo::volumes::GetVolumeService().BytesFree(f);
          return static_cast<juce::int64>(std::min<std::uint64_t>(bytes, std::numeric_limits<juce::int64>::max()));
      })
{
}

SoundPadAssigner::~SoundPadAssigner()
{
    alive->store(false);
    // Waits for a running slice (one chunk) to end; then the thread stops without being killed.
    thread.removeTimeSliceClient(this);
    thread.stopThread(-1);
    DiscardOutput();
}

void SoundPadAssigner::Start() { thread.startThread(juce::Thread::Priority::normal); }

juce::File SoundPadAssigner::DestinationPath(KadraPads& pads, const juce::String& fileName, int padIndex,
                                             const juce::File& soundsFolder, bool deviceMode)
{
    return DestinationPath(pads.GetPad(padIndex).mode.Get(), fileName, padIndex, soundsFolder, deviceMode);
}

juce::File SoundPadAssigner::DestinationPath(KadraPad::ModeType mode, const juce::String& fileName, int padIndex,
                                             const juce::File& soundsFolder, bool deviceMode)
{
    const juce::String name = juce::File::createLegalFileName(fileName);
    if (name.isEmpty() || name == "." || name == ".." || soundsFolder == juce::File())
        return {};

    juce::File folder = soundsFolder.getChildFile(juce::String(padIndex + 1));
    if (!deviceMode)
    {
        if (mode == KadraPad::ModeType::Sound)
            folder = folder.getChildFile("Sound");
        else if (mode == KadraPad::ModeType::Mixer)
            folder = folder.getChildFile("Censor");
    }
    const juce::File result = folder.getChildFile(name);
    // A link in the pad's folders would take the copy, and the temporary it replaces, out of the Sounds folder.
    return plexo::IsInside(result, soundsFolder) && !plexo::LinkOnTheWay(soundsFolder, result) ? result : juce::File();
}

void SoundPadAssigner::AssignFile(const juce::String& path) { Import(path); }

void SoundPadAssigner::Import(const juce::String& path)
{
    const int index = padIndex.Get();
    // A dropped or chosen path is the system's bytes: one JUCE would hand back as other bytes is refused, by name,
    // before any JUCE step (a File made from it) reads those bytes as characters.
    if (!plexo::IsValidUtf8(path))
    {
        padIndex.Set(-1);
        ImportFailed(UnusablePath, plexo::StringFromBytes(plexo::ValidUtf8(path)));
        return;
    }
    const juce::File file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    const juce::File inPlace = DestinationPath(pads, file.getFileName(), index, soundsFolder, false);
    if (file != juce::File() && inPlace != juce::File() && file == inPlace && pads.IsPadIndex(index))
    {
        auto& pad = pads.GetPad(index);
        if (pad.mode.Get() == KadraPad::ModeType::Mixer)
            pad.censorPath.Set(path);
        else if (pad.mode.Get() == KadraPad::ModeType::Sound)
            pad.soundPath.Set(path);
        padIndex.Set(-1);
        return;
    }
    if (IsBusy() || file == juce::File())
    {
        padIndex.Set(-1);
        return;
    }
    // Opened once, and only a regular file is read: a FIFO or a device would hold the copy for ever, and is
    // refused as a file that holds no sound. A file that cannot be opened goes on to the import, whose failed
    // open is reported like any other.
    plexo::files::OpenRefusal refusal = plexo::files::OpenRefusal::none;
    auto opened = plexo::files::RegularFileStream::Open(file, &refusal);
    if (refusal == plexo::files::OpenRefusal::notRegular)
    {
        padIndex.Set(-1);
        ImportFailed(NotPlayable, file.getFileName());
        return;
    }

    deviceMode = false;
    copyOnly = false;
    AssignStream(std::move(opened), file.getFileName());
}

void SoundPadAssigner::AssignStream(std::unique_ptr<juce::InputStream> stream, const juce::String& fileName)
{
    const int index = padIndex.Get();
    if (!pads.IsPadIndex(index) || IsBusy() || step.load() != Idle)
    {
        padIndex.Set(-1);
        return;
    }

    // An empty pad becomes a Sound pad only once its sound is in place: an import that fails leaves it empty.
    auto& pad = pads.GetPad(index);
    const bool makesSoundPad = pad.mode.Get() == KadraPad::ModeType::Empty;
    const auto mode = makesSoundPad ? KadraPad::ModeType::Sound : pad.mode.Get();

    juce::File dest = DestinationPath(mode, fileName, index, soundsFolder, deviceMode.load());
    if (dest == juce::File())
    {
        // No copy can be made there (a link in the pad's folders, or a name that is no file name): said like
        // any copy that cannot be written.
        padIndex.Set(-1);
        errorType.Set(OutputFailed);
        ImportFailed(OutputFailed, fileName);
        return;
    }
    // Nothing is overwritten: a file no pad uses (the user's, or one an earlier run left) stays, and the copy
    // takes the first free name beside it; a name a pad's file holds refuses the import.
    if (dest.existsAsFile() && !IsPadFile(dest))
        dest = plexo::FreeChildFile(dest.getParentDirectory(), dest.getFileNameWithoutExtension(), dest.getFileExtension());
    if (dest.exists())
    {
        padIndex.Set(-1);
        errorType.Set(DestinationExists);
        ImportFailed(DestinationExists, fileName);
        return;
    }

    input = std::move(stream);
    oldPath = mode == KadraPad::ModeType::Mixer   ? pad.censorPath.Get()
              : mode == KadraPad::ModeType::Sound ? pad.soundPath.Get()
                                                  : juce::String();
    jobPad = index;
    jobFileName = fileName;
    jobMakesSoundPad = makesSoundPad;
    SetDestination(dest);
    StartJob(PrepareImport);
}

bool SoundPadAssigner::IsPadFile(const juce::File& file)
{
    for (auto& pad : pads.pads)
        for (const auto* path : { &pad.soundPath.Get(), &pad.censorPath.Get() })
            if (const auto stored = plexo::FileOfStoredPath(*path); stored != juce::File() && stored == file)
                return true;
    return false;
}

void SoundPadAssigner::ExportPadSound(const juce::File& folder)
{
    const int index = padIndex.Get();
    if (!pads.IsPadIndex(index) || IsBusy() || step.load() != Idle)
    {
        padIndex.Set(-1);
        return;
    }
    const juce::String soundPath = pads.GetPad(index).soundPath.Get();
    const auto stored = plexo::FileOfStoredPath(soundPath);
    auto opened = stored == juce::File() || folder == juce::File() ? nullptr : plexo::files::RegularFileStream::Open(stored);
    if (opened == nullptr)
    {
        padIndex.Set(-1);
        return;
    }

    deviceMode = pads.deviceUID.Get() != BaseSessionInfo::UID {};
    copyOnly = true;

    const juce::File sourceFile(soundPath);
    input = std::move(opened);
    oldPath = {};
    jobPad = index;
    SetDestination(plexo::FreeChildFile(folder, sourceFile.getFileNameWithoutExtension(), sourceFile.getFileExtension()));
    StartJob(PrepareExport);
}

void SoundPadAssigner::Cancel()
{
    if (IsBusy())
        cancelRequested = true;
}

void SoundPadAssigner::StartJob(State firstStep)
{
    progress.Set(0.0);
    cancelRequested = false;
    jobActive = true;
    step = firstStep;
    thread.addTimeSliceClient(this, 0);
    Started(firstStep);
}

int SoundPadAssigner::useTimeSlice()
{
    std::int32_t s = step.load();
    if (cancelRequested.load() && s != Idle && s != Failed && s != Done)
        step = s = Cancelling;

    const auto moveOn = [this, s](std::int32_t next) {
        std::int32_t expected = s;
        step.compare_exchange_strong(expected, next);
    };
    switch (s)
    {
        case PrepareImport: moveOn(PrepareOutput(true)); break;
        case PrepareExport: moveOn(PrepareOutput(false)); break;
        case Copying: moveOn(CopySlice()); break;
        case Cancelling:
        case Failed:
        case Done: EndJob(s); break;
        default: break; // idle: the message thread takes the assigner off the thread when the job ends
    }
    return 1;
}

std::int32_t SoundPadAssigner::PrepareOutput(bool checkSpace)
{
    const auto reportError = [this](ErrorType e) { Post([e](SoundPadAssigner& a) { a.errorType.Set(e); }); };

    const auto* fileInput = dynamic_cast<juce::FileInputStream*>(input.get());
    if (input == nullptr || (fileInput != nullptr && fileInput->failedToOpen()))
    {
        reportError(OutputFailed);
        return Failed;
    }
    totalLength = input->getTotalLength();

    const juce::File dest = Destination();
    // Nothing is created when the copy cannot fit.
    if (checkSpace && !(freeSpace(dest) > totalLength))
    {
        reportError(NotEnoughSpace);
        return Failed;
    }

    // The folders an import makes for its copy go again should it not complete.
    createdFolder = juce::File();
    if (!copyOnly)
        for (auto f = plexo::ParentStep(dest); plexo::IsInside(f, soundsFolder) && !f.exists(); f = plexo::ParentStep(f))
            createdFolder = f;
    (void) dest.getParentDirectory().createDirectory();

    temporary = TemporaryFor(dest);
    (void) temporary.deleteFile(); // a stale copy of ours from an interrupted run
    output = std::make_unique<juce::FileOutputStream>(temporary, outputBufferSize);
    if (!output->openedOk())
    {
        DiscardOutput();
        reportError(OutputFailed);
        return Failed;
    }
    reportError(NoError);
    return Copying;
}

std::int32_t SoundPadAssigner::CopySlice()
{
    const juce::int64 position = input->getPosition();
    juce::int64 wanted = copyChunkSize;
    if (totalLength >= 0)
        wanted = juce::jmin(wanted, totalLength - position);

    const int n = wanted > 0 ? input->read(copyBuffer.getData(), static_cast<int>(wanted)) : 0;
    if (n < 0)
        return Failed;
    if (n == 0)
        // Nothing read before the end is a read error; at the end the copy is complete.
        return (wanted <= 0 || input->isExhausted()) ? Done : Failed;

    if (!output->write(copyBuffer.getData(), static_cast<size_t>(n)) || output->getStatus().failed())
    {
        ReportWriteFailure(totalLength >= 0 ? totalLength - position : 0);
        return Failed;
    }

    const juce::int64 now = position + n;
    if (input->isExhausted() || (totalLength >= 0 && now >= totalLength))
        return Done;

    const double fraction = totalLength > 0 ? static_cast<double>(now) / static_cast<double>(totalLength) : 1.0;
    Post([fraction](SoundPadAssigner& a) { a.progress.Set(fraction); });
    return Copying;
}

void SoundPadAssigner::EndJob(std::int32_t finalStep)
{
    const bool cancelled = cancelRequested.load();
    if (finalStep == Done && !cancelled)
    {
        bool ok = output != nullptr;
        if (ok)
        {
            output->flush();
            ok = !output->getStatus().failed();
            if (!ok)
                ReportWriteFailure(totalLength - temporary.getSize());
            output.reset();
        }
        // An import must give the pad a sound it can play: a file no format reads as sound is not kept.
        if (ok && !copyOnly && !deviceMode.load() && !CopyIsPlayable())
        {
            Post([](SoundPadAssigner& a) { a.errorType.Set(NotPlayable); });
            ok = false;
        }
        ok = ok
             && plexo::files::GetFilesPlatform().RenameNoReplace(temporary.getFullPathName(),
                                                                Destination().getFullPathName());
        if (!ok)
            finalStep = Failed;
    }
    DiscardOutput();
    if ((finalStep != Done || cancelled) && createdFolder != juce::File())
        (void) plexo::RemoveEmptyFolders(Destination().getParentDirectory(), createdFolder);
    createdFolder = juce::File();
    step = Idle;
    Post([finalStep, cancelled](SoundPadAssigner& a) { a.FinishJob(finalStep, cancelled); });
}

void SoundPadAssigner::ReportWriteFailure(juce::int64 stillToWrite)
{
    // A full disk is said as such: the system reports it, or the volume has no room left for the rest.
    const bool full = output->getStatus().getErrorMessage() == juce::String(std::strerror(ENOSPC))
                      || freeSpace(Destination()) <= juce::jmax<juce::int64>(stillToWrite, 0);
    const ErrorType why = full ? NotEnoughSpace : CopyFailed;
    Post([why](SoundPadAssigner& a) { a.errorType.Set(why); });
}

bool SoundPadAssigner::CopyIsPlayable()
{
    const auto reader = plexo::CreateAudioReader(formats, temporary, Destination().getFileExtension());
    return reader != nullptr && plexo::HoldsSound(*reader);
}

void SoundPadAssigner::FinishJob(std::int32_t finalStep, bool cancelled)
{
    progress.Set(1.0);
    const juce::File dest = Destination();
    const bool failedImport = finalStep == Failed && !cancelled && !copyOnly;
    if (finalStep == Done && !cancelled && !copyOnly && pads.IsPadIndex(jobPad))
    {
        auto& pad = pads.GetPad(jobPad);
        if (jobMakesSoundPad && pad.mode.Get() == KadraPad::ModeType::Empty)
            pad.mode.Set(KadraPad::ModeType::Sound);
        // The previous file goes only when the pad stored it in its own folder.
        if (const auto old = plexo::FileOfStoredPath(oldPath); old != juce::File() && old != dest)
            (void) plexo::DeletePadFiles(soundsFolder, { plexo::FindInPadFolder(soundsFolder, jobPad + 1, oldPath) });

        const auto mode = pad.mode.Get();
        if (mode == KadraPad::ModeType::Mixer)
            pad.censorPath.Set(dest.getFullPathName());
        else if (mode == KadraPad::ModeType::Sound)
            pad.soundPath.Set(dest.getFullPathName());
    }

    thread.removeTimeSliceClient(this);
    padIndex.Set(-1);

    input.reset();
    SetDestination({});
    oldPath = {};
    jobPad = -1;
    jobMakesSoundPad = false;
    const auto fileName = std::exchange(jobFileName, {});
    copyOnly = false;
    deviceMode = false;
    jobActive = false;
    cancelRequested = false;
    if (failedImport)
    {
        const ErrorType why = errorType.Get() == NoError ? CopyFailed : errorType.Get();
        ImportFailed(why, fileName);
    }
    Finished(cancelled ? Cancelling : static_cast<State>(finalStep));
}

void SoundPadAssigner::DiscardOutput()
{
    output.reset();
    if (temporary != juce::File())
        (void) temporary.deleteFile();
    temporary = juce::File();
}

void SoundPadAssigner::SetDestination(const juce::File& f)
{
    const juce::SpinLock::ScopedLockType lock(destinationLock);
    destination = f;
}

juce::File SoundPadAssigner::Destination() const
{
    const juce::SpinLock::ScopedLockType lock(destinationLock);
    return destination;
}

void SoundPadAssigner::Post(std::function<void(SoundPadAssigner&)> call)
{
    juce::MessageManager::callAsync([token = alive, this, call = std::move(call)] {
        if (token->load())
            call(*this);
    });
}
