/*
 * Turns shortcut text such as "Ctrl+Shift+KeyC" into modifier flags and a keysym name, and that
 * result back into text. parse_accelerator splits at "+", sets a flag for each modifier and gives
 * the last token to keysym_of, which uses the kNamed table for keys other than letters, digits and
 * function keys. grab_string and display_label write the parsed form out again, the latter reading
 * the same table from keysym to label. The example yields "<Control><Shift>c" and "Ctrl+Shift+C".
 */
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

// Named keys: the spelling accepted (lower case), the keysym, the label shown. Every key the
// settings recorder writes is here, under the name it writes (its key codes: "Backslash",
// "Numpad5", ...), beside the usual short names and the characters themselves.
struct NamedKey {
  // Compared with lowered input, so an entry holding a capital letter would not match.
  const char* name;
  const char* keysym;
  const char* label;
};
// Several spellings may share a keysym; they must then share the label too, since display_label
// takes the first row with that keysym.
constexpr std::array kNamed = {
    NamedKey{"space", "space", "Space"},       NamedKey{"tab", "Tab", "Tab"},
    NamedKey{"enter", "Return", "Enter"},      NamedKey{"return", "Return", "Enter"},
    NamedKey{"escape", "Escape", "Esc"},       NamedKey{"esc", "Escape", "Esc"},
    NamedKey{"backspace", "BackSpace", "Backspace"}, NamedKey{"delete", "Delete", "Delete"},
    NamedKey{"insert", "Insert", "Insert"},    NamedKey{"home", "Home", "Home"},
    NamedKey{"end", "End", "End"},             NamedKey{"pageup", "Page_Up", "Page Up"},
    NamedKey{"pagedown", "Page_Down", "Page Down"}, NamedKey{"up", "Up", "Up"},
    NamedKey{"down", "Down", "Down"},          NamedKey{"left", "Left", "Left"},
    NamedKey{"right", "Right", "Right"},       NamedKey{"arrowup", "Up", "Up"},
    NamedKey{"arrowdown", "Down", "Down"},     NamedKey{"arrowleft", "Left", "Left"},
    NamedKey{"arrowright", "Right", "Right"},  NamedKey{"plus", "plus", "+"},
    NamedKey{"minus", "minus", "-"},           NamedKey{"-", "minus", "-"},
    NamedKey{"comma", "comma", ","},           NamedKey{",", "comma", ","},
    NamedKey{"period", "period", "."},         NamedKey{".", "period", "."},
    NamedKey{"slash", "slash", "/"},           NamedKey{"/", "slash", "/"},
    NamedKey{"backslash", "backslash", "\\"},  NamedKey{"\\", "backslash", "\\"},
    NamedKey{"semicolon", "semicolon", ";"},   NamedKey{";", "semicolon", ";"},
    NamedKey{"quote", "apostrophe", "'"},      NamedKey{"'", "apostrophe", "'"},
    NamedKey{"backquote", "grave", "`"},       NamedKey{"`", "grave", "`"},
    NamedKey{"equal", "equal", "="},           NamedKey{"=", "equal", "="},
    NamedKey{"bracketleft", "bracketleft", "["}, NamedKey{"[", "bracketleft", "["},
    NamedKey{"bracketright", "bracketright", "]"}, NamedKey{"]", "bracketright", "]"},
    NamedKey{"numpad0", "KP_0", "Num 0"},      NamedKey{"numpad1", "KP_1", "Num 1"},
    NamedKey{"numpad2", "KP_2", "Num 2"},      NamedKey{"numpad3", "KP_3", "Num 3"},
    NamedKey{"numpad4", "KP_4", "Num 4"},      NamedKey{"numpad5", "KP_5", "Num 5"},
    NamedKey{"numpad6", "KP_6", "Num 6"},      NamedKey{"numpad7", "KP_7", "Num 7"},
    NamedKey{"numpad8", "KP_8", "Num 8"},      NamedKey{"numpad9", "KP_9", "Num 9"},
    NamedKey{"numpadadd", "KP_Add", "Num +"},  NamedKey{"numpadsubtract", "KP_Subtract", "Num -"},
    NamedKey{"numpadmultiply", "KP_Multiply", "Num *"}, NamedKey{"numpaddivide", "KP_Divide", "Num /"},
    NamedKey{"numpaddecimal", "KP_Decimal", "Num ."}, NamedKey{"numpadenter", "KP_Enter", "Num Enter"},
    NamedKey{"numpadequal", "KP_Equal", "Num ="}, NamedKey{"numpadcomma", "KP_Separator", "Num ,"},
    NamedKey{"audiovolumeup", "XF86AudioRaiseVolume", "Volume Up"},
    NamedKey{"volumeup", "XF86AudioRaiseVolume", "Volume Up"},
    NamedKey{"audiovolumedown", "XF86AudioLowerVolume", "Volume Down"},
    NamedKey{"volumedown", "XF86AudioLowerVolume", "Volume Down"},
    NamedKey{"audiovolumemute", "XF86AudioMute", "Mute"}, NamedKey{"volumemute", "XF86AudioMute", "Mute"},
    NamedKey{"mediaplaypause", "XF86AudioPlay", "Play"}, NamedKey{"mediastop", "XF86AudioStop", "Stop"},
    NamedKey{"mediatracknext", "XF86AudioNext", "Next Track"},
    NamedKey{"medianexttrack", "XF86AudioNext", "Next Track"},
    NamedKey{"mediatrackprevious", "XF86AudioPrev", "Previous Track"},
    NamedKey{"mediaprevioustrack", "XF86AudioPrev", "Previous Track"},
};

// Empty text gives false, so a caller can rely on at least one digit being there.
bool is_digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Accepts a token in any letter case and gives nullopt for an unknown key. The prefixes are cut
// first, so "KeyC" and "c" both end as "c", and "Digit5" as "5".
std::optional<std::string> keysym_of(std::string_view token) {
  std::string t = lower(token);
  // "KeyC" and "Digit5", as key codes name them.
  if (t.size() == 4 && t.starts_with("key") && std::isalpha(static_cast<unsigned char>(t[3]))) t = t.substr(3);
  if (t.size() == 6 && t.starts_with("digit") && std::isdigit(static_cast<unsigned char>(t[5]))) t = t.substr(5);
  // Letters stay lower case, because keysym names tell "c" from "C"; Shift is carried by its own
  // flag.
  if (t.size() == 1 && std::isalnum(static_cast<unsigned char>(t[0]))) return t;
  // A lone "f" has already returned as a letter, so here at least one digit must follow.
  if (t.size() >= 2 && t[0] == 'f' && is_digits(std::string_view(t).substr(1))) {
    int n = std::stoi(t.substr(1));
    // "f0" and "f25" are out of range, and the test on t[1] refuses a leading zero, as in "f05".
    if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (const auto& k : kNamed)
    if (t == k.name) return std::string(k.keysym);
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// Each round cuts one token from the front of the text. Tokens before a "+" must be modifiers and
// the last must be a key, so "Ctrl" alone and "A+Ctrl" both give nullopt.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  bool have_key = false;
  while (true) {
    auto plus = text.find('+');
    // Blanks around a token do not count.
    std::string_view token = trim_blanks(text.substr(0, plus));
    // Empty text fails here, and so does "Ctrl++", whose second token is empty: the plus key has
    // to be written as "Ctrl+Plus".
    if (token.empty()) return std::nullopt;
    std::string t = lower(token);
    bool last = plus == std::string_view::npos;
    if (!last) {
      // Points at the flag the token names, so one test covers both unknown and repeated
      // modifiers. Aliases share a flag, so "Ctrl+Control+A" is refused. "Cmd" sets super, whereas
      // "CmdOrCtrl" sets ctrl.
      bool* flag = nullptr;
      if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "cmdorcontrol" || t == "commandorctrl" ||
          t == "commandorcontrol")
        flag = &a.ctrl;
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

// Shift alone does not count as a modifier here, since Shift with a letter is ordinary typing:
// Shift+A is refused, while F5 and Shift+F5 pass.
bool usable_as_global_shortcut(const Accelerator& a) {
  if (a.ctrl || a.alt || a.super) return true;
  // keysym_of writes function keys as F1 to F24.
  return a.key.size() >= 2 && a.key[0] == 'F' && is_digits(std::string_view(a.key).substr(1));
}

// Writes modifiers in angle brackets followed by the key, the form of GTK accelerator strings. The
// key goes in as it stands, so it must be a keysym name and not a label: "Page_Up", not "Page Up".
std::string grab_string(const Accelerator& a) {
  std::string out;
  if (a.ctrl) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

// The order of modifiers is fixed here, whatever order was typed: "shift+ctrl+pageup" shows as
// "Ctrl+Shift+Page Up".
std::string display_label(const Accelerator& a) {
  std::string out;
  if (a.super) out += "Super+";
  if (a.ctrl) out += "Ctrl+";
  if (a.alt) out += "Alt+";
  if (a.shift) out += "Shift+";
  std::string key = a.key;
  for (const auto& k : kNamed)
    if (key == k.keysym) return out + k.label;
  // Keys without a table row end here: "c" becomes "C", a digit stays as it is, and "F5" is longer
  // than one character and passes unchanged.
  if (key.size() == 1) key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
  return out + key;
}

}  // namespace quillo::platform
