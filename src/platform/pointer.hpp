#pragma once
// Relative pointer moves through the X server's test extension (XTest), for the mouse jiggle.
// Under Wayland only X clients see such moves.
#include <memory>
#include <utility>
#include <vector>

namespace quillo::platform {

class PointerMover {
public:
  virtual ~PointerMover() = default;
  // False when no display can be reached.
  virtual bool move_by(int dx, int dy) = 0;
};

// Opens the display of DISPLAY on first use.
std::shared_ptr<PointerMover> make_xtest_pointer();

// One jiggle: a circle of radius 2 through 8 points 45 degrees apart, starting at angle 0, as
// whole-pixel relative steps (zero steps left out), then one step back to the start, so the
// moves add up to nothing.
std::vector<std::pair<int, int>> jiggle_moves();

}  // namespace quillo::platform
