#pragma once
// The asset table generated at build time from the front end's output (tools/embed_assets).
#include "config/assets.hpp"

namespace quillo {

AssetTable embedded_assets();

}  // namespace quillo
