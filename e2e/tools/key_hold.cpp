// A person's hand on the keyboard, for the journeys: presses a combination through XTEST, holds it
// until the X server's own auto-repeat has pressed its last key again N times, then lets go; with
// N = 0 it is a plain tap. The server's key events are watched through RECORD, so the hold lasts
// as long as it takes the repeats to be made, however loaded the machine is.
//   key_hold super+shift+n 5
//   -> {"down": T, "repeats": [T, ...], "up": T}   (the X server's times, in ms, of the key's events)
//   -> {"error": "..."} and exit status 1 (for one: no repeat came, auto-repeat is off)
// Key names: ctrl, alt, shift, super, or any X keysym name (n, F8, Return).
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the server was seen to do with the combination's last key; shared with the recording thread.
struct Seen {
  std::mutex mu;
  std::condition_variable changed;
  bool recording = false;
  unsigned key = 0;
  std::optional<std::uint32_t> down;
  std::vector<std::uint32_t> repeats;
  std::optional<std::uint32_t> up;
};

void on_recorded(XPointer data, XRecordInterceptData* d) {
  auto& seen = *reinterpret_cast<Seen*>(data);
  {
    std::lock_guard lock(seen.mu);
    if (d->category == XRecordStartOfData) seen.recording = true;
    if (d->category == XRecordFromServer && d->data_len * 4 >= sizeof(xEvent)) {
      const auto* e = reinterpret_cast<const xEvent*>(d->data);
      int type = e->u.u.type & 0x7f;
      std::uint32_t time = e->u.keyButtonPointer.time;
      if (e->u.u.detail == seen.key && !seen.up) {
        if (type == KeyPress && !seen.down) seen.down = time;
        else if (type == KeyPress) seen.repeats.push_back(time);
        else if (type == KeyRelease && seen.down) seen.up = time;
      }
    }
  }
  seen.changed.notify_all();
  XRecordFreeData(d);
}

KeySym keysym_of(const std::string& name) {
  if (name == "ctrl") return XK_Control_L;
  if (name == "alt") return XK_Alt_L;
  if (name == "shift") return XK_Shift_L;
  if (name == "super") return XK_Super_L;
  return XStringToKeysym(name.c_str());
}

void say_error(const std::string& why) { std::cout << R"({"error": ")" << why << "\"}" << std::endl; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return say_error("usage: key_hold KEYS REPEATS"), 1;
  std::string keys = argv[1];
  int want = std::stoi(argv[2]);
  // One connection fakes the keys and runs the recording; the other only carries its data, on a
  // thread of its own.
  XInitThreads();
  Display* ctl = XOpenDisplay(nullptr);
  Display* data = XOpenDisplay(nullptr);
  if (!ctl || !data) return say_error("no X display"), 1;
  std::vector<KeyCode> codes;
  for (std::size_t start = 0;;) {
    std::size_t plus = keys.find('+', start);
    std::string name = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    KeyCode code = XKeysymToKeycode(ctl, keysym_of(name));
    if (!code) return say_error("no key for " + name), 1;
    codes.push_back(code);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(ctl, &major, &minor)) return say_error("the X server has no RECORD extension"), 1;

  Seen seen;
  seen.key = codes.back();
  XRecordRange* range = XRecordAllocRange();
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  XRecordClientSpec clients = XRecordAllClients;
  XRecordContext context = XRecordCreateContext(ctl, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(ctl, False);
  std::thread recorder([&] { XRecordEnableContext(data, context, on_recorded, reinterpret_cast<XPointer>(&seen)); });

  std::string error;
  // The server keeps recorded data until it next sends anything to a client: a round trip on the
  // other connection now and then has it sent.
  auto wait_for = [&](auto done, std::chrono::seconds limit, const char* what) {
    if (!error.empty()) return;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      XSync(ctl, False);
      std::unique_lock lock(seen.mu);
      if (seen.changed.wait_for(lock, std::chrono::milliseconds(20), done)) return;
      if (std::chrono::steady_clock::now() > end) break;
    }
    error = what;
  };
  wait_for([&] { return seen.recording; }, std::chrono::seconds(10), "recording did not start");
  if (error.empty()) {
    for (KeyCode c : codes) XTestFakeKeyEvent(ctl, c, True, CurrentTime);
    XFlush(ctl);
    wait_for([&] { return seen.down.has_value(); }, std::chrono::seconds(10), "the press was not seen");
    wait_for([&] { return int(seen.repeats.size()) >= want; }, std::chrono::seconds(15),
             "no auto-repeat came while the keys were held");
    // Let go in any case: a key left down would repeat on the display for ever.
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(ctl, *c, False, CurrentTime);
    XFlush(ctl);
    wait_for([&] { return seen.up.has_value(); }, std::chrono::seconds(10), "the release was not seen");
  }
  XRecordDisableContext(ctl, context);
  XSync(ctl, False);
  recorder.join();
  XRecordFreeContext(ctl, context);
  XCloseDisplay(data);
  XCloseDisplay(ctl);
  if (!error.empty()) return say_error(error), 1;
  std::cout << R"({"down": )" << *seen.down << R"(, "repeats": [)";
  for (std::size_t i = 0; i < seen.repeats.size(); ++i) std::cout << (i ? ", " : "") << seen.repeats[i];
  std::cout << R"(], "up": )" << *seen.up << "}" << std::endl;
  return 0;
}
