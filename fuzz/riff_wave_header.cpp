// CWaveFile::ReadWaveHeader and chunk walking over arbitrary bytes, then appending a chunk to them.

#include "FuzzFile.h"
#include "audio/formats/CWaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto f = plexo::fuzz::WriteInput("header.wav", data, size);
    {
        // The inner scope ends this object before the same path is opened again for writing below.
        CWaveFile wave;
        if (wave.Open(f.getFullPathName(), "rb") == CFile::resultOk)
        {
            wave.ReadWaveHeader();
            if (wave.IsRiffOpen())
            {
                // A RIFF file starts with its id, size and form type, four bytes each, so the
                // first chunk begins at byte 12.
                wave.Seek(12);
                // The walk stops after 64 chunks. A list chunk is not ascended from here, so the
                // next read continues from wherever the label search ended.
                for (int i = 0; i < 64 && wave.ReadChunk(); ++i)
                    if (wave.GetChunks().back().id == CRiffFile::listId)
                        wave.FindChunk(MakeFourCC("labl"));
                    else
                        wave.Ascend();
            }
        }
    }
    {
        CRiffFile riff;
        FourCC type = 0;
        std::uint32_t formSize = 0;
        if (riff.Open(f.getFullPathName(), "wb") == CFile::resultOk && riff.ReadFormHeader(type, formSize) == CFile::resultOk
            && riff.CreateChunk(MakeFourCC("abcd")) == CFile::resultOk)
        {
            // Three bytes make an odd chunk, which RIFF pads to an even length.
            riff.Write("xyz", 3);
            riff.Ascend();
        }
        riff.Close();
    }
    return 0;
}
