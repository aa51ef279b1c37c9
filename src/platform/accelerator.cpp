#include "platform/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quillo::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Named keys: the spelling accepted (lower case), the keysym, the label shown.
struct NamedKey {
  const char* name;
  const char* keysym;
  const char* label;
};
constexpr std::array kNamed = {
    NamedKey{"space", "space", "Space"},       NamedKey{"tab", "Tab", "Tab"},
    NamedKey{"enter", "Return", "Enter"},      NamedKey{"return", "Return", "Enter"},
    NamedKey{"escape", "Escape", "Esc"},       NamedKey{"esc", "Escape", "Esc"},
    NamedKey{"backspace", "BackSpace", "Backspace"}, NamedKey{"delete", "Delete", "Delete"},
    NamedKey{"insert", "Insert", "Insert"},    NamedKey{"home", "Home", "Home"},
    NamedKey{"end", "End", "End"},             NamedKey{"pageup", "Page_Up", "Page Up"},
    NamedKey{"pagedown", "Page_Down", "Page Down"}, NamedKey{"up", "Up", "Up"},
    NamedKey{"down", "Down", "Down"},          NamedKey{"left", "Left", "Left"},
    NamedKey{"right", "Right", "Right"},       NamedKey{"plus", "plus", "+"},
    NamedKey{"minus", "minus", "-"},           NamedKey{"comma", "comma", ","},
    NamedKey{"period", "period", "."},         NamedKey{"slash", "slash", "/"},
};

std::optional<std::string> keysym_of(std::string_view token) {
  std::string t = lower(token);
  if (t.size() == 1 && std::isalnum(static_cast<unsigned char>(t[0]))) return t;
  if (t.size() >= 2 && t[0] == 'f' && std::all_of(t.begin() + 1, t.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int n = std::stoi(t.substr(1));
    if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (const auto& k : kNamed)
    if (t == k.name) return std::string(k.keysym);
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  bool have_key = false;
  while (true) {
    auto plus = text.find('+');
    std::string_view token = text.substr(0, plus);
    if (token.empty()) return std::nullopt;
    std::string t = lower(token);
    bool last = plus == std::string_view::npos;
    if (!last) {
      bool* flag = nullptr;
      if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "commandorcontrol") flag = &a.ctrl;
      else if (t == "alt" || t == "option") flag = &a.alt;
      else if (t == "shift") flag = &a.shift;
      else if (t == "super" || t == "meta" || t == "cmd" || t == "command") flag = &a.super;
      if (!flag || *flag) return std::nullopt;  // unknown or repeated modifier
      *flag = true;
      text.remove_prefix(plus + 1);
      continue;
    }
    auto key = keysym_of(token);
    if (!key) return std::nullopt;
    a.key = *key;
    have_key = true;
    break;
  }
  if (!have_key) return std::nullopt;
  return a;
}

std::string grab_string(const Accelerator& a) {
  std::string out;
  if (a.ctrl) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

std::string display_label(const Accelerator& a) {
  std::string out;
  if (a.super) out += "Super+";
  if (a.ctrl) out += "Ctrl+";
  if (a.alt) out += "Alt+";
  if (a.shift) out += "Shift+";
  std::string key = a.key;
  for (const auto& k : kNamed)
    if (key == k.keysym) return out + k.label;
  if (key.size() == 1) key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
  return out + key;
}

}  // namespace quillo::platform
