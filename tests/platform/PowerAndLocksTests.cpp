// Sleep/wake sources and per-user named locks.

#include "MessageLoop.h"
#include "platform/locks/NamedLock.h"
#include "platform/power/FakePowerSource.h"
#include "platform/power/LogindPowerSource.h"

#include <dbus/dbus.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using plexo::PowerSource;

// Collects the event types in order of arrival. The callback captures this object's address, so it
// must stay in place for as long as events can be delivered.
struct Received
{
    std::vector<uint32_t> types;
    PowerSource::Callback Callback()
    {
        return [this](uint32_t type, intptr_t) {
            // Checked inside the callback, so delivery on a wrong thread fails the test even when
            // types and order are right.
            EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
            types.push_back(type);
        };
    }
};

TEST(PowerAndLocks, FakeDeliversOnTheMessageThreadInOrder)
{
    plexo::FakePowerSource fake;
    Received got;
    EXPECT_NE(fake.Register(got.Callback()), 0u);
    fake.PostWillSleep();
    fake.PostHasPoweredOn();
    fake.PostWillSleep();
    EXPECT_TRUE(got.types.empty()); // nothing is delivered synchronously
    plexo::test::RunMessageLoopUntil([&] { return got.types.size() == 3; });
    EXPECT_EQ(got.types, (std::vector<uint32_t>{PowerSource::systemWillSleep, PowerSource::systemHasPoweredOn,
                                                PowerSource::systemWillSleep}));

    // Posted while still registered and withdrawn before the loop runs, so Deregister has to cover
    // events already queued as well as later ones.
    fake.PostHasPoweredOn();
    fake.Deregister();
    plexo::test::RunMessageLoopFor(50);
    EXPECT_EQ(got.types.size(), 3u) << "nothing arrives after deregistration";
}

TEST(PowerAndLocks, FakeUnavailableRegistersNothing)
{
    plexo::FakePowerSource fake;
    // Has to be set before Register, which then returns 0, the value that stands for no
    // registration.
    fake.available = false;
    Received got;
    EXPECT_EQ(fake.Register(got.Callback()), 0u);
    EXPECT_FALSE(fake.IsRegistered());
}

// A private bus with a stand-in logind (one connection owning org.freedesktop.login1) and an impostor.
class PrivateBus : public ::testing::Test
{
protected:
    // Gives each test its own bus at a socket in a temporary folder, so the machine's real logind
    // plays no part. With --nofork the child process is the daemon itself, which lets TearDown end
    // it with kill.
    void SetUp() override
    {
        ASSERT_TRUE(folder.getFile().createDirectory());
        address = "unix:path=" + folder.getFile().getChildFile("bus").getFullPathName();
        ASSERT_TRUE(daemon.start(juce::StringArray{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                   "--address=" + address},
                                 0));
        // The daemon needs a moment to listen; connect until it answers (bounded).
        for (int i = 0; i < 500 && logind == nullptr; ++i)
        {
            logind = Connect();
            if (logind == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(logind, nullptr) << "dbus-daemon did not start";
        DBusError err;
        dbus_error_init(&err);
        // Without queueing, a name that is already taken fails at once instead of leaving this
        // connection waiting for it. Signals sent from logind then come from the name's owner.
        ASSERT_EQ(dbus_bus_request_name(logind, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err),
                  DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
        impostor = Connect();
        ASSERT_NE(impostor, nullptr);
    }

    // Runs even when SetUp stopped at a failed assertion, hence the null checks. libdbus requires
    // a private connection to be closed before its last reference is dropped.
    void TearDown() override
    {
        for (auto* c : {logind, impostor})
            if (c != nullptr)
            {
                dbus_connection_close(c);
                dbus_connection_unref(c);
            }
        daemon.kill();
    }

    // Returns a registered connection that the caller must close and unref, or null if the daemon
    // is not listening yet. It is private because a shared open could hand back the same
    // connection for the same address, and logind and the impostor would then have one sender
    // name.
    DBusConnection* Connect()
    {
        DBusError err;
        dbus_error_init(&err);
        DBusConnection* c = dbus_connection_open_private(address.toRawUTF8(), &err);
        dbus_error_free(&err);
        if (c == nullptr)
            return nullptr;
        dbus_error_init(&err);
        // Registering gives the connection its unique bus name, which the tests compare with the
        // owner the power source found.
        if (!dbus_bus_register(c, &err))
        {
            dbus_error_free(&err);
            dbus_connection_close(c);
            dbus_connection_unref(c);
            return nullptr;
        }
        // Keeps libdbus from ending the test process when the daemon goes away.
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        return c;
    }

    // Both senders use the same path, interface and member, so the sender is all that
    // distinguishes a genuine signal from the impostor's. A start of true announces sleep, false
    // the wake-up.
    static void SendPrepareForSleep(DBusConnection* from, bool start)
    {
        DBusMessage* m =
            dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        // libdbus reads the argument through its address as a 32-bit dbus_bool_t, so the address
        // of a C++ bool would not do.
        dbus_bool_t v = start ? TRUE : FALSE;
        dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &v, DBUS_TYPE_INVALID);
        dbus_connection_send(from, m, nullptr);
        // Pushes the message out before returning, since no main loop serves these connections.
        dbus_connection_flush(from);
        dbus_message_unref(m);
    }

    juce::TemporaryFile folder;
    juce::ChildProcess daemon;
    juce::String address;
    DBusConnection* logind = nullptr;
    DBusConnection* impostor = nullptr;
};

TEST_F(PrivateBus, PrepareForSleepFromTheNameOwnerGivesSleepAndWake)
{
    plexo::LogindPowerSource source(address);
    Received got;
    ASSERT_NE(source.Register(got.Callback()), 0u);
    // The well-known name is resolved to a unique one, which is what a signal carries as its
    // sender.
    EXPECT_EQ(source.GetLogindOwner(), juce::String(dbus_bus_get_unique_name(logind)));

    // Sent first on purpose: if it were accepted, an extra systemWillSleep would precede the
    // expected pair and the final comparison would fail.
    SendPrepareForSleep(impostor, true); // not the owner: ignored
    SendPrepareForSleep(logind, true);
    SendPrepareForSleep(logind, false);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil(
        [&] {
            source.Poll();
            return got.types.size() >= 2;
        }));
    source.Poll();
    EXPECT_EQ(got.types, (std::vector<uint32_t>{PowerSource::systemWillSleep, PowerSource::systemHasPoweredOn}));
}

TEST_F(PrivateBus, OnASharedTickTheBusIsReadAtEachTickUntilDeregistered)
{
    // Declared before source, so it is destroyed after it and the pointer stays valid for the
    // whole life of the source.
    plexo::PollTick tick; // never started: the test is its tick
    plexo::LogindPowerSource source(address, &tick);
    Received got;
    ASSERT_NE(source.Register(got.Callback()), 0u);
    SendPrepareForSleep(logind, true);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] {
        tick.Tick();
        return !got.types.empty();
    }));
    EXPECT_EQ(got.types, (std::vector<uint32_t>{PowerSource::systemWillSleep}));

    source.Deregister();
    // Would add a systemHasPoweredOn entry if the source still read the bus, so the count of 1
    // shows that Deregister took effect.
    SendPrepareForSleep(logind, false);
    for (int i = 0; i < 3; ++i)
        tick.Tick(); // the poll is off the tick: nothing is read or delivered
    EXPECT_EQ(got.types.size(), 1u);
}

TEST_F(PrivateBus, SignalsFromAnotherSenderDoNothing)
{
    plexo::LogindPowerSource source(address);
    Received got;
    ASSERT_NE(source.Register(got.Callback()), 0u);
    SendPrepareForSleep(impostor, true);
    SendPrepareForSleep(impostor, false);
    // There is no event to wait for, so the bus is polled over about 200 ms to give a wrongly
    // accepted signal time to show up.
    for (int i = 0; i < 20; ++i)
    {
        source.Poll();
        plexo::test::RunMessageLoopFor(10);
    }
    EXPECT_TRUE(got.types.empty());
}

TEST(PowerAndLocks, WithoutABusRegistrationReturnsZero)
{
    // Just supplies an unused path: no file or socket is created there, so connecting fails.
    juce::TemporaryFile missing;
    plexo::LogindPowerSource source("unix:path=" + missing.getFile().getFullPathName());
    Received got;
    EXPECT_EQ(source.Register(got.Callback()), 0u);
    source.Poll(); // harmless
    source.Deregister();
}

class Locks : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.getFile().createDirectory()); }
    // Two levels below root, neither made by SetUp, so Enter has to create the missing parent
    // folder as well.
    juce::File Folder() const { return root.getFile().getChildFile("runtime").getChildFile("TALO"); }
    juce::TemporaryFile root;
};

TEST_F(Locks, AChildProcessHoldingTheLockMakesEnterZeroFailUntilItIsKilled)
{
    plexo::NamedLock lock("TALO Corvo", Folder());
    // This first round creates the folder and the lock file, whose mode is checked next and whose
    // path is handed to the child.
    ASSERT_TRUE(lock.Enter(0));
    lock.Exit();
    struct stat st {};
    ASSERT_EQ(::stat(Folder().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    juce::ChildProcess holder;
    // The flock tool takes the same lock from another process. With -o it closes the lock's
    // descriptor before starting sleep, so killing flock frees the lock at once; otherwise sleep
    // would inherit it and hold on for up to 30 seconds.
    ASSERT_TRUE(holder.start(juce::StringArray{"flock", "-x", "-o", lock.GetLockFile().getFullPathName(), "sleep", "30"}, 0));
    bool held = false;
    for (int i = 0; i < 500 && !held; ++i) // until the child has taken it (bounded)
    {
        held = !lock.Enter(0);
        if (!held)
        {
            // If the test got in first, it must let go again, or the child would wait for the lock
            // and held would stay false.
            lock.Exit();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(held);
    EXPECT_FALSE(lock.Enter(0));
    EXPECT_FALSE(lock.Enter(30)) << "a time-out gives up while the child holds it";

    holder.kill();
    bool entered = false;
    // The kernel drops the lock when the killed process's descriptors close, which may take a
    // moment after kill.
    for (int i = 0; i < 500 && !entered; ++i)
    {
        entered = lock.Enter(0);
        if (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(entered);
    EXPECT_TRUE(lock.IsHeld());
}

// The lock belongs to the object and not to the process, which POSIX record locks could not
// provide. Enter is counted per object: after two Enters on a, the first Exit leaves it held and
// the second frees it for b.
TEST_F(Locks, TwoHoldersInOneProcessExcludeEachOtherAndEnterCounts)
{
    plexo::NamedLock a("TALO Plexo", Folder());
    plexo::NamedLock b("TALO Plexo", Folder());
    ASSERT_TRUE(a.Enter(-1));
    EXPECT_TRUE(a.Enter(0)); // re-entry by the same holder
    EXPECT_FALSE(b.Enter(0));
    a.Exit();
    EXPECT_FALSE(b.Enter(0)) << "still held once";
    a.Exit();
    EXPECT_TRUE(b.Enter(0));
}

TEST_F(Locks, ASymlinkAtTheLockPathIsNotFollowed)
{
    plexo::NamedLock lock("TALO ZENTA", Folder());
    // Lets the lock create its folder and file, so that the file can then be replaced by a link at
    // exactly the same path.
    ASSERT_TRUE(lock.Enter(0));
    lock.Exit();
    const auto path = lock.GetLockFile();
    ASSERT_TRUE(path.deleteFile());
    const auto victim = root.getFile().getChildFile("victim");
    ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(lock.Enter(0));
    // The link's target did not exist before, so following the link with a creating open would
    // have left a file here.
    EXPECT_FALSE(victim.exists());
}

TEST_F(Locks, AnOpenFolderIsMadePrivateAndBadNamesAreRefused)
{
    ASSERT_TRUE(Folder().createDirectory());
    ::chmod(Folder().getFullPathName().toRawUTF8(), 0777);
    plexo::NamedLock lock("TALO Plexo", Folder());
    EXPECT_TRUE(lock.Enter(0));
    struct stat st {};
    ::stat(Folder().getFullPathName().toRawUTF8(), &st);
    // The folder was set to 0777 beforehand, so Enter has to tighten an existing folder and not
    // just create new ones with the right mode.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A name becomes part of the lock file's path, so one such as "../x" could otherwise place the
    // file outside the folder.
    for (auto bad : {"", ".", "..", "../x"})
        EXPECT_FALSE(plexo::NamedLock(bad, Folder()).Enter(0)) << bad;
}

TEST(PowerAndLocks, DefaultFoldersAreTheRuntimeFolderThenTheCacheFolder)
{
    // The environment is shared by the whole process, so the value is put back at the end for the
    // tests that follow.
    const auto saved = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(plexo::NamedLock::DefaultFolders(),
              juce::Array<juce::File>({juce::File("/run/user/4242/TALO"), juce::File("~/.cache/TALO")}));
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    // A relative runtime path is dropped as if the variable were unset, since it would depend on
    // the current directory.
    EXPECT_EQ(plexo::NamedLock::DefaultFolders(), juce::Array<juce::File>({juce::File("~/.cache/TALO")}));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(plexo::NamedLock::DefaultFolders(), juce::Array<juce::File>({juce::File("~/.cache/TALO")}));
    if (saved.isNotEmpty())
        ::setenv("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
}

TEST_F(Locks, StartsWithAndWithoutTheRuntimeFolderMeetAndAnUnusableFolderIsPassedOver)
{
    const auto runtime = root.getFile().getChildFile("run/TALO");
    const auto cache = root.getFile().getChildFile("cache/TALO");

    // One start with the runtime folder, one without: they meet in the cache folder, either way round.
    {
        // Takes a lock in both folders, while the other holder uses the cache folder alone. That
        // common folder is what makes them exclude each other.
        plexo::NamedLock withRuntime("TALO Plexo", juce::Array<juce::File>{runtime, cache});
        plexo::NamedLock without("TALO Plexo", cache);
        ASSERT_TRUE(withRuntime.Enter(0));
        EXPECT_FALSE(without.Enter(0));
        EXPECT_FALSE(without.FolderUnusable());
        withRuntime.Exit();
        ASSERT_TRUE(without.Enter(0));
        // The runtime folder is free at this point and the cache folder is held, so the refusal
        // comes from the second folder in the list.
        EXPECT_FALSE(withRuntime.Enter(0));
        EXPECT_FALSE(withRuntime.FolderUnusable());
        EXPECT_FALSE(withRuntime.IsHeld()) << "nothing is kept of a failed try";
    }

    // A cache folder that cannot be made (a read-only home, here a file in its way) is passed over: the
    // runtime folder alone holds the lock, and still keeps a second start out.
    const auto blocked = root.getFile().getChildFile("read-only-home");
    // A regular file in the path stops folder creation even for root, which a read-only permission
    // bit would not.
    ASSERT_TRUE(blocked.replaceWithText("not a folder"));
    const auto unusableCache = blocked.getChildFile(".cache/TALO");
    plexo::NamedLock first("TALO Plexo", juce::Array<juce::File>{runtime, unusableCache});
    plexo::NamedLock second("TALO Plexo", juce::Array<juce::File>{runtime, unusableCache});
    ASSERT_TRUE(first.Enter(0));
    EXPECT_FALSE(second.Enter(0));
    EXPECT_FALSE(second.FolderUnusable());

    // With no usable folder at all, the failure says so.
    plexo::NamedLock nowhere("TALO Plexo", juce::Array<juce::File>{unusableCache, blocked.getChildFile("run/TALO")});
    EXPECT_FALSE(nowhere.Enter(0));
    EXPECT_TRUE(nowhere.FolderUnusable());
}

// Two holders given different runtime folders, with a cache folder that cannot hold a lock: they meet at the
// folder of the files they guard, reached by any path to it, and the first one's lock is taken whole or not.
TEST_F(Locks, HoldersOfTheSameFilesMeetWhateverTheirLockFolders)
{
    const auto files = root.getFile().getChildFile("Documents/TALO Plexo");
    // A second path to the guarded folder, so the two holders can meet only if the lock goes by
    // the folder itself and not by the spelling of its path.
    const auto linkToFiles = root.getFile().getChildFile("files-link");
    ASSERT_TRUE(files.createDirectory());
    ASSERT_EQ(::symlink(files.getFullPathName().toRawUTF8(), linkToFiles.getFullPathName().toRawUTF8()), 0);
    const auto cache = root.getFile().getChildFile("cache/TALO");
    struct Case
    {
        const char* what;
        // Sets up one obstacle and reports whether that worked. It runs inside the loop, after the
        // previous obstacle has been removed.
        std::function<bool()> breakCache;
    };
    const Case cases[] = {
        { "a FIFO at the lock's name", [&] {
              return cache.createDirectory().wasOk()
                     && ::mkfifo(cache.getChildFile("TALO Plexo.lock").getFullPathName().toRawUTF8(), 0600) == 0;
          } },
        { "the cache folder a link", [&] {
              return cache.getParentDirectory().createDirectory().wasOk()
                     && ::symlink(root.getFile().getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()) == 0;
          } },
        { "the cache folder a file", [&] {
              return cache.getParentDirectory().createDirectory().wasOk() && cache.replaceWithText("not a folder");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the obstacle left by the previous case. JUCE does not follow links here by
        // default, so removing the cache link leaves the root folder it points to alone.
        cache.getParentDirectory().deleteRecursively();
        ASSERT_TRUE(c.breakCache());
        // The runtime folders differ and the cache is unusable, so the guarded folder is the one
        // place where first and second can collide.
        const auto runA = root.getFile().getChildFile("runA/TALO"), runB = root.getFile().getChildFile("runB/TALO");
        plexo::NamedLock first("TALO Plexo", juce::Array<juce::File>{runA, cache}, juce::Array<juce::File>{files});
        plexo::NamedLock second("TALO Plexo", juce::Array<juce::File>{runB, cache},
                                juce::Array<juce::File>{linkToFiles});
        ASSERT_TRUE(first.Enter(0));
        EXPECT_FALSE(second.Enter(0));
        EXPECT_FALSE(second.FolderUnusable()) << "held, not unusable";
        EXPECT_FALSE(second.IsHeld());
        // Second could lock runB before being refused at the guarded folder. Third needs nothing
        // but runB, so its success shows the partial lock was given back.
        plexo::NamedLock third("TALO Plexo", juce::Array<juce::File>{runB}); // its runtime lock is free again
        EXPECT_TRUE(third.Enter(0));
        // Needed before second tries again below, because second also locks runB.
        third.Exit();
        first.Exit();
        EXPECT_TRUE(second.Enter(0));
        second.Exit();
    }
    // A guarded folder that cannot be made is passed over; without any lock folder that can hold a lock
    // the try still fails, and says why.
    plexo::NamedLock nowhere("TALO Plexo", juce::Array<juce::File>{cache}, juce::Array<juce::File>{files});
    // The cache path is still a plain file from the last case, while files exists and is free. A
    // guarded folder alone is therefore not enough: at least one lock folder has to work.
    EXPECT_FALSE(nowhere.Enter(0));
    EXPECT_TRUE(nowhere.FolderUnusable());
    EXPECT_FALSE(nowhere.IsHeld());
}

// One folder or lock file reached by two paths (a link on the way) is locked once: two opens of one file
// exclude each other even inside one process. A second holder of the same folders is still refused, by
// whichever of the paths it comes.
TEST_F(Locks, FoldersReachedTwiceLockOnce)
{
    const auto run = root.getFile().getChildFile("run");
    // Here the link is a parent of the lock folder, which is accepted. In the previous test the
    // lock folder itself was a link, and that was passed over.
    const auto cacheLink = root.getFile().getChildFile("cache"); // ~/.cache kept in the runtime folder
    const auto files = root.getFile().getChildFile("Documents/TALO Plexo");
    const auto settingsLink = root.getFile().getChildFile("config/TALO"); // the settings kept with the files
    ASSERT_TRUE(run.createDirectory() && files.createDirectory() && settingsLink.getParentDirectory().createDirectory());
    ASSERT_EQ(::symlink(run.getFullPathName().toRawUTF8(), cacheLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink(files.getFullPathName().toRawUTF8(), settingsLink.getFullPathName().toRawUTF8()), 0);
    struct Case
    {
        const char* what;
        // The first list says where lock files are kept, the second names the folders of the files
        // being protected. A case may list one folder several times.
        juce::Array<juce::File> folders, guarded;
    };
    const Case cases[] = {
        { "the cache folder reaches the runtime folder",
          { run.getChildFile("TALO"), cacheLink.getChildFile("TALO") }, {} },
        { "the settings folder reaches the files' folder",
          { run.getChildFile("TALO") }, { files, settingsLink } },
        { "both, and a folder named twice by one path",
          { run.getChildFile("TALO"), cacheLink.getChildFile("TALO"), run.getChildFile("TALO") },
          { files, settingsLink, files } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        plexo::NamedLock first("TALO Plexo", c.folders, c.guarded);
        // Opening one lock file twice would make the second open collide with the first, so
        // repeated folders must be recognised before locking.
        ASSERT_TRUE(first.Enter(0)) << "the lock refused itself";
        EXPECT_TRUE(first.IsHeld());
        // A second start, through either path alone, meets the first.
        for (const auto& lockFolder : c.folders)
        {
            plexo::NamedLock second("TALO Plexo", lockFolder);
            EXPECT_FALSE(second.Enter(0)) << lockFolder.getFullPathName();
        }
        for (const auto& guarded : c.guarded)
        {
            // The lock folder other/TALO is not among the first holder's folders, so the refusal
            // has to come from the guarded one.
            plexo::NamedLock second("TALO Plexo", juce::Array<juce::File>{ root.getFile().getChildFile("other/TALO") },
                                    juce::Array<juce::File>{ guarded });
            EXPECT_FALSE(second.Enter(0)) << guarded.getFullPathName();
            EXPECT_FALSE(second.FolderUnusable());
        }
        // Tried once while first holds everything and again after its Exit, so a refused object
        // must remain usable for a later try.
        plexo::NamedLock same("TALO Plexo", c.folders, c.guarded);
        EXPECT_FALSE(same.Enter(0));
        first.Exit();
        EXPECT_TRUE(same.Enter(0)) << "released whole";
        same.Exit();
    }
}

TEST(StartupLockAndErrors, AFolderThatCannotBeMadeIsToldApartFromAHeldLock)
{
    juce::TemporaryFile blocker;
    ASSERT_TRUE(blocker.getFile().replaceWithText("a file where the folder should be"));
    // The folder would have to be made beneath a regular file, which cannot work. FolderUnusable
    // is what lets a caller tell this from a lock someone else holds, as Enter returns false for
    // both.
    plexo::NamedLock impossible("TALO Plexo", blocker.getFile().getChildFile("TALO"));
    EXPECT_FALSE(impossible.Enter(0));
    EXPECT_TRUE(impossible.FolderUnusable());

    juce::TemporaryFile folder;
    plexo::NamedLock first("TALO Plexo", folder.getFile());
    plexo::NamedLock second("TALO Plexo", folder.getFile());
    ASSERT_TRUE(first.Enter(0));
    EXPECT_FALSE(first.FolderUnusable());
    EXPECT_FALSE(second.Enter(0));
    EXPECT_FALSE(second.FolderUnusable());
    // Recursive because the lock file lies inside, and Linux allows removing it while first still
    // has it open.
    folder.getFile().deleteRecursively();
}

} // namespace
