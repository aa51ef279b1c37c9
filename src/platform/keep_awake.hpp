#pragma once
// Keeping the machine and its display awake: an inhibit of the desktop's screen saver
// (org.freedesktop.ScreenSaver on the session bus), else logind's idle and sleep inhibitor (the
// system bus). At most one inhibit is held at a time.
#include <memory>
#include <string>

#include "model/error.hpp"

namespace quillo::platform {

class KeepAwake {
public:
  virtual ~KeepAwake() = default;
  // Takes the inhibit; holding one already is success without a new request.
  virtual Status acquire() = 0;
  // Gives the inhibit back; nothing when none is held.
  virtual void release() = 0;
  virtual bool held() const = 0;
};

struct KeepAwakeOptions {
  std::string app_name = "Quillo";
  std::string reason = "Keep-awake is on";
  // Bus addresses; empty means the user's session bus and the system bus (tests give their own).
  std::string session_bus;
  std::string system_bus;
};

// Connects on the first request, not here.
std::shared_ptr<KeepAwake> make_dbus_keep_awake(KeepAwakeOptions options = {});

}  // namespace quillo::platform
