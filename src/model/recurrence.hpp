#pragma once
// The calendar of a recurring rule: on which dates after a given one it falls.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/calendar.hpp"
#include "model/records.hpp"

namespace quillo {

// From `pieces` (a weekday text split on ","), starting at `pos`: the next piece that, trimmed of
// white space, is a whole number from 1 to 7; `pos` is left after it. None when none is left.
std::optional<int> next_valid_weekday(std::span<const std::string> pieces, std::size_t& pos);

// The ISO weekdays (1 Monday .. 7 Sunday) of a weekday text, in text order, repeats kept; the
// pieces that are not such numbers are skipped. No text gives an empty list.
std::vector<int> weekday_list(const std::optional<std::string>& weekdays);

// The next date after `d` on which the rule falls: "daily" the next day; "weekly" the nearest
// later listed weekday (a week later with no valid weekday); "monthly" the wanted day of the next
// month, cut to its last day (a day of 0 or less is the last day too); any other frequency daily.
Date next_occurrence(const RecurringRule& rule, Date d);

// The first date on or after `start` on which the rule falls: `start` itself for a daily rule, a
// weekly rule on one of its weekdays (or with none valid) and a monthly rule without a day of the
// month; else the next listed weekday, or the wanted day of this month or, once it has passed, of
// the next one.
Date first_occurrence(const RecurringRule& rule, Date start);

// The first date on or after `floor` that the rule's sequence from `cursor` reaches (`cursor`
// itself when it is not before `floor`), computed without walking every skipped date.
Date skip_to(const RecurringRule& rule, Date cursor, Date floor);

}  // namespace quillo
