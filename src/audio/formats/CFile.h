#pragma once
// A file opened for reading or for appending. Never creates a file: every open needs an existing one. The
// path is opened once, what was opened is checked (a regular file), and every read and write goes through
// that one descriptor.

#include "platform/files/Descriptor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>

/** A chunk identifier: four bytes in file order ("RIFF" is R, I, F, F). */
using FourCC = std::uint32_t;

constexpr FourCC MakeFourCC(const char (&id)[5])
{
    return static_cast<FourCC>(static_cast<unsigned char>(id[0]))
           | static_cast<FourCC>(static_cast<unsigned char>(id[1])) << 8
           | static_cast<FourCC>(static_cast<unsigned char>(id[2])) << 16
           | static_cast<FourCC>(static_cast<unsigned char>(id[3])) << 24;
}

class CFile
{
public:
    /** Result codes of the file operations. */
    enum Result : int
    {
        resultOk = 0,
        resultNoFile = 4,     // no such file, a directory, or no stream to use
        resultOpenFailed = 7, // a stream failed to open, or a header read came up short
        resultNotWritable = 10,
        resultNotRiff = 19,
        resultWriteFailed = 20,
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    /** Modes "w", "w+" and "wb" append to the existing file; anything else reads from its start. */
    virtual int Open(const juce::String& path, const juce::String& mode);
    /** The same on a file already opened (for reading and writing when the mode appends); it must be a
        regular file. */
    int Open(plexo::files::Descriptor opened, const juce::String& mode);
    virtual int Close();

    bool IsOpen() const { return isOpen; }
    bool IsWriteMode() const { return IsWriteModeText(mode); }
    static bool IsWriteModeText(const juce::String& mode);

    /** Where the next read or write goes; -1 when not open. */
    std::int64_t GetPosition() const;
    /** Moves the position; false when not open or negative. */
    bool Seek(std::int64_t position);
    /** Reads in read mode only; returns the bytes read. */
    int Read(void* dest, int numBytes);
    /** Writes in append mode only. */
    bool Write(const void* data, size_t numBytes);
    bool WriteUInt32(std::uint32_t value);
    bool WriteUInt64(std::uint64_t value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadUInt64(std::uint64_t& value);

    /** The length of the file; -1 when not open. */
    std::int64_t GetFileLength();

    static juce::File FileFromPath(const juce::String& path);

protected:
    /** Reads n bytes at a position without moving the current one, in either mode; the bytes read. */
    int ReadAt(std::int64_t at, void* dest, int n) const;

    juce::String path;
    plexo::files::Descriptor file;
    std::int64_t position = 0;
    juce::String mode;
    bool isOpen = false;
};
