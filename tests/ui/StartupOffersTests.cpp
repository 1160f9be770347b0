// Start-up's update checks against a local https server: the manifests it reads, the updater and fetcher it
// builds from them, the firmware offer and supported-device lists it fills before the engine, and what the
// window shows once it exists.

#include "Fixtures.h"
#include "MessageLoop.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "UpdateServer.h"

#include "devices/hid/KnownProducts.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/packages/EmbeddedFirmware.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <map>
#include <sstream>

namespace {

using plexo::test::UpdateServer;

// What one start asks of the server, in this order. Tests compare the whole list, so an extra,
// missing or reordered request fails.
const std::vector<std::string> kManifestRequests = { "/talo-devices-manifest.json", "/manifest.json",
                                                     "/vestaron-mini-manifest.json" };

// Runs the shell against a server that serves files from a temporary folder. A test puts the
// manifests there and writes the settings file first, then starts the application, which fetches
// while it initialises. The firmware offers and supported devices are global lists, so they are
// reset around each test.
class StartupOffersFixture : public plexo::test::ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(serverRoot.getFile().createDirectory());
        // Readers of the lists see them only after start-up fills them.
        plexo::FirmwareOfferList().clear();
        plexo::ResetSupportedDevices();
    }

    void TearDown() override
    {
        // The base goes first, and the global lists are reset after it, so that nothing of this
        // test's start is left for the next one.
        ShellFixture::TearDown();
        plexo::FirmwareOfferList().clear();
        plexo::ResetSupportedDevices();
    }

    /** The three manifests, the devices manifest offering `appVersion` of the application. */
    void Serve(UpdateServer& server, const juce::String& appVersion)
    {
        // The fixture is a template: `{host}` becomes the server's address, and the version is
        // matched with its quotes, so only that whole JSON string changes. The port is known only
        // once the server runs, so this cannot be done ahead.
        const auto devices = plexo::test::Fixture("manifests/devices.json")
                                 .loadFileAsString()
                                 .replace("{host}", server.Host())
                                 .replace("\"1.3.40\"", "\"" + appVersion + "\"");
        ASSERT_TRUE(serverRoot.getFile().getChildFile("talo-devices-manifest.json").replaceWithText(devices));
        // The other two manifests are valid but empty. They are there so that all three requests
        // find a file.
        ASSERT_TRUE(serverRoot.getFile().getChildFile("manifest.json").replaceWithText("{}"));
        ASSERT_TRUE(serverRoot.getFile().getChildFile("vestaron-mini-manifest.json").replaceWithText("{}"));
    }

    /** A settings file naming the update server (empty: none) and the test's authority. */
    void WriteSettings(const juce::String& host, bool dontCheckManifest = false, const juce::String& releaseKey = {})
    {
        ASSERT_TRUE(SettingsFile().getParentDirectory().createDirectory());
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        // Entries that are not wanted are left out, not written empty: no host drops both the
        // server and the authority, and no key drops the key. `DontCheckManifest` is written in
        // both states.
        xml << "  <VALUE name=\"DontCheckManifest\" val=\"" << (dontCheckManifest ? "1" : "0") << "\"/>\n";
        if (host.isNotEmpty())
            xml << "  <VALUE name=\"UpdateServerHost\" val=\"" << host << "\"/>\n"
                << "  <VALUE name=\"UpdateCaBundle\" val=\"" << UpdateServer::CaFile().getFullPathName() << "\"/>\n";
        if (releaseKey.isNotEmpty())
            xml << "  <VALUE name=\"UpdatePublicKey\" val=\"" << releaseKey << "\"/>\n";
        xml << "</PROPERTIES>\n";
        ASSERT_TRUE(SettingsFile().replaceWithText(xml));
    }

    // Trimmed so that the line end of the key file does not get into the settings value.
    static juce::String ReleaseKey() { return plexo::test::Fixture("appupdate/test-key.pub").loadFileAsString().trim(); }

    /** Starts the application on the server, which offers `appVersion`. */
    void StartWithServer(UpdateServer& server, const juce::String& appVersion)
    {
        // Port 0 means the server did not start. The manifests and settings must be in place
        // before initialise(), which reads both. No release key is set here, so a newer version
        // would be known but not offered.
        ASSERT_NE(server.Port(), 0);
        Serve(server, appVersion);
        WriteSettings(server.Host());
        app->initialise({});
        ASSERT_NE(app->GetMainWindow(), nullptr);
    }

    // Copied into standard strings so that gtest can compare the list with kManifestRequests and
    // print both when they differ.
    static std::vector<std::string> Requests(const UpdateServer& server)
    {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            out.push_back(r.toStdString());
        return out;
    }

    // Keeps the order of the list, as the tests check the order of the products and not just which
    // are there.
    static std::vector<std::uint16_t> OfferProducts()
    {
        std::vector<std::uint16_t> out;
        for (const auto& o : plexo::FirmwareOfferList())
            out.push_back(o.productCode);
        return out;
    }

    static std::vector<std::uint16_t> SupportedProducts()
    {
        std::vector<std::uint16_t> out;
        for (const auto& d : plexo::SupportedDevices())
            out.push_back(d.productId);
        return out;
    }

    /** A local port nothing listens on. */
    static int RefusingPort()
    {
        // Binding to port 0 lets the system choose a free port. The number is read while the
        // socket is open, and closing it leaves a port where a connection is refused. Returns 0 if
        // no port could be had.
        juce::StreamingSocket socket;
        if (!socket.createListener(0, "127.0.0.1"))
            return 0;
        const int port = socket.getBoundPort();
        socket.close();
        return port;
    }

    // Asked for when the engine is about to be built. The sizes noted here tell whether the lists
    // were already filled at that moment, which a look after initialise() could not show.
    TaloPlexoEngine::Services EngineServices() override
    {
        offersAtEngine = plexo::FirmwareOfferList().size();
        supportedAtEngine = plexo::SupportedDevices().size();
        return {};
    }

    juce::TemporaryFile serverRoot;
    // Both stay 0 if start-up never gets as far as the engine.
    size_t offersAtEngine = 0, supportedAtEngine = 0;
};

// The 23 product codes in the order of the built-in table, which is not a numeric one. The offers
// and the supported devices both have to follow it.
const std::vector<std::uint16_t> kTableProducts = { 21, 31, 30, 46, 45, 42, 41, 28, 26, 35, 8, 53,
                                                    74, 76, 84, 70, 68, 88, 86, 99, 51, 58, 62 };

using StartupOffers = StartupOffersFixture;

TEST_F(StartupOffers, TheOfferAndSupportedListsAreFilledInTableOrderBeforeTheEngine)
{
    UpdateServer server(serverRoot.getFile());
    // A fatal failure inside a helper only returns from that helper. This wrapper ends the test as
    // well, so that the lines below do not use a window or data that were never made.
    ASSERT_NO_FATAL_FAILURE(StartWithServer(server, "1.3.39"));
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_EQ(offersAtEngine, 23u);
    EXPECT_EQ(supportedAtEngine, 23u);
    EXPECT_EQ(Requests(server), kManifestRequests);

    EXPECT_EQ(OfferProducts(), kTableProducts);
    auto& data = *app->GetFirmwareData();
    // Names 17 of the 23 products. The other six (30, 45, 41, 68, 86 and 99) are offered with an
    // empty name, which the loop checks too.
    const std::map<std::uint16_t, const char*> names = {
        { 21, "TALO Cardino" }, { 31, "Wexo II RX" },       { 46, "Wexo II RX" },       { 42, "Wexo II RX" },
        { 28, "TALO ViskoLite II" }, { 26, "TALO Visko Stilo" }, { 35, "TALO Embrelo" }, { 8, "TALO Halvex v2" },
        { 53, "TALO Cardova" }, { 74, "TALO Tolva USB" },   { 76, "TALO Farovin" },     { 84, "TALO Farovin" },
        { 70, "Mirvex RX" },    { 88, "Prova RX" },         { 51, "TALO OrlaBasso" },   { 58, "TALO OrlaTenor" },
        { 62, "TALO OrlaAlto" },
    };
    for (const auto& offer : plexo::FirmwareOfferList())
    {
        SCOPED_TRACE(offer.productCode);
        const auto name = names.find(offer.productCode);
        EXPECT_EQ(offer.name, name != names.end() ? juce::String(name->second) : juce::String());
        EXPECT_EQ(offer.availableVersion, plexo::UnpackFirmwareVersion(data.GetAvailableVersion(offer.productCode)));
        // Required versions go by product group: six codes need 2.1.9, two need 0.0.2, and the
        // remaining 15 must have none.
        const bool wexo = offer.productCode == 30 || offer.productCode == 31 || offer.productCode == 41
                          || offer.productCode == 42 || offer.productCode == 45 || offer.productCode == 46;
        const bool mirvex = offer.productCode == 68 || offer.productCode == 70;
        EXPECT_EQ(offer.hasRequiredVersion, wexo || mirvex);
        if (wexo)
        {
            EXPECT_EQ(offer.requiredVersion, (FirmwareVersion { 2, 1, 9 }));
        }
        if (mirvex)
        {
            EXPECT_EQ(offer.requiredVersion, (FirmwareVersion { 0, 0, 2 }));
        }
    }
    // The manifest's release where it is newer than the built-in image (Cardino 2.4.0 over 2.3.6).
    EXPECT_EQ(plexo::FindFirmwareOffer(plexo::FirmwareOfferList(), 21)->availableVersion, (FirmwareVersion { 2, 4, 0 }));

    // The supported list: one row per offer, 84 with its own row, the products offered nowhere left out.
    EXPECT_EQ(SupportedProducts(), kTableProducts);
    // None of these codes is in kTableProducts, so a lookup has to give null and not the nearest
    // row.
    for (const std::uint16_t absent : { 95, 97, 105, 106, 90 })
        EXPECT_EQ(plexo::FindSupportedDevice(0xF0A5, absent), nullptr) << absent;
}

// One row of the start-up matrix: what the settings and the server hold, then what start-up should
// make of it.
struct ManifestCase
{
    const char* name;
    // `local` is the test's server, `none` leaves the host out of the settings, and `refused`
    // names a port nobody listens on.
    enum Host { local, none, refused } host;
    // The application version written into the manifest. With `none` or `refused` it is never
    // read: those rows offer 1.3.40 and still expect no update.
    const char* offered;
    bool dontCheckManifest;
    bool updateAvailable;
    bool downloaderRunning;
    bool downloadsAllowed;
    // Set only in the row that expects a prompt, because a newer release without a key is not
    // offered.
    bool withReleaseKey = false;

    // gtest finds this by argument lookup and prints the row's name in place of its raw bytes.
    friend void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }
};

class StartupOffersManifests : public StartupOffersFixture, public ::testing::WithParamInterface<ManifestCase>
{
};

TEST_P(StartupOffersManifests, WhatTheServerOffersDecidesThePromptTheWatcherAndTheThreads)
{
    const auto& c = GetParam();
    // Runs in every case, also where the settings do not point to it, so that the request list can
    // show that nothing was asked.
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    Serve(server, c.offered);
    const juce::String host = c.host == ManifestCase::local     ? server.Host()
                              : c.host == ManifestCase::refused ? "127.0.0.1:" + juce::String(RefusingPort())
                                                                : juce::String();
    WriteSettings(host, c.dontCheckManifest, c.withReleaseKey ? ReleaseKey() : juce::String());

    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    auto& updater = *app->GetAppUpdater();
    auto& data = *app->GetFirmwareData();
    auto& prompt = app->GetMainWindow()->GetContent().GetUpdatePromptWindow();

    EXPECT_EQ(updater.updateAvailable, c.updateAvailable);
    // One flag decides five things together: the updater's thread, the prompt, the held-back
    // watcher, the extra start-up step and the download address. They hang together because the
    // prompt must not compete with a firmware check.
    EXPECT_EQ(updater.IsThreadRunning(), c.updateAvailable) << "\"App Update Thread\"";
    EXPECT_EQ(prompt.isVisible(), c.updateAvailable);
    EXPECT_EQ(app->GetEngine()->firmwareWatcher->Suspended, c.updateAvailable);
    const std::vector<std::string> expectedSteps =
        c.updateAvailable ? std::vector<std::string> { "firmware check begins", "firmware check", "update prompt" }
                          : std::vector<std::string> { "firmware check begins", "firmware check" };
    EXPECT_EQ(startupSteps, expectedSteps) << "the watcher's check runs once, before the prompt";
    if (c.updateAvailable)
    {
        EXPECT_EQ(updater.GetDownloadAddress(), server.Url("/app/TALO_Plexo_MACOS.zip"));
        plexo::test::SaveScreenshot(*app->GetMainWindow(), "startup-update-prompt");
    }
    else
        EXPECT_TRUE(updater.GetDownloadAddress().isEmpty());
    // Running and being allowed to download are separate. All four rows with a reachable server
    // run the downloader, but only "SameRelease" allows downloads: a newer release, an unknown one
    // or `DontCheckManifest` each forbid them.
    EXPECT_EQ(data.IsThreadRunning(), c.downloaderRunning) << "\"Firmware File Downloader\"";
    EXPECT_EQ(data.DownloadsAllowed(), c.downloadsAllowed);

    // `DontCheckManifest` does not stop the fetching: that row also expects all three requests.
    EXPECT_EQ(Requests(server), c.host == ManifestCase::local ? kManifestRequests : std::vector<std::string> {});
    // Without a server the offers are still complete, filled from the built-in images. The size is
    // asserted first, as the loop below would pass on an empty list.
    ASSERT_EQ(plexo::FirmwareOfferList().size(), 23u);
    if (c.host != ManifestCase::local)
    {
        for (const auto& offer : plexo::FirmwareOfferList())
            EXPECT_EQ(offer.availableVersion,
                      plexo::UnpackFirmwareVersion(plexo::GetEmbeddedFirmwareVersion(offer.productCode)))
                << "the built-in version of " << offer.productCode;
    }
}

// The flags of a row are, in order: don't check, update available, downloader running, downloads
// allowed, release key. The function at the end makes the row's name part of the test's name, so
// names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOffersManifests,
    ::testing::Values(
        ManifestCase { "NewerRelease", ManifestCase::local, "1.3.40", false, true, true, false, true },
        ManifestCase { "SameRelease", ManifestCase::local, "1.3.39", false, false, true, true },
        ManifestCase { "SameReleaseDontCheckManifest", ManifestCase::local, "1.3.39", true, false, true, false },
        ManifestCase { "UnknownRelease", ManifestCase::local, "", false, false, true, false },
        ManifestCase { "NoHost", ManifestCase::none, "1.3.40", false, false, false, false },
        ManifestCase { "RefusedPort", ManifestCase::refused, "1.3.40", false, false, false, false }),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

using StartupOffersAppUpdate = StartupOffersFixture;

TEST_F(StartupOffersAppUpdate, UpdateWithoutKeyIsNotOfferedAndTheWatcherRuns)
{
    // A newer release on a server without a release key set: the update could only fail, so there is no
    // prompt, the watcher is not held back, and start-up says why once.
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    Serve(server, "1.3.40");
    WriteSettings(server.Host());
    std::stringstream said;
    // std::cerr writes into `said` only during initialise(). It is put back before the first
    // assertion, since an early return would otherwise leave it pointing at a buffer that is gone.
    auto* const previous = std::cerr.rdbuf(said.rdbuf());
    app->initialise({});
    std::cerr.rdbuf(previous);
    ASSERT_NE(app->GetMainWindow(), nullptr);
    auto& updater = *app->GetAppUpdater();
    // Known and offered are two answers here. The prompt, the watcher and the start-up steps have
    // to follow the second, or the firmware check would wait for a prompt that never comes.
    EXPECT_TRUE(updater.updateAvailable) << "the release is known to be newer";
    EXPECT_FALSE(updater.IsUpdateOffered());
    EXPECT_FALSE(app->GetMainWindow()->GetContent().GetUpdatePromptWindow().isVisible());
    EXPECT_FALSE(app->GetEngine()->firmwareWatcher->Suspended);
    EXPECT_EQ(startupSteps, (std::vector<std::string> { "firmware check begins", "firmware check" }));
    const auto text = said.str();
    const std::string note = "offers release 1.3.40, but no release key is set (\"UpdatePublicKey\")";
    EXPECT_NE(text.find(note), std::string::npos) << text;
    // The first and last place found are the same only if the note occurs once. Both would also
    // agree if it were absent, which the check before rules out.
    EXPECT_EQ(text.find(note), text.rfind(note)) << "said once";
}

TEST_F(StartupOffersAppUpdate, ReleaseNotesLinkFollowsTheUpdateServer)
{
    UpdateServer server(serverRoot.getFile());
    ASSERT_NO_FATAL_FAILURE(StartWithServer(server, "1.3.39"));
    auto& link = app->GetMainWindow()->GetContent().GetAboutBox().GetLink();
    EXPECT_TRUE(link.isEnabled());
    // `false` leaves out any query parameters, so just the address is compared.
    EXPECT_EQ(link.getURL().toString(false), server.Url("/notes/zenta/"));

    // Without a server the link has nowhere to go.
    app->shutdown(); // the settings are read again at the next start, after the file is rewritten
    // Written between shutdown() and initialise(), with no host this time. The same application
    // object is started twice.
    WriteSettings({});
    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_FALSE(app->GetMainWindow()->GetContent().GetAboutBox().GetLink().isEnabled());
}

TEST_F(StartupOffersAppUpdate, QuitAndDownloadRunsTheUpdateThroughToTheOpener)
{
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    Serve(server, "1.3.40");
    // The place in the server's folder has to match the path the manifest gives for the release,
    // and the signature lies beside it under the same name with ".sig" added.
    const auto release = serverRoot.getFile().getChildFile("app/TALO_Plexo_MACOS.zip");
    ASSERT_TRUE(release.getParentDirectory().createDirectory());
    ASSERT_TRUE(plexo::test::Fixture("appupdate/good.zip").copyFileTo(release));
    ASSERT_TRUE(plexo::test::Fixture("appupdate/good.zip.sig").copyFileTo(release.getSiblingFile("TALO_Plexo_MACOS.zip.sig")));
    WriteSettings(server.Host(), false, plexo::test::Fixture("appupdate/test-key.pub").loadFileAsString().trim());
    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    auto& window = app->GetMainWindow()->GetContent().GetUpdatePromptWindow();
    ASSERT_TRUE(window.isVisible());
    int quitRequests = 0;
    // Replaced before the click, so that the end of the update is counted and does not quit the
    // application under test.
    window.prompt->quit = [&] { ++quitRequests; };

    // triggerClick() only posts a message, so nothing has happened when it returns. The message
    // loop below delivers the click and runs until the update asks to quit.
    window.prompt->quitAndDownloadButton.triggerClick();
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return quitRequests > 0; }));
    ASSERT_EQ(opened.size(), 1u);
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    // The opener is given the unpacked installer, not the archive, so by now the archive has been
    // fetched, checked and unpacked on the Desktop.
    EXPECT_EQ(opened[0], (juce::StringArray { juce::String("xdg-open"),
                                              desktop.getChildFile("TALO Plexo Update/Installer.pkg").getFullPathName() }));
    EXPECT_EQ(app->GetAppUpdater()->GetLastOutcome(), TaloAppUpdater::Finished);
    EXPECT_EQ(app->GetAppUpdater()->Progress.Get(), 1.6);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(StartupOffersAppUpdate, UnverifiedArchiveRemovedAtQuit)
{
    // The archive arrives whole; its signature never does. Quitting then ends the update as a failure would.
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    Serve(server, "1.3.40");
    const auto manifest = serverRoot.getFile().getChildFile("talo-devices-manifest.json");
    // Changed after Serve() and before the start, so that start-up reads the stalling address. On
    // that path the server sends the archive but holds back the signature.
    ASSERT_TRUE(manifest.replaceWithText(
        manifest.loadFileAsString().replace("/app/TALO_Plexo_MACOS.zip", "/sigstall/app/TALO_Plexo_MACOS.zip")));
    const auto release = serverRoot.getFile().getChildFile("app/TALO_Plexo_MACOS.zip");
    ASSERT_TRUE(release.getParentDirectory().createDirectory());
    ASSERT_TRUE(plexo::test::Fixture("appupdate/good.zip").copyFileTo(release));
    ASSERT_TRUE(plexo::test::Fixture("appupdate/good.zip.sig").copyFileTo(release.getSiblingFile("TALO_Plexo_MACOS.zip.sig")));
    WriteSettings(server.Host(), false, ReleaseKey());
    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    auto& window = app->GetMainWindow()->GetContent().GetUpdatePromptWindow();
    ASSERT_TRUE(window.isVisible());
    // Does nothing, so that the only quit is the one the test asks for further down.
    window.prompt->quit = [] {};

    window.prompt->quitAndDownloadButton.triggerClick();
    const auto archive = juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile("TALO_Plexo_MACOS.zip");
    // The signature is requested after the archive, so seeing that request means the download is
    // over and the updater is waiting. This is the moment to quit.
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil(
        [&] { return server.Requests().contains("/sigstall/app/TALO_Plexo_MACOS.zip.sig"); }, 20000))
        << "the signature is asked for";
    // Fatal, because the check at the end, that the archive is gone, would mean nothing if it had
    // never been there.
    ASSERT_TRUE(archive.existsAsFile()) << "the whole archive is on the Desktop, unchecked";

    // Quitting: the message loop stops, shutdown runs and the application object goes.
    app->systemRequestedQuit();
    EXPECT_EQ(quits, 1);
    app->shutdown();
    // The updater outlives shutdown() and goes with the application object. The Desktop is
    // therefore looked at only after both steps.
    app.reset();
    EXPECT_FALSE(archive.exists());
    EXPECT_FALSE(archive.getSiblingFile("TALO Plexo Update").exists()) << "nothing was unpacked";
}

using StartupOffersLifetime = StartupOffersFixture;

TEST_F(StartupOffersLifetime, ARestartFetchesAgainAndReplacesBothObjectsWhichOutliveShutdown)
{
    UpdateServer server(serverRoot.getFile());
    ASSERT_NO_FATAL_FAILURE(StartWithServer(server, "1.3.39"));
    // Kept only to compare addresses. The restart replaces both objects, so these must not be
    // followed after it.
    const auto* firstUpdater = app->GetAppUpdater();
    const auto* firstData = app->GetFirmwareData();
    ASSERT_NE(firstUpdater, nullptr);
    ASSERT_NE(firstData, nullptr);
    EXPECT_EQ(plexo::FindFirmwareOffer(plexo::FirmwareOfferList(), 21)->availableVersion, (FirmwareVersion { 2, 4, 0 }));

    // The server now offers a newer Cardino release; the lists are emptied to see them rebuilt.
    const auto manifest = serverRoot.getFile().getChildFile("talo-devices-manifest.json");
    ASSERT_TRUE(manifest.replaceWithText(manifest.loadFileAsString().replace("\"2.4.0\"", "\"2.5.0\"")));
    plexo::FirmwareOfferList().clear();
    plexo::RebuildSupportedDevices({});
    app->Restart();

    ASSERT_NE(app->GetMainWindow(), nullptr);
    // The server's list keeps growing over both starts: three requests from the first and three
    // from the second.
    EXPECT_EQ(Requests(server).size(), 6u) << "the three manifests again";
    EXPECT_NE(app->GetAppUpdater(), firstUpdater);
    EXPECT_NE(app->GetFirmwareData(), firstData);
    EXPECT_EQ(OfferProducts(), kTableProducts);
    EXPECT_EQ(SupportedProducts(), kTableProducts);
    // 2.5.0 is found only in the rewritten manifest, so the offers come from the second fetch and
    // not from anything kept from the first.
    EXPECT_EQ(plexo::FindFirmwareOffer(plexo::FirmwareOfferList(), 21)->availableVersion, (FirmwareVersion { 2, 5, 0 }));
    EXPECT_EQ(&app->GetEngine()->appUpdater, app->GetAppUpdater()) << "the new engine holds the new updater";

    app->shutdown();
    // shutdown() ends the run but leaves the updater and the firmware data in place; they go with
    // the application object.
    ASSERT_NE(app->GetAppUpdater(), nullptr);
    ASSERT_NE(app->GetFirmwareData(), nullptr);
    EXPECT_TRUE(app->GetFirmwareData()->IsThreadRunning()) << "shutdown keeps the fetcher";

    // Cleared so that only what the destruction records is left. The instance lock goes first,
    // then the updater, then the firmware data, and a change in that order fails here.
    steps.clear();
    app.reset();
    EXPECT_EQ(steps, (std::vector<std::string> { "instance lock", "app updater", "firmware data" }));
}

} // namespace
