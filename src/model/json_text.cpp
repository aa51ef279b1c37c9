/*
 * Parses JSON text in one forward pass into a tree of nodes stamped with positions, and converts
 * such a tree into a Json value. One cursor with its line and column moves only through bump();
 * each parse function starts on the first byte of its construct and leaves the cursor just past
 * it. The first error throws, so no partial tree gets out. parse_json runs both steps under the
 * rule that fails on deep nesting, while parse_text hands out the tree for readers that need
 * positions or repeated names.
 */
#include "model/json_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/utf8.hpp"

namespace quillo {
namespace json_detail {

namespace {

constexpr int kMaxDepth = 128;  // the 128th nested array or object fails

// Good for one text: the cursor is never reset. The text is borrowed and must stay alive while
// parsing, but decoded strings are copies.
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
  // Needs eof() ruled out first. The cast keeps bytes from 0x80 up positive, which the range tests
  // in parse_string rely on.
  unsigned char peek() const { return static_cast<unsigned char>(s_[p_]); }
  // Columns count bytes, not characters, so a two-byte letter moves the column by two.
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
    // At the end or at a newline there is no next byte on this line, so the position stays on the
    // last byte read. Otherwise it is one further: in "[1 2]" three bytes are read and the 2 is
    // reported at column 4.
    if (eof() || peek() == '\n') fail(code);
    fail_at(code, line_, col_ + 1);
  }
  // Called after the value has been consumed, so a node's position is its last byte. In {"a": 12}
  // the number gets column 8, and a later type error points there.
  void finish(TextNode& n) const {
    n.line = line_;
    n.column = col_;
  }

  // `depth` is the number of arrays and objects around this value. Whitespace is not skipped here;
  // callers do that first.
  TextNode parse_value(int depth) {
    if (eof()) fail("EOF while parsing a value");
    const unsigned char c = peek();
    if (c == '[' || c == '{') {
      // Bounds the recursion of this parser, and with it the depth of the tree that
      // text_node_to_json later walks recursively.
      if (depth + 1 >= kMaxDepth) {
        if (rule_ == DepthRule::Fail) fail_next("recursion limit exceeded");
        TextNode n;
        n.kind = c == '[' ? Kind::Array : Kind::Object;
        n.too_deep = true;
        // The content is still checked for syntax, and the cursor must pass it before finish()
        // takes the position and the enclosing value goes on.
        skip_nested();
        finish(n);
        return n;
      }
      return c == '[' ? parse_array(depth + 1) : parse_object(depth + 1);
    }
    return parse_scalar();
  }

  // skip_nested also uses this, for its checks alone, and drops the node.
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

  // A text that stops inside the word is an EOF error, while "nulx" fails at the x. What follows
  // the word is left to the caller, so "nullx" fails there.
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
    // The empty list is settled before the loop, which demands a value on each round.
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
        // Caught here because the next round would report the bracket as "expected value" instead.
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
      // Repeated names are all kept, in the order written; whether a repeat is an error is up to
      // the reader of the tree.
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
    // The stack of awaited closers replaces recursion, so nesting costs heap memory instead of
    // call stack. For [{}] the outer bracket pushes ']', the inner brace pushes and pops '}', and
    // the final bracket empties the stack and ends the loop.
    std::vector<char> closers;
    // Returns whether something must be read inside the bracket just opened.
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
        // Inside an object a name and colon come before each value; an array goes straight to the
        // value.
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
          // When the inner value is empty this is false, and the next round looks for a comma or
          // closer in the parent.
          want_value = open();
          continue;
        }
        parse_scalar();
        want_value = false;
      }
      skip_ws();
      // Copied, because the pop below removes it from the stack.
      const char closer = closers.back();
      if (eof()) fail(closer == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && static_cast<char>(peek()) == closer) fail_next("trailing comma");
        want_value = true;
      } else if (static_cast<char>(peek()) == closer) {
        bump();
        // want_value stays false: the container just closed counts as a finished value of its
        // parent.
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

  // Reads exactly four digits, most significant first: 00e9 gives 14 * 16 + 9 = 233.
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

  // One UTF-8 character starting at a byte >= 0x80, copied as it is.
  void copy_utf8(std::string& out) {
    const std::size_t len = utf8::decode(s_, p_).length;
    // A length of 0 marks bytes that do not decode, and the error points at the first of them.
    if (len == 0) fail_next("invalid unicode code point");
    for (std::size_t k = 0; k < len; ++k) {
      out += static_cast<char>(peek());
      bump();
    }
  }

  // Starts on the opening quote and returns the decoded text without quotes. Object names come
  // through here too, so an escaped name equals its plain spelling.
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
      // Tested before the byte is consumed, so that the error points at the byte itself.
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
      // The escape letter is consumed first, so a plain fail() below already points at it.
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
            // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8::append(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  // False at the end of the text, so the digit loops stop there without a check of their own.
  bool digit() const { return !eof() && peek() >= '0' && peek() <= '9'; }

  // Checks the JSON grammar byte by byte first and converts afterwards, because from_chars alone
  // would not enforce all of it.
  void parse_number(TextNode& n) {
    const std::size_t start = p_;
    const bool negative = peek() == '-';
    if (negative) bump();
    if (eof()) fail("EOF while parsing a value");
    if (!digit()) fail_next("invalid number");
    bool is_float = false;
    if (peek() == '0') {
      bump();
      // A leading zero stands alone: "0" and "0.5" pass, "01" fails at the 1.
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
      // The magnitude is read without its sign, so that 2^63, which has no positive signed form,
      // still fits.
      const std::string_view digits = negative ? text.substr(1) : text;
      std::uint64_t mag = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
      (void)ptr;
      // Integers too large for 64 bits go on to the floating-point path: 18446744073709551615
      // stays an integer, 18446744073709551616 becomes a double.
      if (ec == std::errc()) {
        if (!negative) {
          n.kind = Kind::Unsigned;
          n.u = mag;
          return;
        }
        // -0 and magnitudes beyond the signed range are floating-point numbers.
        if (mag != 0 && mag <= (std::uint64_t{1} << 63)) {
          n.kind = Kind::Signed;
          // 2^63 is handled apart because it cannot be cast to a signed value and negated.
          // -9223372036854775808 is the lowest integer; one less becomes a double.
          n.i = mag == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(mag);
          return;
        }
      }
    }
    double d = 0;
    // from_chars uses the same error code for values too large and too small, so the code alone
    // does not tell them apart.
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
  // Bytes already read on this line, hence the start at 0 and the + 1 in fail_next.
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
  // The cases above return for each listed kind; this gives the function a value on the path after
  // the switch.
  return Json(nullptr);
}

}  // namespace json_detail

// Throws JsonReadError, with line and column, on text that is not exactly one JSON value.
Json parse_json(std::string_view text) {
  return json_detail::text_node_to_json(json_detail::parse_text(text, json_detail::DepthRule::Fail));
}

}  // namespace quillo
