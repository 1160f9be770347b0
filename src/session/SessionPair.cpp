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

    // The pads file as it is: the session's partner unless new pads are written.
    std::string current;
    uint64_t generation = 0;
    auto read = std::make_unique<KadraPadsData>();
    const bool padsThere = ReadFileBounded(padsFile, maxStoredFileBytes, current) == BoundedReadResult::ok
                           && ReadPadsXml(current, *read, &generation);

    if (pads != nullptr)
    {
        const uint64_t next = NewGeneration(generation);
        bool written = MakeFolder(padsFile);
        // Until the new session is written, the pads of the pair on disk stay readable beside the new ones.
        if (written && padsThere)
        {
            written = WriteFileAtomically(PreviousPadsFile(padsFile), current);
            Step(steps, "previous pads kept");
        }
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
    std::string previous;
    auto fromPrevious = std::make_unique<KadraPadsData>();
    uint64_t previousGeneration = 0;
    if (ReadFileBounded(previousFile, maxStoredFileBytes, previous) == BoundedReadResult::ok
        && ReadPadsXml(previous, *fromPrevious, &previousGeneration) && previousGeneration == sessionGeneration)
    {
        // The last save stopped between the pads and the session: the session's own pads come back, and
        // the unfinished pads file goes (one the program could not read is kept aside first).
        if (!padsRead)
            (void) KeepAside(padsFile);
        if (WriteFileAtomically(padsFile, previous))
            (void) previousFile.deleteFile();
        std::cerr << "TALO Plexo: the last save ended before its session file was written; the pads saved with "
                  << "that session were used (\"" << previousFile.getFullPathName() << "\")." << std::endl;
        pads = *fromPrevious;
        return PadsOfPair::previous;
    }
    return padsRead ? PadsOfPair::unpaired : PadsOfPair::none;
}

} // namespace plexo
