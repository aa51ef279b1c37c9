/*
 * Sends relative pointer steps to the X server and works out the steps of one jiggle. The display
 * connection is opened by the first move and kept until the object is destroyed; the mutex lets
 * one call at a time use it.
 */
#include "platform/pointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include "log/log.hpp"

namespace quillo::platform {

namespace {

class XTestPointer final : public PointerMover {
public:
  ~XTestPointer() override {
    if (display_) XCloseDisplay(display_);
  }

  bool move_by(int dx, int dy) override {
    std::lock_guard lock(mu_);
    // A failed open leaves display_ null, so the next call tries again.
    if (!display_ && !open()) return false;
    XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
    // Xlib buffers requests; without the flush the move could sit unsent.
    XFlush(display_);
    return true;
  }

private:
  bool open() {
    int event = 0, error = 0, major = 0, minor = 0;
    display_ = XOpenDisplay(nullptr);
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    if (!display_ && !warned_) {
      // Said once: without an X display the jiggle has nothing to move.
      log::warn("quillo_lib::coffee", "coffee.jiggle: no X display with the test extension");
      warned_ = true;
    }
    return display_ != nullptr;
  }

  std::mutex mu_;
  Display* display_ = nullptr;
  bool warned_ = false;
};

}  // namespace

std::shared_ptr<PointerMover> make_xtest_pointer() { return std::make_shared<XTestPointer>(); }

std::vector<std::pair<int, int>> jiggle_moves() {
  std::vector<std::pair<int, int>> out;
  constexpr double kRadius = 2.0;
  double px = kRadius, py = 0;  // angle 0
  int sum_x = 0, sum_y = 0;
  for (int k = 1; k < 8; ++k) {
    double a = k * std::numbers::pi / 4;
    double x = kRadius * std::cos(a), y = kRadius * std::sin(a);
    // Steps are rounded one by one: the first is (-0.59, 1.41), giving (-1, 1). The seven rounded
    // steps add up to (-1, -1), so the closing step is (1, 1).
    int dx = int(std::lround(x - px)), dy = int(std::lround(y - py));
    px = x, py = y;
    if (dx == 0 && dy == 0) continue;
    out.emplace_back(dx, dy);
    sum_x += dx, sum_y += dy;
  }
  if (sum_x != 0 || sum_y != 0) out.emplace_back(-sum_x, -sum_y);
  return out;
}

}  // namespace quillo::platform
