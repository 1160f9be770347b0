/*
 * Defines stat, stat64, lstat and access in front of the C library's, so that a test can put a
 * FIFO in a file's place right after the code under test has looked at it. A FifoSwapOnLook
 * creates the FIFO and arms the swap; the first matching look performs it and disarms. The armed
 * state is shared by the whole process, so one swap can be armed at a time. FinishesDespiteFifos
 * runs work that may block on such a FIFO and frees it after the hang bound.
 */
#include "FifoSwap.h"

#include "HangBound.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex swapLock;
std::atomic<bool> armed { false };
std::atomic<bool> swapped { false };
std::string armedPath; // guarded by swapLock
std::string fifoPath;  // guarded by swapLock

/** After a look at a path by name: the armed path gets its FIFO, once. */
void AfterLook(const char* path)
{
    if (!armed.load())
        return;
    const std::lock_guard<std::mutex> guard(swapLock);
    // Looked at again under the lock, since another thread may have swapped meanwhile. Paths are
    // compared as text, so a relative name for the same file does not match.
    if (!armed.load() || armedPath != path)
        return;
    armed = false;
    if (::rename(fifoPath.c_str(), armedPath.c_str()) == 0)
        swapped = true;
}

template <typename Function>
Function Next(const char* name)
{
    // RTLD_NEXT finds the definition after this one; calling the function by its plain name would
    // come back here.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The process's own look-ups by name pass through here on their way to the C library.
extern "C" {

int stat(const char* __restrict file, struct stat* __restrict buf) __THROW
{
    static const auto real = Next<int (*)(const char*, struct stat*)>("stat");
    // The real look comes first, so the caller is still told of the regular file.
    const int result = real(file, buf);
    AfterLook(file);
    return result;
}

int stat64(const char* __restrict file, struct stat64* __restrict buf) __THROW
{
    static const auto real = Next<int (*)(const char*, struct stat64*)>("stat64");
    const int result = real(file, buf);
    AfterLook(file);
    return result;
}

int lstat(const char* __restrict file, struct stat* __restrict buf) __THROW
{
    static const auto real = Next<int (*)(const char*, struct stat*)>("lstat");
    const int result = real(file, buf);
    AfterLook(file);
    return result;
}

int access(const char* name, int type) __THROW
{
    static const auto real = Next<int (*)(const char*, int)>("access");
    const int result = real(name, type);
    AfterLook(name);
    return result;
}

} // extern "C"

namespace plexo::test {

bool MakeFifo(const juce::File& path)
{
    (void) path.deleteRecursively();
    return ::mkfifo(path.getFullPathName().toRawUTF8(), 0600) == 0;
}

FifoSwapOnLook::FifoSwapOnLook(const juce::File& path)
    : fifo(path.getSiblingFile("." + path.getFileName() + ".fifo"))
{
    MakeFifo(fifo);
    const std::lock_guard<std::mutex> guard(swapLock);
    armedPath = path.getFullPathName().toStdString();
    fifoPath = fifo.getFullPathName().toStdString();
    swapped = false;
    // Set last, once the FIFO and both paths are in place for AfterLook.
    armed = true;
}

FifoSwapOnLook::~FifoSwapOnLook()
{
    const std::lock_guard<std::mutex> guard(swapLock);
    armed = false;
    ::unlink(fifoPath.c_str());
}

bool FifoSwapOnLook::Swapped() const { return swapped.load(); }

bool FinishesDespiteFifos(const juce::Array<juce::File>& fifos, const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(hangBound) == std::future_status::ready;
    // Whatever still waits on a FIFO: give it a writer that goes at once, until the work is over.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        for (const auto& f : fifos)
        {
            // With O_NONBLOCK this open fails at once when no reader is there. When one is
            // waiting, the open wakes it and the close gives it end of file.
            const int fd = ::open(f.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    runner.join();
    return inTime;
}

} // namespace plexo::test
