#pragma once
// The observable value that carries the program's state.
//
// A property holds one value and two signals: Changing (before a new value is stored, with the new value)
// and Changed (after, with the stored value). Set() does nothing when the value is unchanged; ForceSet()
// skips that test; Notify() announces the stored value again. Bind() joins two properties both ways.

#include "core/Signals.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Lock, typename T>
class Property_Base;

namespace plexo {

/** Equality as a property applies it: operator== (+0 equals -0; a juce::String compares its bytes, below),
    except that a floating-point NaN equals NaN, so two bound properties never hand a value that is unequal to
    itself back and forth. A value type without operator== specialises this before its
    first property is used. */
template <typename T, typename = void>
struct PropertyEquality
{
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (a != a && b != b);
        else
            return a == b;
    }
};

/** Texts are equal when their bytes are. JUCE's own comparison decodes them, and a text that is no UTF-8 (a
    name from outside, kept as its bytes) can decode as another: "\xC0 la plage" as "", so setting it over an
    empty text would change nothing. For UTF-8 texts the two agree. */
template <>
struct PropertyEquality<juce::String>
{
    static bool Equal(const juce::String& a, const juce::String& b)
    {
        return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) == 0;
    }
};

template <>
struct PropertyEquality<juce::StringArray>
{
    static bool Equal(const juce::StringArray& a, const juce::StringArray& b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!PropertyEquality<juce::String>::Equal(a[i], b[i]))
                return false;
        return true;
    }
};

} // namespace plexo

/** Undoes a binding made by Property_Base::Link when it goes out of scope. */
class PropertyLink
{
public:
    PropertyLink() = default;
    template <typename F>
    explicit PropertyLink(F&& undo) : undo(std::forward<F>(undo))
    {
    }
    PropertyLink(PropertyLink&& other) noexcept : undo(std::move(other.undo)) { other.undo = nullptr; }
    PropertyLink& operator=(PropertyLink&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            undo = std::move(other.undo);
            other.undo = nullptr;
        }
        return *this;
    }
    PropertyLink(const PropertyLink&) = delete;
    PropertyLink& operator=(const PropertyLink&) = delete;
    ~PropertyLink() { Reset(); }

    void Reset()
    {
        if (undo)
        {
            auto f = std::move(undo);
            undo = nullptr;
            f();
        }
    }

private:
    std::function<void()> undo;
};

template <typename Lock, typename T>
class Property_Base
{
public:
    using value_type = T;
    using lock_type = Lock;
    using signal_type = sigslot::signal_base<Lock, const T&>;

    Property_Base() : value() {}
    explicit Property_Base(const T& initial) : value(initial) {}
    explicit Property_Base(T&& initial) : value(std::move(initial)) {}

    Property_Base(const Property_Base&) = delete;
    Property_Base& operator=(const Property_Base&) = delete;

    /** The value moves; both signals and the bindings stay behind, so the new property starts with none. */
    Property_Base(Property_Base&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : value(std::move(other.value))
    {
    }

    ~Property_Base()
    {
        // Cut the links that point into this property before anything else goes.
        bindings.clear();
    }

    /** Stores a new value and announces it; does nothing when it equals the stored one. */
    void Set(const T& newValue)
    {
        std::lock_guard<Lock> guard(lock);
        if (plexo::PropertyEquality<T>::Equal(value, newValue))
            return;
        Store(newValue);
    }

    /** Stores and announces a value even when it equals the stored one. */
    void ForceSet(const T& newValue)
    {
        std::lock_guard<Lock> guard(lock);
        Store(newValue);
    }

    /** Announces the stored value again without storing or comparing. */
    void Notify()
    {
        std::lock_guard<Lock> guard(lock);
        Changing(value);
        Changed(value);
    }

    const T& Get() const noexcept { return value; }
    operator const T&() const noexcept { return value; } // NOLINT(google-explicit-constructor)

    /**
        Joins two properties both ways. The second takes the first's value (with Set); afterwards a change of
        the first sets the second (Set) and a change of the second sets the first (ForceSet).
        Each side keeps the link that calls into it, so destroying either property cuts both directions.
    */
    static void Bind(Property_Base& first, Property_Base& second)
    {
        if (&first == &second)
            return;
        second.Set(first.value);
        auto toSecond = first.Changed.connect(&Property_Base::Set, &second);
        auto toFirst = second.Changed.connect(&Property_Base::ForceSet, &first);
        second.bindings.push_back({ &first, sigslot::scoped_connection(std::move(toSecond)) });
        first.bindings.push_back({ &second, sigslot::scoped_connection(std::move(toFirst)) });
    }

    /** Undoes every binding between the two properties, in both directions. */
    static void Unbind(Property_Base& first, Property_Base& second)
    {
        first.DropBindingsWith(&second);
        second.DropBindingsWith(&first);
    }

    /** Binds other to this property (this one's value wins) for as long as the returned link lives.
        The link may outlive either property: it only disconnects the two slots. */
    [[nodiscard]] PropertyLink Link(Property_Base& other)
    {
        if (&other == this)
            return {};
        Bind(*this, other);
        sigslot::connection toOther = other.bindings.back().incoming;
        sigslot::connection toThis = bindings.back().incoming;
        return PropertyLink([toOther, toThis]() mutable {
            toOther.disconnect();
            toThis.disconnect();
        });
    }

    /** True when this property is bound to the other (in either direction). */
    bool IsBoundTo(const Property_Base& other) const
    {
        return std::any_of(bindings.begin(), bindings.end(), [&](const Binding& b) {
            return b.peer == &other && b.incoming.connected();
        });
    }

    signal_type Changed;
    signal_type Changing;

private:
    struct Binding
    {
        const Property_Base* peer; // only compared, never dereferenced
        sigslot::scoped_connection incoming; // the peer's Changed -> this property
    };

    void Store(const T& newValue)
    {
        // The argument may be another property's stored value, which a Changing slot can change before it is
        // stored here: take the value first, so what is announced as coming is what gets stored.
        T incoming(newValue);
        Changing(incoming);
        value = std::move(incoming);
        Changed(value);
    }

    void DropBindingsWith(const Property_Base* peer)
    {
        bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                      [peer](const Binding& b) { return b.peer == peer; }),
                       bindings.end());
    }

    Lock lock;
    T value;
    std::vector<Binding> bindings;
};

/** The property used on the message thread and by most owners. */
template <typename T>
using Property = Property_Base<sigslot::detail::null_mutex, T>;
