/*
 * Works out the dates on which a recurring rule falls. A weekly rule's text is split at commas and
 * parsed into weekday numbers, a monthly one is fitted to the length of each month, and any other
 * frequency counts as daily. first_occurrence finds a date on or after a start, next_occurrence
 * one strictly after a date, and skip_to repeats that step until it reaches a floor, with
 * shortcuts where the pattern allows. Nothing is stored between calls.
 */
#include "model/recurrence.hpp"

#include <algorithm>

namespace quillo {

namespace {

using namespace std::chrono;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Accepts surrounding white space, one plus sign and leading zeros, so " +03 " gives 3, while "0",
// "8", "-1" and "+" give nothing. Zeros are stripped before the length test, which avoids
// converting a long number that could overflow.
std::optional<int> weekday_number(std::string_view piece) {
  while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  while (piece.size() > 1 && piece.front() == '0') piece.remove_prefix(1);
  if (piece.size() != 1 || piece[0] < '1' || piece[0] > '7') return std::nullopt;
  return piece[0] - '0';
}

// Keeps empty pieces: "1,,3" gives three, and an empty text gives one empty piece. weekday_number
// rejects them later.
std::vector<std::string> split_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

int iso_weekday(Date d) { return static_cast<int>(weekday(sys_days(d)).iso_encoding()); }

// The month is advanced without a day, so no invalid date arises and December rolls into January.
// With day 31, 31 January 2025 gives 28 February and then 31 March; with no day set, the second
// step gives 28 March.
Date next_month(const RecurringRule& rule, Date d) {
  year_month next = year_month(d.year(), d.month()) + months(1);
  const unsigned last = static_cast<unsigned>(year_month_day_last(next.year(), month_day_last(next.month())).day());
  std::int64_t wanted = rule.day_of_month ? *rule.day_of_month : static_cast<unsigned>(d.day());
  unsigned day_number = (wanted <= 0 || wanted > last) ? last : static_cast<unsigned>(wanted);
  return Date(next.year(), next.month(), day(day_number));
}

}  // namespace

// Moves pos past the piece it returns and any bad ones before it, so calling again with the same
// pos continues the search.
std::optional<int> next_valid_weekday(std::span<const std::string> pieces, std::size_t& pos) {
  while (pos < pieces.size()) {
    if (auto n = weekday_number(pieces[pos++])) return n;
  }
  return std::nullopt;
}

// Keeps the written order and repeats: "5,x,1,5" gives 5, 1, 5.
std::vector<int> weekday_list(const std::optional<std::string>& weekdays) {
  std::vector<int> out;
  if (!weekdays) return out;
  auto pieces = split_pieces(*weekdays);
  std::size_t pos = 0;
  while (auto n = next_valid_weekday(pieces, pos)) out.push_back(*n);
  return out;
}

Date next_occurrence(const RecurringRule& rule, Date d) {
  if (rule.freq == "weekly") {
    auto days_listed = weekday_list(rule.weekdays);
    if (days_listed.empty()) return date_add_days(d, 7);
    // Starts at 1 so the result is later than d, and runs to 7 so a single listed weekday finds
    // itself a week on. With "1,3", a Wednesday gives the Monday five days later.
    for (long j = 1; j <= 7; ++j) {
      Date next = date_add_days(d, j);
      if (std::find(days_listed.begin(), days_listed.end(), iso_weekday(next)) != days_listed.end()) return next;
    }
    return date_add_days(d, 7);  // not reached: every listed weekday lies within a week
  }
  if (rule.freq == "monthly") return next_month(rule, d);
  return date_add_days(d, 1);
}

Date first_occurrence(const RecurringRule& rule, Date start) {
  if (rule.freq == "weekly") {
    auto days_listed = weekday_list(rule.weekdays);
    if (days_listed.empty() || std::find(days_listed.begin(), days_listed.end(), iso_weekday(start)) != days_listed.end())
      return start;
    return next_occurrence(rule, start);
  }
  if (rule.freq == "monthly" && rule.day_of_month) {
    const unsigned last = static_cast<unsigned>(year_month_day_last(start.year(), month_day_last(start.month())).day());
    const std::int64_t wanted = *rule.day_of_month;
    const unsigned target = (wanted <= 0 || wanted > last) ? last : static_cast<unsigned>(wanted);
    // Day 31 with a start of 10 February 2025 gives 28 February; day 5 with a start of 10 January
    // goes on to 5 February.
    if (static_cast<unsigned>(start.day()) <= target) return Date(start.year(), start.month(), day(target));
    return next_month(rule, start);
  }
  return start;
}

// Returns the cursor unchanged if it is already at or past the floor, even when it does not fit
// the rule.
Date skip_to(const RecurringRule& rule, Date cursor, Date floor) {
  if (!(cursor < floor)) return cursor;
  if (rule.freq == "monthly") {
    // A month at a time: a day cut short at a month's end stays cut short.
    while (cursor < floor) cursor = next_occurrence(rule, cursor);
    return cursor;
  }
  if (rule.freq == "weekly") {
    // After one step the sequence sits on its weekdays, which repeat every seven days.
    cursor = next_occurrence(rule, cursor);
    if (!(cursor < floor)) return cursor;
    const long left = (sys_days(floor) - sys_days(cursor)).count();
    // Integer division rounds down, so the jump cannot pass the floor: 17 days left jumps 14, and
    // the loop covers the last 3.
    cursor = date_add_days(cursor, (left / 7) * 7);
    while (cursor < floor) cursor = next_occurrence(rule, cursor);
    return cursor;
  }
  // Daily steps land on every date, so the floor itself is the answer.
  return floor;
}

}  // namespace quillo
