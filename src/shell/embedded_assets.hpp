#pragma once
// The asset tables generated at build time (tools/embed_assets): the front end's output, and the
// scripts the shell puts into pages.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "config/assets.hpp"

namespace quillo {

AssetTable embedded_assets();

// src/shell/scripts/, keyed "/bridge.js" and so on.
AssetTable shell_scripts();

namespace shell {

// One of the shell's page scripts with every place of each placeholder replaced by its text
// (`fills` pairs a placeholder with already-quoted script text). A script missing from the table
// or a placeholder missing from the script is a fault of the build: it stops the process.
std::string page_script(std::string_view key,
                        std::initializer_list<std::pair<std::string_view, std::string>> fills);

}  // namespace shell

}  // namespace quillo
