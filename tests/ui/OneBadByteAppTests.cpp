// Start-up's manifests from a local https server, as the application reads them: a raw byte that is no UTF-8
// and member names that are no text (an escaped NUL, a lone surrogate) each void only their own member. The
// offers beside them are used and no real member is overridden by what a bad name could be decoded to.

#include "ShellFixture.h"
#include "UpdateServer.h"

#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/VersionString.h"

#include <juce_core/juce_core.h>

#include <string>

namespace plexo::test {
namespace {

class OneBadByteVoidsOneMember : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(serverRoot.getFile().createDirectory());
    }

    /** Serves the bytes as they stand (no text step between) under the name. */
    void Serve(const char* name, const std::string& bytes)
    {
        ASSERT_TRUE(serverRoot.getFile().getChildFile(name).replaceWithData(bytes.data(), bytes.size()));
    }

    /** A settings file naming the server and the test's authority. */
    void WriteSettings(const UpdateServer& server)
    {
        ASSERT_TRUE(SettingsFile().getParentDirectory().createDirectory());
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        xml << "  <VALUE name=\"UpdateServerHost\" val=\"" << server.Host() << "\"/>\n"
            << "  <VALUE name=\"UpdateCaBundle\" val=\"" << UpdateServer::CaFile().getFullPathName() << "\"/>\n"
            << "</PROPERTIES>\n";
        ASSERT_TRUE(SettingsFile().replaceWithText(xml));
    }

    static const FirmwareOffer* Offer(std::uint16_t product)
    {
        for (const auto& offer : FirmwareOfferList())
            if (offer.productCode == product)
                return &offer;
        return nullptr;
    }

    juce::TemporaryFile serverRoot;
};

TEST_F(OneBadByteVoidsOneMember, TheOffersBesideBadBytesAndNamesAreUsed)
{
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    // Each bad member comes after the real one it could be taken for: a name read as "update-version" or
    // "cardino-manifest" would replace the real member, as a later member of the same name does.
    Serve("talo-devices-manifest.json",
          "{ \"talo-plexo-manifest\": { \"macos\": { \"main-version\": { \"update-version\": \"1.3.39\" } } },\n"
          "  \"notes\": \"caf\xff\",\n"
          "  \"cardino-manifest\": { \"main-version\": { \"update-version\": \"2.4.0\", \"update-vers\\u0000ion\": \"9.9.9\" } },\n"
          "  \"cardino-manifest\\u0000\": { \"main-version\": { \"update-version\": \"99.0.0\" } },\n"
          "  \"embrelo-manifest\": { \"main-version\": { \"update-version\": \"1.5.0\" } },\n"
          "  \"embrelo-manifest\\udc00\": { \"main-version\": { \"update-version\": \"99.0.0\" } },\n"
          "  \"name\\udc00\": \"x\", \"\xff\": 1,\n"
          "  \"master-version\": { \"os-version\": \"2.0.0\", \"os-vers\\ud800ion\": \"9.0.0\" } }");
    Serve("manifest.json", "{ \"x\": \"\xfe\xff\", \"ok\": 1 }");
    Serve("vestaron-mini-manifest.json", "{}");
    WriteSettings(server);

    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_EQ(server.Requests().size(), 3);

    auto& updater = *app->GetAppUpdater();
    EXPECT_EQ(updater.GetManifestVersion(), ParseVersionString(kApplicationVersion)) << "the release is read";
    EXPECT_TRUE(updater.IsUpToDate());
    auto& data = *app->GetFirmwareData();
    EXPECT_TRUE(data.DownloadsAllowed());
    EXPECT_EQ(data.GetAvailableVersion(21), 0x000402u) << "2.4.0, not the 9.9.9 or 99.0.0 of a bad name";
    EXPECT_EQ(data.GetAvailableVersion(35), 0x000501u) << "1.5.0, not the 99.0.0 of a bad name";
    EXPECT_EQ(data.GetAvailableVersion(48), 0x000002u) << "2.0.0, not the 9.0.0 of a bad name";

    // What start-up put in the offer list for the device session and the watcher.
    ASSERT_NE(Offer(21), nullptr);
    EXPECT_EQ(Offer(21)->availableVersion, (FirmwareVersion { 2, 4, 0 }));
    ASSERT_NE(Offer(35), nullptr);
    EXPECT_EQ(Offer(35)->availableVersion, (FirmwareVersion { 1, 5, 0 }));
    ASSERT_NE(Offer(28), nullptr);
    EXPECT_EQ(Offer(28)->availableVersion, UnpackFirmwareVersion(GetEmbeddedFirmwareVersion(28)))
        << "a product the manifest does not name keeps its built-in firmware";
}

} // namespace
} // namespace plexo::test
