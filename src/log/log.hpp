#pragma once
// The structured logger: one line per event on stdout,
//   2025-01-02T03:04:05.123456Z  INFO quillo_lib::db: message key="text" n=3
// filtered by target prefix and level. Nothing is written until `init_from_env` (or a test's
// `Capture`) installs the output. Safe to call from any thread.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillo::log {

enum class Level { Trace, Debug, Info, Warn, Error };

const char* level_name(Level level);  // "TRACE", "DEBUG", ...
// "trace", "DEBUG", "Warn"... (case-insensitive); "warning" is not a level.
std::optional<Level> parse_level(std::string_view text);

// A field value. Text is written quoted and escaped; numbers and booleans bare.
class Value {
public:
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v ? v : "")) {}
  Value(bool v) : v_(v) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(long v) : v_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
  Value(unsigned v) : v_(static_cast<std::uint64_t>(v)) {}
  Value(unsigned long v) : v_(static_cast<std::uint64_t>(v)) {}
  Value(unsigned long long v) : v_(static_cast<std::uint64_t>(v)) {}
  Value(double v) : v_(v) {}

  std::string render() const;

private:
  std::variant<std::string, bool, std::int64_t, std::uint64_t, double> v_;
};

struct Field {
  std::string_view name;
  Value value;
};
using Fields = std::initializer_list<Field>;

// The per-target level table. A directive applies to every target that begins with its own
// target (empty = all); the longest matching one decides; no match means off.
class Filter {
public:
  // Comma-separated "target=level" or bare "level" directives. Empty pieces and pieces that do
  // not parse are skipped; a later directive for the same target replaces an earlier one.
  static Filter parse(std::string_view text);
  // The process filter: the variable's directives, then "quillo=debug", which always applies.
  static Filter from_env_value(const char* value);

  // `level` of nullopt means "off" for that target.
  void set(std::string target, std::optional<Level> level);
  bool enabled(Level level, std::string_view target) const;

private:
  struct Directive {
    std::string target;
    std::optional<Level> level;
  };
  std::vector<Directive> directives_;
};

// Escapes control characters (C0, DEL, C1), U+2028/U+2029 and invalid UTF-8, so the text can
// never end or recolour a line. With `quote`, also escapes '\' and '"' and wraps in quotes.
std::string escape(std::string_view text, bool quote);

// Installs stdout output with the filter from QUILLO_LOG and colour unless NO_COLOR is set to a
// non-empty value. Returns false when an output was already installed (nothing changes then).
bool init_from_env();
// The same with explicit settings.
bool init(Filter filter, bool color);

bool enabled(Level level, std::string_view target);
// Writes one event if the filter lets it through.
void event(Level level, std::string_view target, std::string_view message, Fields fields = {});

inline void trace(std::string_view target, std::string_view message, Fields fields = {}) {
  event(Level::Trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, Fields fields = {}) {
  event(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, Fields fields = {}) {
  event(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, Fields fields = {}) {
  event(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, Fields fields = {}) {
  event(Level::Error, target, message, fields);
}

// One written event, as tests see it.
struct Record {
  Level level;
  std::string target;
  std::string message;                                      // escaped, as written
  std::vector<std::pair<std::string, std::string>> fields;  // name, rendered value
  std::string line;                                         // the whole line, without newline
  // The rendered value of a field, or nullopt.
  std::optional<std::string> field(std::string_view name) const;
};

// For tests: while alive, events go to memory instead of stdout, under its own filter and colour
// setting. Captures do not nest.
class Capture {
public:
  explicit Capture(Filter filter = Filter::from_env_value(nullptr), bool color = false);
  explicit Capture(std::string_view filter_spec, bool color = false);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  std::vector<std::string> lines() const;
  std::string text() const;  // every line, each ending in '\n'
  void clear();

  struct Buffer;

private:
  std::shared_ptr<Buffer> buffer_;
};

}  // namespace quillo::log
