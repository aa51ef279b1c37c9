// The shell's page scripts come out of the table the build step made from src/shell/scripts/.
#include <string>

#include "log/invariant.hpp"
#include "shell/embedded_assets.hpp"

namespace quillo::shell {

// Copies the script's bytes into a string and applies the fills to that copy in the order given,
// so a later placeholder is also replaced inside text an earlier fill put in.
std::string page_script(std::string_view key,
                        std::initializer_list<std::pair<std::string_view, std::string>> fills) {
  auto bytes = get_embedded_asset(shell_scripts(), key);
  if (!bytes) log::invariant_broken("get_embedded_asset(shell_scripts(), key)", "a page script is missing", __FILE__, __LINE__);
  std::string text(bytes->begin(), bytes->end());
  for (const auto& [placeholder, with] : fills) {
    std::size_t at = text.find(placeholder);
    if (at == std::string::npos)
      log::invariant_broken("text.find(placeholder) != npos", "a page script lacks a placeholder", __FILE__, __LINE__);
    // The search resumes past the inserted text, so a fill that contains its own placeholder
    // cannot loop: with X filled by aXb, "X;X" resumes at 3 and ends as "aXb;aXb".
    for (; at != std::string::npos; at = text.find(placeholder, at + with.size())) text.replace(at, placeholder.size(), with);
  }
  return text;
}

}  // namespace quillo::shell
