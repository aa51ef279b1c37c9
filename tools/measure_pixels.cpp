// The screen seen from outside, for scripts/measure: moves and clicks the pointer through XTEST
// and watches the root window's pixels (XShm), answering when they changed. Commands on stdin, one
// a line; each answer is one line on stdout (times in epoch milliseconds):
//   move X Y                   -> "ok T"
//   click X Y QUIET_MS MAX_MS  -> "changes T0 FIRST LAST COUNT": the click at T0, then the first
//                                 and last sample that differed from the one before in at least
//                                 200 pixels (ms after T0, -1 when none), once QUIET_MS passed
//                                 without such a change (or MAX_MS after the click)
//   watch QUIET_MS MAX_MS      -> "frame T CHANGED COLOURS" for each sample that differs from the
//                                 one before (COLOURS counted up to 17), then "end": until QUIET_MS
//                                 without change after a frame of more than 16 colours, or MAX_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kChanged = 200;  // pixels that make a change, as a person would see one

double epoch_ms() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

struct Pixels {
  Display* dpy = nullptr;
  Window root = 0;
  int width = 0, height = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  std::vector<std::uint32_t> last;

  bool open() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int scr = DefaultScreen(dpy);
    root = RootWindow(dpy, scr);
    width = DisplayWidth(dpy, scr);
    height = DisplayHeight(dpy, scr);
    image = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, nullptr, &shm, width, height);
    if (!image) return false;
    shm.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (!XShmAttach(dpy, &shm)) return false;
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    last.assign(static_cast<std::size_t>(width) * height, 0);
    grab(nullptr);
    return true;
  }

  // Takes a picture; answers how many pixels differ from the last one, and (when asked) how many
  // colours it holds, counted up to 17.
  long grab(int* colours) {
    XShmGetImage(dpy, root, image, 0, 0, AllPlanes);
    long changed = 0;
    std::uint32_t seen[17];
    int distinct = 0;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      std::uint32_t* was = last.data() + static_cast<std::size_t>(y) * width;
      if (std::memcmp(row, was, sizeof(std::uint32_t) * width) != 0) {
        for (int x = 0; x < width; ++x)
          if ((row[x] & 0xffffff) != (was[x] & 0xffffff)) ++changed;
        std::memcpy(was, row, sizeof(std::uint32_t) * width);
      }
      if (colours && distinct < 17) {
        for (int x = 0; x < width && distinct < 17; x += 1) {
          std::uint32_t c = row[x] & 0xffffff;
          bool known = false;
          for (int i = 0; i < distinct && !known; ++i) known = seen[i] == c;
          if (!known) seen[distinct++] = c;
        }
      }
    }
    if (colours) *colours = distinct;
    return changed;
  }
};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main() {
  Pixels s;
  if (!s.open()) {
    std::fprintf(stderr, "measure_pixels: no display or no shared memory\n");
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "move") {
      int x = 0, y = 0;
      in >> x >> y;
      XTestFakeMotionEvent(s.dpy, -1, x, y, CurrentTime);
      XFlush(s.dpy);
      std::printf("ok %.1f\n", epoch_ms());
    } else if (cmd == "click") {
      int x = 0, y = 0, quiet = 2000, max = 10000;
      in >> x >> y >> quiet >> max;
      XTestFakeMotionEvent(s.dpy, -1, x, y, CurrentTime);
      XFlush(s.dpy);
      // Hover effects of the pointer's arrival settle first.
      pause_ms(300);
      s.grab(nullptr);
      XTestFakeButtonEvent(s.dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(s.dpy, 1, False, CurrentTime);
      XFlush(s.dpy);
      const double t0 = epoch_ms();
      double first = -1, lastChange = -1;
      int count = 0;
      for (;;) {
        long changed = s.grab(nullptr);
        const double now = epoch_ms();
        if (changed >= kChanged) {
          if (first < 0) first = now - t0;
          lastChange = now - t0;
          ++count;
        }
        if (now - t0 - (lastChange < 0 ? 0 : lastChange) >= quiet || now - t0 >= max) break;
        pause_ms(2);
      }
      std::printf("changes %.1f %.1f %.1f %d\n", t0, first, lastChange, count);
    } else if (cmd == "watch") {
      int quiet = 2000, max = 20000;
      in >> quiet >> max;
      const double t0 = epoch_ms();
      double lastChange = t0;
      bool content = false;
      for (;;) {
        int colours = 0;
        long changed = s.grab(&colours);
        const double now = epoch_ms();
        if (changed > 0) {
          std::printf("frame %.1f %ld %d\n", now, changed, colours);
          lastChange = now;
          if (colours > 16) content = true;
        }
        if ((content && now - lastChange >= quiet) || now - t0 >= max) break;
        pause_ms(2);
      }
      std::printf("end\n");
    } else if (cmd == "quit") {
      break;
    } else {
      std::printf("error unknown command\n");
    }
    std::fflush(stdout);
  }
  XCloseDisplay(s.dpy);
  return 0;
}
