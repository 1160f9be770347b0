#pragma once
// Signals and connections used throughout the program.
//
// A thin layer over Boost.Signals2 that offers the small API the rest of the code is written against:
// signal_base<Lock, Args...> with connect/disconnect/block, connection and scoped_connection.
// Slots are called in connection order; a signal can be blocked as a whole; slots can be removed by
// (member function, object) pair; emission may nest and slots may disconnect during emission.

#include <boost/signals2/connection.hpp>
#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/shared_connection_block.hpp>
#include <boost/signals2/signal_type.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace sigslot {

namespace detail {

/** A lock that does nothing: signals and properties used from one thread only. */
struct null_mutex
{
    void lock() noexcept {}
    void unlock() noexcept {}
    bool try_lock() noexcept { return true; }
};

/** A slot made of a member function and an object; equal slots can be removed by that pair. */
template <typename Pmf, typename Obj>
struct member_slot
{
    Pmf pmf;
    Obj* obj;

    template <typename... A>
    void operator()(A&&... args) const
    {
        (obj->*pmf)(std::forward<A>(args)...);
    }

    friend bool operator==(const member_slot& a, const member_slot& b) noexcept
    {
        return a.pmf == b.pmf && a.obj == b.obj;
    }
};

template <typename Lock>
struct boost_mutex_for
{
    using type = Lock;
};
template <>
struct boost_mutex_for<null_mutex>
{
    using type = boost::signals2::dummy_mutex;
};

} // namespace detail

/** A handle on one slot of a signal. Copyable; does not disconnect on destruction. */
class connection
{
public:
    connection() = default;
    explicit connection(boost::signals2::connection c) : conn(std::move(c)) {}

    bool valid() const noexcept { return conn.connected(); }
    bool connected() const noexcept { return conn.connected(); }
    bool disconnect()
    {
        const bool was = conn.connected();
        conn.disconnect();
        blocker.reset();
        return was;
    }

    /** Blocks this one slot; the signal skips it until unblock(). */
    void block()
    {
        if (conn.connected() && !blocker)
            blocker = std::make_shared<boost::signals2::shared_connection_block>(conn);
    }
    void unblock() { blocker.reset(); }
    bool blocked() const noexcept { return blocker != nullptr; }

private:
    boost::signals2::connection conn;
    std::shared_ptr<boost::signals2::shared_connection_block> blocker;
};

/** A connection that disconnects its slot when it is destroyed or assigned over. Move only. */
class scoped_connection : public connection
{
public:
    scoped_connection() = default;
    scoped_connection(connection c) : connection(std::move(c)) {} // NOLINT(google-explicit-constructor)
    scoped_connection(scoped_connection&& other) noexcept : connection(std::move(other))
    {
        other.release();
    }
    scoped_connection& operator=(scoped_connection&& other) noexcept
    {
        if (this != &other)
        {
            disconnect();
            connection::operator=(std::move(other));
            other.release();
        }
        return *this;
    }
    scoped_connection& operator=(connection c)
    {
        disconnect();
        connection::operator=(std::move(c));
        return *this;
    }
    scoped_connection(const scoped_connection&) = delete;
    scoped_connection& operator=(const scoped_connection&) = delete;
    ~scoped_connection() { disconnect(); }

    /** Forgets the slot without disconnecting it. */
    connection release()
    {
        connection c = *this;
        connection::operator=(connection());
        return c;
    }
};

/**
    A signal with a lock policy (null_mutex for single-thread use, std::recursive_mutex for signals used
    across threads) and argument types. Slots run on the emitting thread, in connection order.
*/
template <typename Lock, typename... Args>
class signal_base
{
    using impl_type = typename boost::signals2::signal_type<
        void(Args...),
        boost::signals2::keywords::mutex_type<typename detail::boost_mutex_for<Lock>::type>>::type;

public:
    using arg_list = std::tuple<Args...>;

    signal_base() = default;
    signal_base(const signal_base&) = delete;
    signal_base& operator=(const signal_base&) = delete;
    /** A moved signal starts empty: connections stay with the source. */
    signal_base(signal_base&&) noexcept : signal_base() {}
    signal_base& operator=(signal_base&&) noexcept { return *this; }

    /** Connects any callable taking the signal's arguments (or none of them). */
    template <typename Callable>
    connection connect(Callable&& c)
    {
        if constexpr (std::is_invocable_v<Callable&, Args...>)
            return connection(impl.connect(std::forward<Callable>(c)));
        else
        {
            static_assert(std::is_invocable_v<Callable&>, "slot must take the signal's arguments or none");
            return connection(impl.connect([f = std::forward<Callable>(c)](Args...) mutable { f(); }));
        }
    }

    /** Connects a member function of an object. The pair can later be used to disconnect it. */
    template <typename Pmf, typename Obj>
    std::enable_if_t<std::is_member_function_pointer_v<Pmf>, connection> connect(Pmf pmf, Obj* obj)
    {
        return connection(impl.connect(detail::member_slot<Pmf, Obj>{ pmf, obj }));
    }

    /** Removes every slot made from this member function and object. */
    template <typename Pmf, typename Obj>
    std::enable_if_t<std::is_member_function_pointer_v<Pmf>> disconnect(Pmf pmf, Obj* obj)
    {
        impl.disconnect(detail::member_slot<Pmf, Obj>{ pmf, obj });
    }

    void disconnect_all() { impl.disconnect_all_slots(); }

    std::size_t slot_count() const { return impl.num_slots(); }

    /** A blocked signal calls no slot. */
    void block() noexcept { isBlocked.store(true, std::memory_order_relaxed); }
    void unblock() noexcept { isBlocked.store(false, std::memory_order_relaxed); }
    bool blocked() const noexcept { return isBlocked.load(std::memory_order_relaxed); }

    template <typename... A>
    void operator()(A&&... args) const
    {
        if (!blocked())
            impl(std::forward<A>(args)...);
    }

private:
    mutable impl_type impl;
    std::atomic<bool> isBlocked { false };
};

/** A signal for use across threads. */
template <typename... Args>
using signal = signal_base<std::recursive_mutex, Args...>;

/** A signal for use on one thread. */
template <typename... Args>
using signal_st = signal_base<detail::null_mutex, Args...>;

} // namespace sigslot
