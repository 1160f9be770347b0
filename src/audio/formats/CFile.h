#pragma once
// A file opened for reading or for appending. Never creates a file: every open needs an existing one.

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
    virtual int Close();

    bool IsOpen() const { return isOpen; }
    bool IsWriteMode() const { return IsWriteModeText(mode); }
    static bool IsWriteModeText(const juce::String& mode);

    /** The read stream's position, else the write stream's; -1 without streams. */
    std::int64_t GetPosition() const;
    /** Moves the read stream, or the write stream when there is none or that seek fails. */
    bool Seek(std::int64_t position);
    /** Reads from the read stream only; returns the bytes read. */
    int Read(void* dest, int numBytes);
    /** Writes to the write stream only. */
    bool Write(const void* data, size_t numBytes);
    bool WriteUInt32(std::uint32_t value);
    bool WriteUInt64(std::uint64_t value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadUInt64(std::uint64_t& value);

    /** The length of the file on disk (after flushing pending writes); -1 when unknown. */
    std::int64_t GetFileLength();

    static juce::File FileFromPath(const juce::String& path);

protected:
    juce::String path;
    std::unique_ptr<juce::InputStream> readStream; // a plexo::files::RegularFileStream
    std::unique_ptr<juce::FileOutputStream> writeStream;
    std::string pathText;
    juce::String mode;
    bool isOpen = false;
};
