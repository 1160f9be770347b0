#pragma once
// The processing stage of a gain control: which of a few routines the audio thread runs for a block.
//
// The routines are member functions of the control, bound once at construction; nothing is built, swapped
// or destroyed while processing. Which one runs is a small integer:
//   - Request(stage), from any thread (a settings slot): taken by the audio thread at its next call; a
//     request is never lost, whatever the audio thread does in between;
//   - Switch(stage), on the audio thread from inside a routine (a ramp that has settled), or before
//     processing starts: takes effect from the next call;
//   - operator()(args...), on the audio thread: adopts the latest request, then runs the stage's routine.
// Current() reads the stage from any thread.

#include <array>
#include <atomic>
#include <cstdint>

namespace plexo {

/** Counts, process-wide, every stage request and switch of every control (and every level change that will
    install a ramp): a reader that finds the count unchanged knows that no control's stage has changed since
    it last looked, unless it processed a block itself meanwhile. */
inline std::atomic<std::uint32_t> stageChanges { 0 };

/** Records one change for stageChanges. Any thread. */
inline void NoteStageChange() noexcept { stageChanges.fetch_add(1, std::memory_order_acq_rel); }

class StageSwitch
{
public:
    explicit StageSwitch(int initial) noexcept : current(initial) {}

    void Request(int stage) noexcept
    {
        // A sequence number in the upper bits makes every request distinct from the last one taken.
        uint64_t word = request.load(std::memory_order_relaxed);
        uint64_t next = 0;
        do
            next = (((word >> 8) + 1) << 8) | static_cast<uint8_t>(stage);
        while (!request.compare_exchange_weak(word, next, std::memory_order_release, std::memory_order_relaxed));
        NoteStageChange();
    }

    /** On the audio thread: adopts a request made since the last call; returns the stage to run. */
    int Take() noexcept
    {
        const uint64_t word = request.load(std::memory_order_acquire);
        if (word != taken)
        {
            taken = word;
            current.store(static_cast<int>(word & 0xff), std::memory_order_release);
        }
        return current.load(std::memory_order_relaxed);
    }

    void Switch(int stage) noexcept
    {
        current.store(stage, std::memory_order_release);
        NoteStageChange();
    }

    int Current() const noexcept { return current.load(std::memory_order_acquire); }

    bool HasPendingRequest() const noexcept { return request.load(std::memory_order_acquire) != taken; }

private:
    std::atomic<uint64_t> request { 0 };
    uint64_t taken = 0; // the audio thread's last adopted request
    std::atomic<int> current;
};

/** A control's `process`: up to four routines (member functions of the control) chosen by a StageSwitch.
    A routine is a plain function pointer and the control's address, set once at construction, so running a
    stage costs one indirect call. */
template <typename... Args>
class StagedProcess
{
public:
    static constexpr int maxStages = 4;

    explicit StagedProcess(int initial) noexcept : stage(initial) {}

    /** Construction only: the routine of a stage, a member function of the owner. */
    template <auto Method, typename Owner>
    void Define(int index, Owner* owner)
    {
        Routine& r = routines.at(static_cast<size_t>(index));
        r.object = owner;
        r.call = [](void* o, Args... args) { (static_cast<Owner*>(o)->*Method)(args...); };
    }

    void operator()(Args... args)
    {
        const int s = stage.Take();
        if (s >= 0 && s < maxStages)
        {
            const Routine& r = routines[static_cast<size_t>(s)];
            if (r.call != nullptr)
                r.call(r.object, args...);
        }
    }

    void Request(int s) noexcept { stage.Request(s); }
    void Switch(int s) noexcept { stage.Switch(s); }
    int Current() const noexcept { return stage.Current(); }
    bool HasPendingRequest() const noexcept { return stage.HasPendingRequest(); }
    /** On the audio thread: no request waits and the stage is not the moving one (a ramp or crossfade),
        so a block changes nothing of the control's state. */
    bool IsHeld(int movingStage) const noexcept { return !HasPendingRequest() && Current() != movingStage; }

private:
    struct Routine
    {
        void* object = nullptr;
        void (*call)(void*, Args...) = nullptr;
    };

    StageSwitch stage;
    std::array<Routine, maxStages> routines {};
};

} // namespace plexo
