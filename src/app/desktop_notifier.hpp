#pragma once
// Shows desktop notifications. Registered in the App's state registry by the shell (libnotify);
// tests register a recording fake. Without one registered, nothing is shown.
#include <optional>
#include <string>

#include "model/error.hpp"

namespace quillo {

class DesktopNotifier {
public:
  virtual ~DesktopNotifier() = default;
  // Shows one notification; may be called from any thread.
  virtual Status show(const std::string& title, const std::optional<std::string>& body) = 0;
};

}  // namespace quillo
