// Downloaded update files are checked on the open they are read from: a FIFO in their place never holds the
// worker, and the package handed on is the one whose digest was checked.

#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/ReleaseArchive.h"
#include "platform/files/RegularFile.h"

#include "support/FifoSwap.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

// Writes a package and its digest file into a fresh temporary folder and confirms that both forms
// of CheckPackageMd5 accept them. It then puts a FIFO in place of each file in turn, once before
// the checks start and once while they run, which makes four rounds. Each round begins from
// restored regular files and must finish within FinishesDespiteFifos.
TEST(OpenedOnceChecked, UpdateFilesNeverWaitOnAFifo)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-update-files-" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());
    const auto archive = folder.getChildFile("package.zip");
    const auto md5 = folder.getChildFile("package.md5");
    const juce::String content = "package bytes";
    const juce::String key = juce::String::repeatedString("00", 32);
    const juce::MemoryBlock signature(64, true);

    // An ASSERT inside this lambda leaves only the lambda, so a failed write is recorded but the
    // test goes on. The digest text ends in a newline, which the check has to tolerate.
    const auto restore = [&] {
        ASSERT_TRUE(archive.replaceWithText(content));
        ASSERT_TRUE(md5.replaceWithText(juce::MD5(content.toUTF8()).toHexString() + "\n"));
    };
    restore();
    EXPECT_TRUE(CheckPackageMd5(md5, archive));
    {
        auto stream = plexo::files::RegularFileStream::Open(archive);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(CheckPackageMd5(md5, *stream));
        EXPECT_EQ(stream->getPosition(), 0) << "handed on from its start";
    }

    for (const auto& fifo : { archive, md5 })
        for (const bool fromStart : { true, false })
        {
            SCOPED_TRACE(fifo.getFileName() + (fromStart ? ", FIFO from the start" : ", FIFO swapped in"));
            restore();
            std::unique_ptr<plexo::test::FifoSwapOnLook> swap;
            if (fromStart)
            {
                ASSERT_TRUE(plexo::test::MakeFifo(fifo));
            }
            else
            {
                swap = std::make_unique<plexo::test::FifoSwapOnLook>(fifo);
            }
            // signedOk starts true, so the expectation below holds only if the signature check
            // really ran and refused.
            bool matches = !fromStart, signedOk = true;
            EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ fifo }, [&] {
                matches = CheckPackageMd5(md5, archive);
                signedOk = plexo::VerifyReleaseSignature(fifo, signature, key);
            }));
            EXPECT_FALSE(signedOk); // no signature matches this key
            // After a swap, the result depends on whether the file was opened before or after it,
            // so neither value is required. Testing fromStart first also keeps the null swap from
            // being dereferenced.
            if (fromStart || !swap->Swapped())
            {
                EXPECT_EQ(matches, !fromStart);
            }
        }
    folder.deleteRecursively();
}
