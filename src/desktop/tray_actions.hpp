#pragma once
// What the tray's menu asks of the back end beyond windows and events.
#include "app/app.hpp"

namespace quillo {

// Pauses the running Jolt, or resumes it when it is paused; nothing without one.
void tray_pause_resume(App& app);

}  // namespace quillo
