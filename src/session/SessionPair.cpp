#include "session/SessionPair.h"

#include "session/SafeFileIO.h"
#include "session/SessionFile.h"
#include "core/RandomBits.h"

#include <iostream>
#include <memory>

namespace plexo {

namespace {

void Step(const PairSaveSteps& steps, const char* name)
{
    if (steps)
        steps(name);
}

/** A generation no file on disk carries: random, never 0. */
uint64_t NewGeneration(uint64_t avoid)
{
    for (;;)
    {
        const auto value = plexo::RandomBits64();
        if (value != 0 && value != avoid)
            return value;
    }
}

bool MakeFolder(const juce::File& file) { return file.getParentDirectory().createDirectory().wasOk(); }

/** A pads document on disk: its text and generation, when it reads. */
struct PadsOnDisk
{
    bool read = false;
    std::string text;
    uint64_t generation = 0;
};

/** Reads a pads document, and its records into `into` when given. */
PadsOnDisk ReadPadsOnDisk(const juce::File& file, bool followLinks, KadraPadsData* into = nullptr)
{
    PadsOnDisk found;
    std::unique_ptr<KadraPadsData> scratch;
    if (into == nullptr)
        into = (scratch = std::make_unique<KadraPadsData>()).get();
    found.read = files::ReadRegularFile(file, maxStoredFileBytes, found.text, followLinks) == files::WholeReadResult::ok
                 && ReadPadsXml(found.text, *into, &found.generation);
    return found;
}

/** The previous file is the program's own: a link at its name is never read. */
PadsOnDisk ReadPreviousPads(const juce::File& padsFile, KadraPadsData* into = nullptr)
{
    return ReadPadsOnDisk(PreviousPadsFile(padsFile), false, into);
}

/** The pads on disk as the previous file keeps them: their text, with their sounds named where they are now
    when a path was written at another place of the Sounds folder (as the pads read from it would name them). */
std::string PreviousPadsText(const PadsOnDisk& current, const juce::File& padsFile)
{
    auto records = std::make_unique<KadraPadsData>();
    uint64_t generation = 0;
    if (!ReadPadsXml(current.text, *records, &generation) || !FindPadFilesAgain(*records, padsFile.getParentDirectory()))
        return current.text;
    return WritePadsXml(*records, generation);
}

} // namespace

juce::File PreviousPadsFile(const juce::File& padsFile)
{
    return padsFile.getSiblingFile("." + padsFile.getFileName() + ".previous");
}

juce::StringArray SaveSessionAndPads(const SessionData& session, const KadraPadsData* pads,
                                     const juce::File& sessionFile, const juce::File& padsFile,
                                     const PairSaveSteps& steps)
{
    juce::StringArray failed;

    // The pads the session on disk goes with, which are the pads the running program applied: the pads file
    // when it carries the session's generation, else the previous file when that does (a start-up whose
    // repair could not write the pads file back), else the pads file whatever it carries. The session
    // written now goes with the same pads unless new pads are written.
    const PadsOnDisk current = ReadPadsOnDisk(padsFile, true);
    uint64_t sessionGeneration = 0;
    SessionData onDisk;
    const bool sessionThere = ReadSessionFile(sessionFile, onDisk, &sessionGeneration);
    bool partnerIsPrevious = false;
    if (sessionThere && !(current.read && current.generation == sessionGeneration))
    {
        const PadsOnDisk previous = ReadPreviousPads(padsFile);
        partnerIsPrevious = previous.read && previous.generation == sessionGeneration;
    }
    uint64_t generation = partnerIsPrevious ? sessionGeneration : current.generation;

    if (pads != nullptr)
    {
        const uint64_t next = NewGeneration(generation);
        bool written = MakeFolder(padsFile);
        // Until the new session is written, the pads of the pair on disk stay readable beside the new ones;
        // when they are already the previous file, it stays as it is.
        if (written && current.read && !partnerIsPrevious)
            written = WriteOwnFileAtomically(PreviousPadsFile(padsFile), PreviousPadsText(current, padsFile));
        if (written && (current.read || partnerIsPrevious))
            Step(steps, "previous pads kept");
        if (written)
            written = WriteFileAtomically(padsFile, WritePadsXml(*pads, next),
                                          [&] { Step(steps, "pads written aside"); });
        if (written)
        {
            Step(steps, "pads replaced");
            generation = next;
        }
        else
            failed.add(padsFile.getFullPathName());
    }

    bool sessionWritten = false;
    if (MakeFolder(sessionFile))
    {
        try
        {
            sessionWritten = WriteFileAtomically(sessionFile, WriteSessionXml(session, generation),
                                                 [&] { Step(steps, "session written aside"); });
        }
        catch (const std::exception&)
        {
        }
    }
    if (sessionWritten)
        Step(steps, "session replaced");
    else
        failed.insert(0, sessionFile.getFullPathName());
    return failed;
}

PadsOfPair ReadPadsOfPair(uint64_t sessionGeneration, const juce::File& padsFile, KadraPadsData& pads)
{
    uint64_t generation = 0;
    const bool padsRead = ReadPadsFile(padsFile, pads, &generation);
    if (padsRead && generation == sessionGeneration)
        return PadsOfPair::paired;

    const juce::File previousFile = PreviousPadsFile(padsFile);
    auto fromPrevious = std::make_unique<KadraPadsData>();
    const PadsOnDisk previous = ReadPreviousPads(padsFile, fromPrevious.get());
    if (previous.read && previous.generation == sessionGeneration)
    {
        // The last save stopped between the pads and the session: the session's own pads come back, and
        // the unfinished pads file goes (one the program could not read is kept aside first).
        if (!padsRead)
            (void) KeepAside(padsFile);
        if (WriteFileAtomically(padsFile, previous.text))
        {
            (void) previousFile.deleteFile();
            std::cerr << "TALO Plexo: the last save ended before its session file was written; the pads saved "
                      << "with that session were put back in \"" << padsFile.getFullPathName() << "\"." << std::endl;
        }
        else
        {
            // The pads file cannot be written (a full or read-only folder): the unfinished pads stay on disk,
            // and the session's saves go on pairing with the previous file until a save can write them.
            std::cerr << "TALO Plexo: the last save ended before its session file was written, and the pads saved "
                      << "with that session could not be put back in \"" << padsFile.getFullPathName()
                      << "\"; they are loaded from \"" << previousFile.getFullPathName()
                      << "\", which stays until a save can write the pads file." << std::endl;
        }
        pads = *fromPrevious;
        return PadsOfPair::previous;
    }
    return padsRead ? PadsOfPair::unpaired : PadsOfPair::none;
}

} // namespace plexo
