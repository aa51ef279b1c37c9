// A stand-in for the desktop around the app, for the journeys: a panel that owns
// org.kde.StatusNotifierWatcher on the session bus, records the tray items that register and works
// their menus over com.canonical.dbusmenu; and a window manager's close button. One command per
// line on stdin, one JSON line per answer on stdout:
//   item                -> {"item": {"service", "path", "id", "status", "icon", "icon_path", "menu"}} or {"item": null}
//   layout              -> {"layout": [{"id", "label", "enabled", "type", "shortcut"}, ...]}
//   open | close        -> {"done": "open"}    (the panel shows or hides the menu; it lays the
//                          menu out as it opens, for the labels it has then, and keeps that width)
//   laidout             -> {"laidout": {"width": W, "cut": [label, ...]}} (the width laid out at the
//                          last opening, and the labels now whose text would not fit in it)
//   width "TEXT"        -> {"width": W} (TEXT, a JSON string, as a menu item's label draws it)
//   click ID            -> {"done": "click"}   (a person chooses the item)
//   alive               -> {"alive": true|false} (the item's owner is still on the bus)
//   visible TITLE       -> {"visible": true|false} (a top-level window of that title is mapped)
//   wmclose TITLE       -> {"done": "wmclose"} (asks the window to close, as a title bar's button does)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

GDBusConnection* bus = nullptr;
std::optional<std::pair<std::string, std::string>> item;  // bus name, object path
double laid_out_width = 0;  // at the last opening

void say(const json& j) {
  std::cout << j.dump() << std::endl;
}

GVariant* call(const std::string& dest, const std::string& path, const char* iface, const char* method, GVariant* args,
               const char* reply_type, std::string* error = nullptr) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(bus, dest.c_str(), path.c_str(), iface, method, args,
                                            reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            5000, nullptr, &err);
  if (!r && error) *error = err ? err->message : "failed";
  if (err) g_error_free(err);
  return r;
}

std::optional<std::string> item_text_property(const char* name) {
  GVariant* r = call(item->first, item->second, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  if (!r) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  std::optional<std::string> out;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
    out = g_variant_get_string(v, nullptr);
  g_variant_unref(v);
  g_variant_unref(r);
  return out;
}

json describe_item() {
  if (!item) return nullptr;
  return {{"service", item->first},
          {"path", item->second},
          {"id", item_text_property("Id").value_or("")},
          {"status", item_text_property("Status").value_or("")},
          {"icon", item_text_property("IconName").value_or("")},
          {"icon_path", item_text_property("IconThemePath").value_or("")},
          {"menu", item_text_property("Menu").value_or("")}};
}

json layout() {
  std::string menu = item ? item_text_property("Menu").value_or("") : "";
  if (menu.empty()) return json::array();
  GVariant* r = call(item->first, menu, "com.canonical.dbusmenu", "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  json out = json::array();
  if (!r) return out;
  GVariant* root = g_variant_get_child_value(r, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    json entry = {{"id", id}, {"label", ""}, {"enabled", true}, {"type", "standard"}, {"shortcut", json::array()}};
    GVariantIter iter;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, props);
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      std::string k = key;
      if (k == "label" || k == "type") entry[k] = g_variant_get_string(value, nullptr);
      else if (k == "enabled") entry[k] = bool(g_variant_get_boolean(value));
      else if (k == "shortcut") {
        gchar* text = g_variant_print(value, FALSE);
        entry[k] = text;
        g_free(text);
      }
      g_variant_unref(value);
    }
    out.push_back(entry);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(r);
  return out;
}

// How wide a menu item of a GTK panel draws `label` (its underscores read as mnemonics, as the
// dbusmenu labels are meant), in Pango units.
double label_width(const std::string& label) {
  static GtkWidget* menu_item = [] {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    GtkWidget* i = gtk_menu_item_new_with_mnemonic("");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), i);
    return i;
  }();
  gtk_menu_item_set_label(GTK_MENU_ITEM(menu_item), label.c_str());
  int width = 0;
  pango_layout_get_size(gtk_label_get_layout(GTK_LABEL(gtk_bin_get_child(GTK_BIN(menu_item)))), &width, nullptr);
  return width;
}

std::vector<std::string> labels_of(const json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (e["type"] != "separator") out.push_back(e["label"]);
  return out;
}

// The labels' text without the spaces after it: what must be seen whole.
std::string visible(std::string label) {
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

json laid_out() {
  json cut = json::array();
  for (const auto& label : labels_of(layout()))
    if (label_width(visible(label)) > laid_out_width) cut.push_back(label);
  return {{"laidout", {{"width", laid_out_width}, {"cut", cut}}}};
}

void event(gint32 id, const char* name) {
  std::string menu = item ? item_text_property("Menu").value_or("") : "";
  if (menu.empty()) return;
  if (std::string(name) == "opened") {
    // The menu is as wide as its widest label as it opens.
    laid_out_width = 0;
    for (const auto& label : labels_of(layout())) laid_out_width = std::max(laid_out_width, label_width(label));
    if (GVariant* r = call(item->first, menu, "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", id), "(b)"))
      g_variant_unref(r);
  }
  GVariant* r = call(item->first, menu, "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, name, g_variant_new_int32(0), 0u), nullptr);
  if (r) g_variant_unref(r);
}

bool alive() {
  if (!item) return false;
  GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                     g_variant_new("(s)", item->first.c_str()), "(b)");
  if (!r) return false;
  gboolean has = FALSE;
  g_variant_get(r, "(b)", &has);
  g_variant_unref(r);
  return has;
}

// The top-level windows (children of the root) whose title is `title`.
std::vector<Window> windows_titled(Display* d, const std::string& title) {
  std::vector<Window> out;
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) out.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return out;
}

json x_command(const std::string& verb, const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {{"error", "no X display"}};
  json answer;
  if (verb == "visible") {
    bool mapped = false;
    for (Window w : windows_titled(d, title)) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) mapped = true;
    }
    answer = {{"visible", mapped}};
  } else {
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    for (Window w : windows_titled(d, title)) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(del);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, w, False, NoEventMask, &e);
    }
    XFlush(d);
    answer = {{"done", "wmclose"}};
  }
  XCloseDisplay(d);
  return answer;
}

void on_method(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar*, const gchar* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* arg = nullptr;
    g_variant_get(params, "(&s)", &arg);
    // The item names either its object path (on the caller's own connection) or a bus name.
    std::string a = arg;
    if (a.starts_with("/")) item = {{sender, a}};
    else item = {{a, "/StatusNotifierItem"}};
    std::string full = item->first + item->second;
    g_dbus_connection_emit_signal(c, nullptr, path, "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", full.c_str()), nullptr);
    say({{"registered", {{"service", item->first}, {"path", item->second}}}});
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) {
  std::string n = name;
  if (n == "RegisteredStatusNotifierItems") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    if (item) g_variant_builder_add(&b, "s", (item->first + item->second).c_str());
    return g_variant_builder_end(&b);
  }
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  gsize len = 0;
  GIOStatus st = g_io_channel_read_line(channel, &line, &len, nullptr, nullptr);
  if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::string cmd = line ? g_strstrip(line) : "";
  g_free(line);
  if (cmd == "item") say({{"item", describe_item()}});
  else if (cmd == "layout") say({{"layout", layout()}});
  else if (cmd == "open") event(0, "opened"), say({{"done", "open"}});
  else if (cmd == "close") event(0, "closed"), say({{"done", "close"}});
  else if (cmd.starts_with("click ")) event(std::stoi(cmd.substr(6)), "clicked"), say({{"done", "click"}});
  else if (cmd == "laidout") say(laid_out());
  else if (cmd.starts_with("width ")) say({{"width", label_width(json::parse(cmd.substr(6)).get<std::string>())}});
  else if (cmd == "alive") say({{"alive", alive()}});
  else if (cmd.starts_with("visible ")) say(x_command("visible", cmd.substr(8)));
  else if (cmd.starts_with("wmclose ")) say(x_command("wmclose", cmd.substr(8)));
  else say({{"error", "unknown command: " + cmd}});
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    say({{"error", "no display for the panel's menu"}});
    return 1;
  }
  GError* err = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    say({{"error", err ? err->message : "no session bus"}});
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, on_get, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) { say({{"ready", true}}); },
      [](GDBusConnection*, const gchar*, gpointer) { say({{"error", "the watcher name is taken"}}); }, nullptr, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), on_stdin, loop);
  g_main_loop_run(loop);
  return 0;
}
