/*
 * Opens synchronous GDBus connections and turns GError results into strings that the caller owns.
 * An empty address without `own` takes GIO's shared connection. Otherwise the address, looked up
 * first when empty, gets a fresh connection.
 */
#include "platform/dbus.hpp"

namespace quillo::platform::dbus {

std::string take_message(GError* err) {
  std::string text = err ? err->message : "unknown error";
  if (err) g_error_free(err);
  return text;
}

GDBusConnection* connect(const std::string& address, GBusType type, std::string& error, bool own) {
  GError* err = nullptr;
  if (address.empty() && !own) {
    GDBusConnection* c = g_bus_get_sync(type, nullptr, &err);
    if (!c) error = take_message(err);
    return c;
  }
  std::string where = address;
  if (where.empty()) {
    gchar* found = g_dbus_address_get_for_bus_sync(type, nullptr, &err);
    if (!found) {
      error = "no bus address: " + take_message(err);
      return nullptr;
    }
    where = found;
    g_free(found);
  }
  // The message-bus flag makes GDBus send the Hello call, which is what gives this connection its
  // unique name.
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      where.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!c) error = take_message(err);
  return c;
}

}  // namespace quillo::platform::dbus
