#pragma once
// Key combinations written as text ("CmdOrCtrl+Shift+B", "Super+Shift+N"): parsed once, then
// given to the global-shortcut grabber and shown in menus with this system's key names.
#include <optional>
#include <string>
#include <string_view>

namespace quillo::platform {

struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;  // X keysym name: "b", "F5", "space", "Return"
  bool operator==(const Accelerator&) const = default;
};

// Modifiers (Ctrl/Control, Alt/Option, Shift, Super/Meta/Cmd/Command; CmdOrCtrl, CmdOrControl,
// CommandOrCtrl and CommandOrControl mean Ctrl here) joined by '+', then exactly one key: a letter
// or a digit (also "KeyC", "Digit5"), F1-F24, a punctuation character or its name ("Backslash",
// "Semicolon", "Quote", "Backquote", "Equal", "BracketLeft", ...), a numeric-pad key ("Numpad5",
// "NumpadAdd", ...), a media or volume key, or another named key. Case-insensitive; blanks around
// a token are ignored. None for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// A combination the whole desktop can give up to this program: one with Ctrl, Alt or Super held,
// or a function key, which no program types with. A letter or Return alone, grabbed, would be
// lost to every other program.
bool usable_as_global_shortcut(const Accelerator& a);
inline constexpr const char* kGlobalShortcutRule =
    "a global shortcut needs Ctrl, Alt or Super; only a function key (F1 to F24) may be used alone";

// "<Super><Shift>b", as the grabber reads it.
std::string grab_string(const Accelerator& a);

// "Super+Shift+B", as a person reads it on this system.
std::string display_label(const Accelerator& a);

}  // namespace quillo::platform
