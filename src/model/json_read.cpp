#include "model/json_read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/json_read_detail.hpp"

namespace quillo {
namespace json_detail {

// ---- describing values in errors ----------------------------------------------------------

std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, res.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string describe(Kind k, bool b, std::uint64_t u, std::int64_t i, double d, const std::string& s) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return std::string("boolean `") + (b ? "true" : "false") + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(i) + "`";
    case Kind::Float: return "floating point `" + format_float(d) + "`";
    case Kind::String: return "string " + dump_json(Json(s));
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

float to_f32(double d) {
  // Halfway between the largest float and the next power of two: from there on it rounds to inf.
  constexpr double limit = 0x1.ffffffp127;
  if (d >= limit) return std::numeric_limits<float>::infinity();
  if (d <= -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

[[noreturn]] void throw_sequence_expected(const Json& v) { throw_invalid_type(v, "a sequence"); }

// ---- the text parser ----------------------------------------------------------------------

namespace {

constexpr int kMaxDepth = 128;  // the 128th nested array or object fails

class Parser {
public:
  Parser(std::string_view s, DepthRule rule) : s_(s), rule_(rule) {}

  TextNode parse_top() {
    skip_ws();
    TextNode n = parse_value(0);
    skip_ws();
    if (!eof()) fail_next("trailing characters");
    return n;
  }

private:
  bool eof() const { return p_ >= s_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(s_[p_]); }
  void bump() {
    if (s_[p_] == '\n') {
      ++line_;
      col_ = 0;
    } else {
      ++col_;
    }
    ++p_;
  }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) bump();
  }
  [[noreturn]] void fail_at(const std::string& code, std::size_t line, std::size_t col) const {
    throw JsonReadError(code + " at line " + std::to_string(line) + " column " + std::to_string(col));
  }
  [[noreturn]] void fail(const std::string& code) const { fail_at(code, line_, col_); }
  // Errors about the next byte point at it.
  [[noreturn]] void fail_next(const std::string& code) const {
    if (eof() || peek() == '\n') fail(code);
    fail_at(code, line_, col_ + 1);
  }
  void finish(TextNode& n) const {
    n.line = line_;
    n.column = col_;
  }

  TextNode parse_value(int depth) {
    if (eof()) fail("EOF while parsing a value");
    const unsigned char c = peek();
    if (c == '[' || c == '{') {
      if (depth + 1 >= kMaxDepth) {
        if (rule_ == DepthRule::Fail) fail_next("recursion limit exceeded");
        TextNode n;
        n.kind = c == '[' ? Kind::Array : Kind::Object;
        n.too_deep = true;
        skip_nested();
        finish(n);
        return n;
      }
      return c == '[' ? parse_array(depth + 1) : parse_object(depth + 1);
    }
    return parse_scalar();
  }

  TextNode parse_scalar() {
    if (eof()) fail("EOF while parsing a value");
    TextNode n;
    const unsigned char c = peek();
    if (c == 'n') {
      literal("null");
      n.kind = Kind::Null;
    } else if (c == 't') {
      literal("true");
      n.kind = Kind::Bool;
      n.boolean = true;
    } else if (c == 'f') {
      literal("false");
      n.kind = Kind::Bool;
    } else if (c == '"') {
      n.kind = Kind::String;
      n.str = parse_string();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      parse_number(n);
    } else {
      fail_next("expected value");
    }
    finish(n);
    return n;
  }

  void literal(std::string_view word) {
    for (char w : word) {
      if (eof()) fail("EOF while parsing a value");
      if (peek() != static_cast<unsigned char>(w)) fail_next("expected ident");
      bump();
    }
  }

  TextNode parse_array(int depth) {
    TextNode n;
    n.kind = Kind::Array;
    bump();  // [
    skip_ws();
    if (!eof() && peek() == ']') {
      bump();
      finish(n);
      return n;
    }
    for (;;) {
      skip_ws();
      n.items.push_back(parse_value(depth));
      skip_ws();
      if (eof()) fail("EOF while parsing a list");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && peek() == ']') fail_next("trailing comma");
        continue;
      }
      if (peek() == ']') {
        bump();
        finish(n);
        return n;
      }
      fail_next("expected `,` or `]`");
    }
  }

  TextNode parse_object(int depth) {
    TextNode n;
    n.kind = Kind::Object;
    bump();  // {
    skip_ws();
    if (!eof() && peek() == '}') {
      bump();
      finish(n);
      return n;
    }
    for (;;) {
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      if (peek() != '"') fail_next("key must be a string");
      std::string key = parse_string();
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      if (peek() != ':') fail_next("expected `:`");
      bump();
      skip_ws();
      TextNode v = parse_value(depth);
      n.members.emplace_back(std::move(key), std::move(v));
      skip_ws();
      if (eof()) fail("EOF while parsing an object");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && peek() == '}') fail_next("trailing comma");
        continue;
      }
      if (peek() == '}') {
        bump();
        finish(n);
        return n;
      }
      fail_next("expected `,` or `}`");
    }
  }

  // Checks a nested value past the depth limit without recursion and keeps nothing of it.
  void skip_nested() {
    std::vector<char> closers;
    auto open = [&] {
      closers.push_back(peek() == '[' ? ']' : '}');
      bump();
      skip_ws();
      if (!eof() && static_cast<char>(peek()) == closers.back()) {
        bump();
        closers.pop_back();
        return false;  // empty: nothing to read inside
      }
      return true;
    };
    bool want_value = open();
    while (!closers.empty()) {
      if (want_value) {
        skip_ws();
        if (closers.back() == '}') {
          if (eof()) fail("EOF while parsing an object");
          if (peek() != '"') fail_next("key must be a string");
          parse_string();
          skip_ws();
          if (eof()) fail("EOF while parsing an object");
          if (peek() != ':') fail_next("expected `:`");
          bump();
          skip_ws();
        }
        if (eof()) fail("EOF while parsing a value");
        if (peek() == '[' || peek() == '{') {
          want_value = open();
          continue;
        }
        parse_scalar();
        want_value = false;
      }
      skip_ws();
      const char closer = closers.back();
      if (eof()) fail(closer == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && static_cast<char>(peek()) == closer) fail_next("trailing comma");
        want_value = true;
      } else if (static_cast<char>(peek()) == closer) {
        bump();
        closers.pop_back();
      } else {
        fail_next(closer == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
      }
    }
  }

  static int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  unsigned read_hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) fail("EOF while parsing a string");
      int h = hex_digit(peek());
      if (h < 0) fail_next("invalid escape");
      bump();
      v = v * 16 + static_cast<unsigned>(h);
    }
    return v;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 character starting at a byte >= 0x80, copied as it is.
  void copy_utf8(std::string& out) {
    const unsigned char c = peek();
    int len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      fail_next("invalid unicode code point");
    }
    if (p_ + static_cast<std::size_t>(len) > s_.size()) fail_next("invalid unicode code point");
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s_[p_ + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) fail_next("invalid unicode code point");
      cp = (cp << 6) | (cc & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail_next("invalid unicode code point");
    for (int k = 0; k < len; ++k) {
      out += static_cast<char>(peek());
      bump();
    }
  }

  std::string parse_string() {
    bump();  // opening quote
    std::string out;
    for (;;) {
      if (eof()) fail("EOF while parsing a string");
      const unsigned char c = peek();
      if (c == '"') {
        bump();
        return out;
      }
      if (c < 0x20) fail_next("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        copy_utf8(out);
        continue;
      }
      bump();
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (eof()) fail("EOF while parsing a string");
      const unsigned char e = peek();
      bump();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = read_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (eof() || peek() != '\\') fail("unexpected end of hex escape");
            bump();
            if (eof() || peek() != 'u') fail("unexpected end of hex escape");
            bump();
            const unsigned lo = read_hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  bool digit() const { return !eof() && peek() >= '0' && peek() <= '9'; }

  void parse_number(TextNode& n) {
    const std::size_t start = p_;
    const bool negative = peek() == '-';
    if (negative) bump();
    if (eof()) fail("EOF while parsing a value");
    if (!digit()) fail_next("invalid number");
    bool is_float = false;
    if (peek() == '0') {
      bump();
      if (digit()) fail_next("invalid number");
    } else {
      while (digit()) bump();
    }
    if (!eof() && peek() == '.') {
      is_float = true;
      bump();
      if (eof()) fail("EOF while parsing a value");
      if (!digit()) fail_next("invalid number");
      while (digit()) bump();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      bump();
      if (!eof() && (peek() == '+' || peek() == '-')) bump();
      if (eof()) fail("EOF while parsing a value");
      if (!digit()) fail_next("invalid number");
      while (digit()) bump();
    }
    const std::string_view text = s_.substr(start, p_ - start);
    if (!is_float) {
      const std::string_view digits = negative ? text.substr(1) : text;
      std::uint64_t mag = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
      (void)ptr;
      if (ec == std::errc()) {
        if (!negative) {
          n.kind = Kind::Unsigned;
          n.u = mag;
          return;
        }
        // -0 and magnitudes beyond the signed range are floating-point numbers.
        if (mag != 0 && mag <= (std::uint64_t{1} << 63)) {
          n.kind = Kind::Signed;
          n.i = mag == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(mag);
          return;
        }
      }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow has no value.
      const auto e = text.find_first_of("eE");
      const bool tiny = (e != std::string_view::npos && text.substr(e + 1).find('-') == 0) ||
                        text.substr(negative ? 1 : 0).find('0') == 0;
      if (!tiny) fail("number out of range");
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      fail("invalid number");
    }
    n.kind = Kind::Float;
    n.d = d;
  }

  std::string_view s_;
  DepthRule rule_;
  std::size_t p_ = 0;
  std::size_t line_ = 1;
  std::size_t col_ = 0;
};

}  // namespace

TextNode parse_text(std::string_view text, DepthRule rule) { return Parser(text, rule).parse_top(); }

Json text_node_to_json(const TextNode& n) {
  switch (n.kind) {
    case Kind::Null: return Json(nullptr);
    case Kind::Bool: return Json(n.boolean);
    case Kind::Unsigned: return Json(n.u);
    case Kind::Signed: return Json(n.i);
    case Kind::Float: return Json(n.d);
    case Kind::String: return Json(n.str);
    case Kind::Array: {
      Json a = Json::array();
      for (const auto& e : n.items) a.push_back(text_node_to_json(e));
      return a;
    }
    case Kind::Object: {
      Json o = Json::object();
      for (const auto& [k, v] : n.members) o[k] = text_node_to_json(v);  // the last repeat wins
      return o;
    }
  }
  return Json(nullptr);
}

// ---- record layouts -----------------------------------------------------------------------

#define QUILLO_F(R, m) field(#m, &R::m)

template <>
struct RecordSpec<TaskCreate> {
  static constexpr const char* name = "TaskCreate";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(TaskCreate, project_id), QUILLO_F(TaskCreate, title), QUILLO_F(TaskCreate, notes),
                      QUILLO_F(TaskCreate, estimated_minutes), QUILLO_F(TaskCreate, priority),
                      QUILLO_F(TaskCreate, deadline_at), QUILLO_F(TaskCreate, scheduled_for_date),
                      QUILLO_F(TaskCreate, recurring_rule_id), QUILLO_F(TaskCreate, parent_task_id));
};

template <>
struct RecordSpec<TaskPatch> {
  static constexpr const char* name = "TaskPatch";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(TaskPatch, title), QUILLO_F(TaskPatch, notes), QUILLO_F(TaskPatch, estimated_minutes),
      QUILLO_F(TaskPatch, priority), QUILLO_F(TaskPatch, status), QUILLO_F(TaskPatch, deadline_at),
      QUILLO_F(TaskPatch, scheduled_for_date), QUILLO_F(TaskPatch, project_id), QUILLO_F(TaskPatch, parent_task_id),
      QUILLO_F(TaskPatch, pinned));
};

template <>
struct RecordSpec<TaskFilter> {
  static constexpr const char* name = "TaskFilter";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(TaskFilter, date), QUILLO_F(TaskFilter, project_id), QUILLO_F(TaskFilter, status),
                      QUILLO_F(TaskFilter, include_archived), QUILLO_F(TaskFilter, parent_task_id),
                      QUILLO_F(TaskFilter, pending), QUILLO_F(TaskFilter, limit_per_project),
                      QUILLO_F(TaskFilter, id));
};

template <>
struct RecordSpec<ProjectCreate> {
  static constexpr const char* name = "ProjectCreate";
  static constexpr auto fields = std::make_tuple(QUILLO_F(ProjectCreate, name), QUILLO_F(ProjectCreate, color),
                                                 QUILLO_F(ProjectCreate, client_name),
                                                 QUILLO_F(ProjectCreate, description), QUILLO_F(ProjectCreate, keywords));
};

template <>
struct RecordSpec<ProjectPatch> {
  static constexpr const char* name = "ProjectPatch";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(ProjectPatch, name), QUILLO_F(ProjectPatch, color), QUILLO_F(ProjectPatch, client_name),
      QUILLO_F(ProjectPatch, archived), QUILLO_F(ProjectPatch, position), QUILLO_F(ProjectPatch, description),
      QUILLO_F(ProjectPatch, keywords));
};

template <>
struct RecordSpec<RecurringCreate> {
  static constexpr const char* name = "RecurringCreate";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(RecurringCreate, project_id), QUILLO_F(RecurringCreate, title_template),
      QUILLO_F(RecurringCreate, estimated_minutes), QUILLO_F(RecurringCreate, priority),
      QUILLO_F(RecurringCreate, freq), QUILLO_F(RecurringCreate, weekdays), QUILLO_F(RecurringCreate, day_of_month),
      QUILLO_F(RecurringCreate, time_of_day), QUILLO_F(RecurringCreate, start_date));
};

template <>
struct RecordSpec<RecurringPatch> {
  static constexpr const char* name = "RecurringPatch";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(RecurringPatch, title_template), QUILLO_F(RecurringPatch, estimated_minutes),
      QUILLO_F(RecurringPatch, priority), QUILLO_F(RecurringPatch, freq), QUILLO_F(RecurringPatch, weekdays),
      QUILLO_F(RecurringPatch, day_of_month), QUILLO_F(RecurringPatch, time_of_day), QUILLO_F(RecurringPatch, active));
};

template <>
struct RecordSpec<HabitCreate> {
  static constexpr const char* name = "HabitCreate";
  static constexpr auto fields = std::make_tuple(QUILLO_F(HabitCreate, name), QUILLO_F(HabitCreate, color),
                                                 QUILLO_F(HabitCreate, frequency), QUILLO_F(HabitCreate, weekdays));
};

template <>
struct RecordSpec<HabitPatch> {
  static constexpr const char* name = "HabitPatch";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(HabitPatch, name), QUILLO_F(HabitPatch, color), QUILLO_F(HabitPatch, frequency),
                      QUILLO_F(HabitPatch, weekdays), QUILLO_F(HabitPatch, active));
};

template <>
struct RecordSpec<NoteCreate> {
  static constexpr const char* name = "NoteCreate";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(NoteCreate, project_id), QUILLO_F(NoteCreate, title), QUILLO_F(NoteCreate, content));
};

template <>
struct RecordSpec<NotePatch> {
  static constexpr const char* name = "NotePatch";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(NotePatch, title), QUILLO_F(NotePatch, content), QUILLO_F(NotePatch, pinned));
};

template <>
struct RecordSpec<SkillCreate> {
  static constexpr const char* name = "SkillCreate";
  static constexpr auto fields = std::make_tuple(QUILLO_F(SkillCreate, name), QUILLO_F(SkillCreate, icon),
                                                 QUILLO_F(SkillCreate, system_prompt), QUILLO_F(SkillCreate, in_popover));
};

template <>
struct RecordSpec<SkillPatch> {
  static constexpr const char* name = "SkillPatch";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(SkillPatch, name), QUILLO_F(SkillPatch, icon), QUILLO_F(SkillPatch, system_prompt),
                      QUILLO_F(SkillPatch, in_popover), QUILLO_F(SkillPatch, position));
};

template <>
struct RecordSpec<VaultEntryInput> {
  static constexpr const char* name = "VaultEntryInput";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(VaultEntryInput, platform), QUILLO_F(VaultEntryInput, label), QUILLO_F(VaultEntryInput, url),
      QUILLO_F(VaultEntryInput, username), QUILLO_F(VaultEntryInput, email), QUILLO_F(VaultEntryInput, password),
      QUILLO_F(VaultEntryInput, notes));
};

template <>
struct RecordSpec<VaultEntryPatch> {
  static constexpr const char* name = "VaultEntryPatch";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(VaultEntryPatch, platform), QUILLO_F(VaultEntryPatch, label), QUILLO_F(VaultEntryPatch, url),
      QUILLO_F(VaultEntryPatch, username), QUILLO_F(VaultEntryPatch, email), QUILLO_F(VaultEntryPatch, password),
      QUILLO_F(VaultEntryPatch, notes));
};

template <>
struct RecordSpec<PiperSynthOptions> {
  static constexpr const char* name = "PiperSynthOptions";
  static constexpr auto fields =
      std::make_tuple(QUILLO_F(PiperSynthOptions, voice), QUILLO_F(PiperSynthOptions, length_scale));
};

template <>
struct RecordSpec<Task> {
  static constexpr const char* name = "Task";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(Task, id), QUILLO_F(Task, project_id), QUILLO_F(Task, title), QUILLO_F(Task, notes),
      QUILLO_F(Task, estimated_minutes), QUILLO_F(Task, actual_seconds), QUILLO_F(Task, priority),
      QUILLO_F(Task, status), QUILLO_F(Task, deadline_at), QUILLO_F(Task, scheduled_for_date),
      QUILLO_F(Task, recurring_rule_id), QUILLO_F(Task, parent_task_id), QUILLO_F(Task, position),
      QUILLO_F(Task, created_at), QUILLO_F(Task, started_at), QUILLO_F(Task, completed_at), QUILLO_F(Task, pinned));
};

template <>
struct RecordSpec<RecurringRule> {
  static constexpr const char* name = "RecurringRule";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(RecurringRule, id), QUILLO_F(RecurringRule, project_id), QUILLO_F(RecurringRule, title_template),
      QUILLO_F(RecurringRule, estimated_minutes), QUILLO_F(RecurringRule, priority), QUILLO_F(RecurringRule, freq),
      QUILLO_F(RecurringRule, weekdays), QUILLO_F(RecurringRule, day_of_month), QUILLO_F(RecurringRule, time_of_day),
      QUILLO_F(RecurringRule, next_spawn_date), QUILLO_F(RecurringRule, active), QUILLO_F(RecurringRule, created_at));
};

template <>
struct RecordSpec<Project> {
  static constexpr const char* name = "Project";
  static constexpr auto fields = std::make_tuple(
      QUILLO_F(Project, id), QUILLO_F(Project, name), QUILLO_F(Project, color), QUILLO_F(Project, client_name),
      QUILLO_F(Project, archived), QUILLO_F(Project, position), QUILLO_F(Project, created_at),
      QUILLO_F(Project, description), QUILLO_F(Project, keywords));
};

#undef QUILLO_F

}  // namespace json_detail

std::string describe_json_value(const Json& v) {
  using json_detail::Kind;
  json_detail::JsonView view(v);
  const Kind k = view.kind();
  return json_detail::describe(k, k == Kind::Bool && view.boolean(), k == Kind::Unsigned ? view.u64() : 0,
                               k == Kind::Signed ? view.i64() : 0, k == Kind::Float ? view.f64() : 0,
                               k == Kind::String ? view.str() : std::string());
}

void throw_invalid_type(const Json& v, std::string_view expected) {
  throw JsonReadError("invalid type: " + describe_json_value(v) + ", expected " + std::string(expected));
}

Json parse_json(std::string_view text) {
  return json_detail::text_node_to_json(json_detail::parse_text(text, json_detail::DepthRule::Fail));
}

#define QUILLO_CONV_READER(T) \
  T JsonRead<T>::read(const Json& v) { return json_detail::Conv<T>::read(json_detail::JsonView(v)); }

QUILLO_CONV_READER(std::string)
QUILLO_CONV_READER(bool)
QUILLO_CONV_READER(std::int64_t)
QUILLO_CONV_READER(std::int32_t)
QUILLO_CONV_READER(std::uint64_t)
QUILLO_CONV_READER(std::uint32_t)
QUILLO_CONV_READER(std::uint16_t)
QUILLO_CONV_READER(std::uint8_t)
QUILLO_CONV_READER(double)
QUILLO_CONV_READER(float)
QUILLO_CONV_READER(Json)
#undef QUILLO_CONV_READER

#define QUILLO_RECORD_READER(T) \
  T JsonRead<T>::read(const Json& v) { return json_detail::read_record<T>(json_detail::JsonView(v)); }

QUILLO_RECORD_READER(TaskCreate)
QUILLO_RECORD_READER(TaskPatch)
QUILLO_RECORD_READER(TaskFilter)
QUILLO_RECORD_READER(ProjectCreate)
QUILLO_RECORD_READER(ProjectPatch)
QUILLO_RECORD_READER(RecurringCreate)
QUILLO_RECORD_READER(RecurringPatch)
QUILLO_RECORD_READER(HabitCreate)
QUILLO_RECORD_READER(HabitPatch)
QUILLO_RECORD_READER(NoteCreate)
QUILLO_RECORD_READER(NotePatch)
QUILLO_RECORD_READER(SkillCreate)
QUILLO_RECORD_READER(SkillPatch)
QUILLO_RECORD_READER(VaultEntryInput)
QUILLO_RECORD_READER(VaultEntryPatch)
QUILLO_RECORD_READER(PiperSynthOptions)
QUILLO_RECORD_READER(Task)
QUILLO_RECORD_READER(RecurringRule)
QUILLO_RECORD_READER(Project)
#undef QUILLO_RECORD_READER

}  // namespace quillo
