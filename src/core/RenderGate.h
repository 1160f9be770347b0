#pragma once
// Keeps the audio thread out of state that another thread rebuilds in place.
//
// The audio thread passes the gate once per render and never waits at it: while the gate is shut it skips the
// render (its caller outputs silence). A thread that rebuilds what renders reads (buffers sized to the block,
// prepared effects, the channel layout) shuts the gate; shutting waits until a render under way has left, so
// from then until the gate opens again nothing renders. Shuts nest, and the gate opens when the last one ends.
//
//     { const plexo::RenderGate::Shut shut(gate); ResizeEverything(); }     // message thread
//     const plexo::RenderGate::Pass pass(gate); if (!pass) return false;    // audio thread, each render

#include <atomic>
#include <thread>

namespace plexo {

class RenderGate
{
public:
    /** One render's passage (audio thread): no lock, no allocation, no waiting. */
    class Pass
    {
    public:
        explicit Pass(RenderGate& g) noexcept : gate(g), open(g.Enter()) {}
        ~Pass()
        {
            if (open)
                gate.rendering.store(false, std::memory_order_seq_cst);
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const noexcept { return open; }

    private:
        RenderGate& gate;
        const bool open;
    };

    /** Holds the gate shut for its lifetime (any thread but the one that renders). */
    class Shut
    {
    public:
        explicit Shut(RenderGate& g) noexcept : gate(g) { gate.Close(); }
        ~Shut() { gate.shuts.fetch_sub(1, std::memory_order_seq_cst); }
        Shut(const Shut&) = delete;
        Shut& operator=(const Shut&) = delete;

    private:
        RenderGate& gate;
    };

    bool IsShut() const noexcept { return shuts.load(std::memory_order_acquire) > 0; }

private:
    // Both sides store their own flag before they read the other's (sequentially consistent), so a render
    // and a shut never both go ahead.
    bool Enter() noexcept
    {
        rendering.store(true, std::memory_order_seq_cst);
        if (shuts.load(std::memory_order_seq_cst) == 0)
            return true;
        rendering.store(false, std::memory_order_seq_cst);
        return false;
    }

    void Close() noexcept
    {
        shuts.fetch_add(1, std::memory_order_seq_cst);
        while (rendering.load(std::memory_order_seq_cst))
            std::this_thread::yield();
    }

    std::atomic<int> shuts { 0 };
    std::atomic<bool> rendering { false };
};

} // namespace plexo
