#pragma once
// What the D-Bus users of this folder share: connections and GError texts.
#include <gio/gio.h>

#include <string>

namespace quillo::platform::dbus {

// The error's message (the error is freed); "unknown error" without one.
std::string take_message(GError* err);

// A connection of our own to the bus at `address`, or to the user's bus of `type` when it is
// empty: the process's shared connection, unless `own` asks for a private one (which the caller
// may turn into a monitor or close without disturbing anyone). Null with `error` set on failure.
GDBusConnection* connect(const std::string& address, GBusType type, std::string& error, bool own = false);

}  // namespace quillo::platform::dbus
