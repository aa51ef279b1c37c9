/*
 * Formats log events as single lines and sends them to stdout or, while a capture is in place, to
 * memory. One process-wide state, guarded by one mutex, holds the installed output and the current
 * capture with its own settings. An event takes the lock, asks active_output where to go, passes
 * that output's filter, is escaped piece by piece, joined into a line, and stored or written
 * before the lock is released. The mutex is not recursive, so code that runs under it must not
 * log.
 */
#include "log/log.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "model/utf8.hpp"

namespace quillo::log {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Refuses the characters that directives use as syntax, along with spaces and control characters.
// So "my app=debug" is skipped for its space; bytes of 0x80 and up pass.
bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (unsigned char c : t) {
    if (c <= ' ' || c == 0x7f || c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' ||
        c == ',')
      return false;
  }
  return true;
}

// "off" parses as a level filter that lets nothing through.
bool parse_level_filter(std::string_view text, std::optional<Level>& out) {
  if (iequals(text, "off")) {
    out = std::nullopt;
    return true;
  }
  auto l = parse_level(text);
  if (!l) return false;
  out = *l;
  return true;
}

const char* level_colour(Level l) {
  switch (l) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

std::string timestamp_now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto secs = time_point_cast<seconds>(now);
  // The cast truncates towards zero, so a time before 1970 would land after `now`. At -0.25 s it
  // gives 0; stepping back to -1 s leaves 750000 microseconds, not a negative count.
  if (secs > now) secs -= seconds{1};
  auto micros = duration_cast<microseconds>(now - secs).count();
  std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

void append_escape_cp(std::string& out, std::uint32_t cp) {
  switch (cp) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case 0: out += "\\0"; return;
    default: out += fmt::format("\\u{{{:x}}}", cp);
  }
}

}  // namespace

struct Capture::Buffer {
  std::vector<Record> records;
};

namespace {

struct Output {
  Filter filter;
  bool color = false;
};

// Lives for the whole process (never destroyed), so threads still logging at exit are safe.
struct State {
  std::mutex mu;
  std::optional<Output> installed;
  std::optional<Output> capture_settings;
  // Set and cleared together with capture_settings; active_output dereferences those settings
  // whenever this is set.
  std::shared_ptr<Capture::Buffer> capture;
};

State& state() {
  static State* s = new State();
  return *s;
}

// Call with the mutex held and drop the pointer before releasing it, as it points into the state.
// A capture hides the installed output, filter included.
const Output* active_output(State& s) {
  if (s.capture) return &*s.capture_settings;
  if (s.installed) return &*s.installed;
  return nullptr;
}

}  // namespace

const char* level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

std::optional<Level> parse_level(std::string_view text) {
  if (iequals(text, "trace")) return Level::Trace;
  if (iequals(text, "debug")) return Level::Debug;
  if (iequals(text, "info")) return Level::Info;
  if (iequals(text, "warn")) return Level::Warn;
  if (iequals(text, "error")) return Level::Error;
  return std::nullopt;
}

std::string escape(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size() + (quote ? 2 : 0));
  if (quote) out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        append_escape_cp(out, c);
      } else if (quote && (c == '"' || c == '\\')) {
        out += '\\';
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A length of 0 means no valid sequence starts here. Only this byte is escaped, 0xff as
    // \x{ff}, and decoding resumes at the next one, so valid text after it survives.
    auto [cp, len] = utf8::decode(p + i, n - i);
    if (len == 0) {
      out += fmt::format("\\x{{{:02x}}}", c);
      ++i;
      continue;
    }
    if ((cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) append_escape_cp(out, cp);
    else out.append(text.substr(i, len));
    i += len;
  }
  if (quote) out += '"';
  return out;
}

std::string Value::render() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return escape(v, true);
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else return fmt::format("{}", v);
      },
      v_);
}

// Example: "info,quillo_lib::db=trace" first sets the empty target to Info, then quillo_lib::db to
// Trace. A piece splits at its first '=', so "a=b=info" asks for a level "b=info" and is skipped.
// Empty text leaves a filter with no directives, which lets nothing through.
Filter Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    auto comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::optional<Level> level;
      if (eq == std::string_view::npos) {
        if (parse_level_filter(piece, level)) f.set("", level);
      } else {
        auto target = trim(piece.substr(0, eq));
        auto lvl = trim(piece.substr(eq + 1));
        if (valid_target(target) && parse_level_filter(lvl, level)) f.set(std::string(target), level);
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

Filter Filter::from_env_value(const char* value) {
  Filter f = parse(value ? std::string_view(value) : std::string_view());
  // Set last, so it replaces a "quillo=off" from the variable. A longer target such as
  // "quillo_lib=off" still wins where it matches.
  f.set("quillo", Level::Debug);
  return f;
}

void Filter::set(std::string target, std::optional<Level> level) {
  for (auto& d : directives_) {
    if (d.target == target) {
      d.level = level;
      return;
    }
  }
  directives_.push_back({std::move(target), level});
}

// Matching is by plain prefix with no regard to "::", so "quillo" covers "quillo_lib::db". Two
// matching directives cannot be equally long, as set keeps targets unique.
bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (target.substr(0, d.target.size()) != d.target) continue;
    if (!best || d.target.size() > best->target.size()) best = &d;
  }
  // Relies on Level being declared from least to most severe. A best match that is off refuses the
  // event even when a shorter directive would let it through.
  return best && best->level && level >= *best->level;
}

bool init(Filter filter, bool color) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (s.installed) return false;
  s.installed = Output{std::move(filter), color};
  return true;
}

bool init_from_env() {
  const char* no_color = std::getenv("NO_COLOR");
  bool color = !(no_color && *no_color);
  return init(Filter::from_env_value(std::getenv("QUILLO_LOG")), color);
}

bool enabled(Level level, std::string_view target) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  const Output* out = active_output(s);
  return out && out->filter.enabled(level, target);
}

void event(Level level, std::string_view target, std::string_view message, Fields fields) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  const Output* out = active_output(s);
  if (!out || !out->filter.enabled(level, target)) return;

  // Escaped before the line is built, so the colour codes added below are the only raw escape
  // sequences in it, and a captured record holds the same text as its line.
  Record rec{level, escape(target, false), escape(message, false), {}, {}};
  for (const auto& f : fields) rec.fields.emplace_back(escape(f.name, false), f.value.render());

  const bool c = out->color;
  std::string line;
  line.reserve(64 + rec.target.size() + rec.message.size());
  if (c) line += "\x1b[2m";
  line += timestamp_now();
  if (c) line += "\x1b[0m";
  line += ' ';
  if (c) line += level_colour(level);
  // Right-aligned to five characters, so INFO and WARN get a leading space and the targets line
  // up.
  line += fmt::format("{:>5}", level_name(level));
  if (c) line += "\x1b[0m";
  line += ' ';
  if (c) line += "\x1b[2m";
  line += rec.target;
  line += ':';
  if (c) line += "\x1b[0m";
  if (!rec.message.empty()) {
    line += ' ';
    line += rec.message;
  }
  for (const auto& [name, value] : rec.fields) {
    line += ' ';
    if (c) line += "\x1b[3m";
    line += name;
    if (c) line += "\x1b[0m";
    line += '=';
    line += value;
  }

  if (s.capture) {
    rec.line = std::move(line);
    s.capture->records.push_back(std::move(rec));
    return;
  }
  line += '\n';
  // Written and flushed under the lock, so lines from different threads do not mix and each is
  // handed on before the caller continues.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> Record::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

Capture::Capture(Filter filter, bool color) : buffer_(std::make_shared<Buffer>()) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.capture = buffer_;
  s.capture_settings = Output{std::move(filter), color};
}

Capture::Capture(std::string_view filter_spec, bool color) : Capture(Filter::parse(filter_spec), color) {}

Capture::~Capture() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  // A later Capture may have taken over; the state is cleared only if this one is still in place.
  if (s.capture == buffer_) {
    s.capture.reset();
    s.capture_settings.reset();
  }
}

// Answers a copy made under the lock, so callers can walk it while other threads log. lines and
// text go through here rather than lock themselves.
std::vector<Record> Capture::records() const {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return buffer_->records;
}

std::vector<std::string> Capture::lines() const {
  std::vector<std::string> out;
  for (auto& r : records()) out.push_back(r.line);
  return out;
}

std::string Capture::text() const {
  std::string out;
  for (auto& r : records()) out += r.line + '\n';
  return out;
}

void Capture::clear() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  buffer_->records.clear();
}

}  // namespace quillo::log
