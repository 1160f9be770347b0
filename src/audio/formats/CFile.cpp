#include "audio/formats/CFile.h"

#include "audio/formats/SafeWavAudioFormat.h"
#include "platform/files/RegularFile.h"

CFile::~CFile() { CFile::Close(); }

bool CFile::IsWriteModeText(const juce::String& m) { return m == "w" || m == "w+" || m == "wb"; }

juce::File CFile::FileFromPath(const juce::String& p)
{
    if (p.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile(p);
}

int CFile::Open(const juce::String& newPath, const juce::String& newMode)
{
    path = newPath;
    pathText = newPath.toStdString();
    mode = newMode;

    const auto file = FileFromPath(newPath);
    if (newPath.isEmpty() || !plexo::IsRegularFile(file))
        return resultNoFile; // a FIFO or a device would hold the open, or never end

    isOpen = false;
    bool made = false;
    if (IsWriteModeText(newMode))
    {
        // JUCE's output stream opens at the end of the existing file: everything written unseeked appends.
        auto stream = std::make_unique<juce::FileOutputStream>(file, 32768);
        if (stream->getStatus().wasOk() && !stream->failedToOpen())
        {
            writeStream = std::move(stream);
            made = true;
        }
    }
    else if (auto stream = plexo::files::RegularFileStream::Open(file))
    {
        // Read from what was opened and checked, not from whatever the path names later.
        readStream = std::move(stream);
        made = true;
    }

    if (!made)
        return resultOpenFailed;
    isOpen = true;
    return resultOk;
}

int CFile::Close()
{
    readStream.reset();
    if (writeStream != nullptr)
        writeStream->flush();
    writeStream.reset();
    isOpen = false;
    return resultOk;
}

std::int64_t CFile::GetPosition() const
{
    if (readStream != nullptr)
        return readStream->getPosition();
    if (writeStream != nullptr)
        return writeStream->getPosition();
    return -1;
}

bool CFile::Seek(std::int64_t position)
{
    if (position < 0)
        return false;
    if (readStream != nullptr && readStream->setPosition(position))
        return true;
    if (writeStream != nullptr)
        return writeStream->setPosition(position);
    return false;
}

int CFile::Read(void* dest, int numBytes)
{
    if (readStream == nullptr || numBytes <= 0)
        return 0;
    return juce::jmax(0, readStream->read(dest, numBytes));
}

bool CFile::Write(const void* data, size_t numBytes)
{
    if (writeStream == nullptr)
        return false;
    return writeStream->write(data, numBytes) && writeStream->getStatus().wasOk();
}

bool CFile::WriteUInt32(std::uint32_t value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    return Write(&le, sizeof(le));
}

bool CFile::WriteUInt64(std::uint64_t value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    return Write(&le, sizeof(le));
}

bool CFile::ReadUInt32(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (Read(b, 4) != 4)
        return false;
    value = juce::ByteOrder::littleEndianInt(b);
    return true;
}

bool CFile::ReadUInt64(std::uint64_t& value)
{
    std::uint8_t b[8];
    if (Read(b, 8) != 8)
        return false;
    value = juce::ByteOrder::littleEndianInt64(b);
    return true;
}

std::int64_t CFile::GetFileLength()
{
    if (writeStream != nullptr)
        writeStream->flush();
    if (readStream != nullptr)
        return readStream->getTotalLength();
    const auto file = FileFromPath(path);
    return file.existsAsFile() ? file.getSize() : -1;
}
