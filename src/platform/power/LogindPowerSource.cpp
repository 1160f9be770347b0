/*
 * Listens on a private D-Bus connection and turns logind's sleep signal into power messages.
 * Register opens the connection, subscribes, learns who owns the logind name and starts the
 * polling; Poll then drains the queued messages, keeps the owner up to date and calls the
 * callback. Close undoes all of it, and is shared by Register, Deregister, the destructor and a
 * lost connection.
 */
#include "platform/power/LogindPowerSource.h"

#include <dbus/dbus.h>

namespace plexo {
namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr int callTimeoutMs = 1000;

struct ScopedError
{
    ScopedError() { dbus_error_init(&error); }
    ~ScopedError() { dbus_error_free(&error); }
    DBusError error;
};

// Asks the bus daemon for the unique name behind logind's well-known name, blocking for up to
// callTimeoutMs. An empty result covers both a failed call and a name nobody owns.
juce::String QueryOwner(DBusConnection* c)
{
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetNameOwner");
    if (call == nullptr)
        return {};
    const char* name = logindName;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    ScopedError err;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, callTimeoutMs, &err.error);
    dbus_message_unref(call);
    if (reply == nullptr)
        return {};
    const char* ownerName = nullptr;
    juce::String result;
    ScopedError argErr;
    if (dbus_message_get_args(reply, &argErr.error, DBUS_TYPE_STRING, &ownerName, DBUS_TYPE_INVALID)
        && ownerName != nullptr)
        result = juce::String::fromUTF8(ownerName);
    dbus_message_unref(reply);
    return result;
}

} // namespace

struct LogindPowerSource::Connection
{
    DBusConnection* bus = nullptr;
    ~Connection()
    {
        if (bus != nullptr)
        {
            // libdbus requires a private connection to be closed before its last reference is
            // dropped.
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
    }
};

LogindPowerSource::LogindPowerSource(juce::String busAddress, PollTick* pollTick)
    : address(std::move(busAddress)), tick(pollTick)
{
}

LogindPowerSource::~LogindPowerSource()
{
    Close();
}

uint32_t LogindPowerSource::Register(Callback cb)
{
    Close();

    auto c = std::make_unique<Connection>();
    ScopedError err;
    if (address.isEmpty())
    {
        c->bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err.error);
    }
    else
    {
        c->bus = dbus_connection_open_private(address.toRawUTF8(), &err.error);
        // An opened connection has no unique name until it registers with the bus;
        // dbus_bus_get_private above does this by itself.
        if (c->bus != nullptr && !dbus_bus_register(c->bus, &err.error))
            return 0; // c closes the connection
    }
    if (c->bus == nullptr)
        return 0;
    // libdbus would otherwise end the whole process when a bus connection is lost.
    dbus_connection_set_exit_on_disconnect(c->bus, FALSE);

    const juce::String sleepRule = juce::String("type='signal',sender='") + logindName + "',path='" + logindPath
                                   + "',interface='" + managerInterface + "',member='PrepareForSleep'";
    const juce::String ownerRule = juce::String("type='signal',sender='org.freedesktop.DBus',")
                                   + "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"
                                   + logindName + "'";
    for (const auto& rule : {sleepRule, ownerRule})
    {
        ScopedError ruleErr;
        // Passing an error makes the call wait for the daemon's reply, so a rejected rule is
        // noticed here.
        dbus_bus_add_match(c->bus, rule.toRawUTF8(), &ruleErr.error);
        if (dbus_error_is_set(&ruleErr.error))
            return 0;
    }

    // Asked after the match rules are in place: a change of owner during the query still arrives
    // as a signal, and Poll applies it.
    owner = QueryOwner(c->bus);
    connection = std::move(c);
    callback = std::move(cb);
    if (tick != nullptr)
        pollOnTick = tick->Add(pollIntervalMs, PollTick::On::messageThread, [this] { Poll(); });
    else
        startTimer(pollIntervalMs);
    // Zero means failure to the caller, so the counter skips it on overflow: 0xFFFFFFFF is
    // followed by 1.
    if (++lastRegistration == 0)
        ++lastRegistration;
    return lastRegistration;
}

void LogindPowerSource::Deregister()
{
    Close();
}

void LogindPowerSource::Close()
{
    stopTimer();
    pollOnTick.reset();
    connection.reset();
    owner.clear();
    callback = nullptr;
}

void LogindPowerSource::AllowPowerChange(intptr_t)
{
    // logind never waits for this process: no delay inhibitor is held.
}

void LogindPowerSource::Poll()
{
    if (connection == nullptr)
        return;
    DBusConnection* bus = connection->bus;
    // The zero time-out keeps the message thread from waiting; false means the connection is gone.
    if (!dbus_connection_read_write(bus, 0))
    {
        Close(); // the bus went away: no further notification can arrive
        return;
    }

    // Tested again on each pass because the callback may call Deregister, which destroys the
    // connection in the middle of the loop.
    while (connection != nullptr)
    {
        DBusMessage* msg = dbus_connection_pop_message(connection->bus);
        if (msg == nullptr)
            break;

        const char* sender = dbus_message_get_sender(msg);
        if (dbus_message_is_signal(msg, "org.freedesktop.DBus", "NameOwnerChanged")
            && sender != nullptr && juce::String(sender) == "org.freedesktop.DBus")
        {
            const char* name = nullptr;
            const char* oldOwner = nullptr;
            const char* newOwner = nullptr;
            ScopedError err;
            if (dbus_message_get_args(msg, &err.error, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                      DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
                && juce::String(name) == logindName)
                owner = juce::String::fromUTF8(newOwner);
        }
        else if (dbus_message_is_signal(msg, managerInterface, "PrepareForSleep")
                 && juce::String(dbus_message_get_path(msg)) == logindPath && sender != nullptr
                 && owner.isNotEmpty() && juce::String(sender) == owner)
        {
            dbus_bool_t start = FALSE;
            ScopedError err;
            if (dbus_message_get_args(msg, &err.error, DBUS_TYPE_BOOLEAN, &start, DBUS_TYPE_INVALID))
            {
                // The copy keeps the function alive if the callback deregisters and Close clears
                // the member.
                auto cb = callback;
                if (cb != nullptr)
                    cb(start ? systemWillSleep : systemHasPoweredOn, 0);
            }
        }
        // The popped message holds its own reference and must be released even if the callback has
        // closed the connection.
        dbus_message_unref(msg);
    }
}

} // namespace plexo
