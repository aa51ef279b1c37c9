#pragma once
// The page zoom of the app's windows (main, capture, result): one level for all of them, in
// percent, kept in the settings and put back at every start.
#include <string_view>

#include "app/app.hpp"

namespace quillo {

inline constexpr std::string_view kPageZoomKey = "page.zoom";
inline constexpr int kPageZoomMin = 50;
inline constexpr int kPageZoomMax = 300;

// Stores `percent` (kPageZoomMin to kPageZoomMax, else BadInput and nothing changes) and zooms
// every page window to it.
Status set_page_zoom(App& app, int percent);
// Zooms the page windows to the stored level; nothing when none (or an unusable one) is stored.
void restore_page_zoom(App& app);
// The stored level as a factor (2 for 200 %); 1 when none (or an unusable one) is stored.
double page_zoom_factor(App& app);

}  // namespace quillo
