/*
 * Checks the text that export_ics returns for stored tasks, and the line folding beneath it. The
 * fixture's helpers put tasks in the store, raw SQL then gives some rows a status or deadline of
 * the test's choosing, and the export is compared as a whole, searched in order, or read back
 * through libical. The harness clock decides DTSTAMP, so tests that compare it set or read that
 * clock. The folding test calls ics_fold directly and needs no store.
 */
#include <gtest/gtest.h>
#include <libical/ical.h>

#include "commands/ics.hpp"
#include "commands/task_fixture.hpp"
#include "log/log.hpp"

namespace quillo::testing {
namespace {

// Head and tail together are the entire export when no task qualifies. Lines end in CRLF, as
// iCalendar requires, so a change of either constant shifts the byte count checked below.
const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillo//Tasks//EN\r\nCALSCALE:GREGORIAN\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

using CalendarExport = TaskCommands;

// Two separate grounds keep a task out: it has no deadline, or it has one but is archived. With
// both tasks left out the result is still a complete calendar, not an empty string.
TEST_F(CalendarExport, EmptyCalendar) {
  task("no deadline");
  task("archived", {{"deadline_at", "2026-05-17T09:00:00Z"}});
  exec("UPDATE tasks SET status = 'archived' WHERE title = 'archived'");
  // Setting up may have sent events of its own. Clearing them here makes the last check speak of
  // the export alone, which must announce nothing.
  h.events().clear();
  std::string ics = h.ok("export_ics").get<std::string>();
  EXPECT_EQ(ics, kHead + kTail);
  // The head has 17 + 13 + 29 + 20 = 79 octets and the tail 15, which makes 94. The number catches
  // an edit that changes the constants and the exporter alike.
  EXPECT_EQ(ics.size(), 94u);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(CalendarExport, UtcDeadlinesKeepTheirExactForm) {
  // The clock stands at 13:05:07.900 and DTSTAMP must read 130507, so the fraction is cut off and
  // not rounded up to 08.
  h.clock().set(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{13} +
                std::chrono::minutes{5} + std::chrono::seconds{7} + std::chrono::milliseconds{900});
  // The line break in the title becomes a space, while the one in the notes survives as the two
  // characters \n. The deadline's quarter second is dropped, and +00:00 comes out as Z.
  std::string id = task_id("Call the client, then\nsend notes",
                           {{"notes", "Agenda: budget, hiring\nRoom 4"}, {"deadline_at", "2026-05-17T09:00:00.250+00:00"}});
  std::string ics = h.ok("export_ics").get<std::string>();
  // Comparing the whole text also fixes the order of the properties. DTEND equals DTSTART because
  // a deadline is a moment without length.
  EXPECT_EQ(ics, kHead +
                     "BEGIN:VEVENT\r\n"
                     "UID:" + id + "@quillo\r\n"
                     // When the copy was made, not when the task is due.
                     "DTSTAMP:20260304T130507Z\r\n"
                     "DTSTART:20260517T090000Z\r\n"
                     "DTEND:20260517T090000Z\r\n"
                     "SUMMARY:Call the client\\, then send notes\r\n"
                     "DESCRIPTION:Agenda: budget\\, hiring\\nRoom 4\r\n"
                     "STATUS:CONFIRMED\r\n"
                     "END:VEVENT\r\n" +
                     kTail);
}

// The cases stand in the order the export must give. The last two share one deadline text, so
// their order depends on how ties are broken: the task added first comes first.
TEST_F(CalendarExport, EventsFollowTheDeadlineTextWithStatusAndEscaping) {
  struct Case {
    const char* title;
    const char* status;
    const char* deadline;
    const char* notes;
    const char* lines;  // from SUMMARY to STATUS
  } cases[] = {
      {"a\\b;c", "done", "2026-01-01T00:00:00Z", nullptr,
       // COMPLETED is a to-do's status, never an event's: a done task's deadline still stands.
       "SUMMARY:a\\\\b\\;c\r\nSTATUS:CONFIRMED\r\n"},
      {"Done", "Done", "2026-01-02T00:00:00-00:00", "", "SUMMARY:Done\r\nSTATUS:CONFIRMED\r\n"},
      {"skip", "skipped", "2026-01-03T00:00:00", "x", "SUMMARY:skip\r\nDESCRIPTION:x\r\nSTATUS:CONFIRMED\r\n"},
      {"same time", "in_progress", "2026-01-03T00:00:00", "y", "SUMMARY:same time\r\nDESCRIPTION:y\r\nSTATUS:CONFIRMED\r\n"},
  };
  for (const auto& c : cases) {
    Json extra = {{"deadline_at", c.deadline}};
    // A null pointer leaves the notes out and an empty string stores empty notes. Both must give
    // an event without a DESCRIPTION line, as the first two cases expect.
    if (c.notes) extra["notes"] = c.notes;
    task(c.title, extra);
    // The status condition matters for the two tasks with the same deadline. When "same time" is
    // updated, "skip" is already skipped, so the statement reaches just the newer row.
    exec(std::string("UPDATE tasks SET status = '") + c.status + "' WHERE deadline_at = '" + c.deadline +
         "' AND status = 'todo'");
  }
  std::string ics = h.ok("export_ics").get<std::string>();
  std::size_t at = 0;
  for (const auto& c : cases) {
    // The search starts where the previous case was found, so a block that stands earlier in the
    // text is missed and the order is tested along with the content.
    std::size_t found = ics.find(c.lines, at);
    ASSERT_NE(found, std::string::npos) << c.lines;
    at = found;
  }
  std::string title(200, 'x');
  task(title, {{"deadline_at", "2027-01-01T00:00:00Z"}});
  // A long title comes whole, folded at 75 octets.
  EXPECT_NE(h.ok("export_ics").get<std::string>().find(ics_fold("SUMMARY:" + title)), std::string::npos);
}

TEST_F(CalendarExport, OffsetsDatesAndUnreadableDeadlines) {
  // 09:00 at eight hours ahead of UTC is 01:00Z on the same day, and the half second is dropped.
  task("offset", {{"deadline_at", "2026-05-17T09:00:00.500+08:00"}});
  // A deadline without a time becomes an all-day event. DTEND is exclusive in iCalendar, so it
  // names the following day, here across the year's end: 20261231 to 20270101.
  task("all day", {{"deadline_at", "2026-12-31"}});
  // Stored before deadlines were checked: still left out of the export, with a log line.
  std::string unreadable = task_id("unreadable");
  exec("UPDATE tasks SET deadline_at = 'next friday' WHERE id = '" + unreadable + "'");
  // The carriage return in the title turns into a space and \x01 disappears. In the notes \r\n
  // counts as one line break, and \x7f disappears too.
  task("control\rchars\x01", {{"notes", "a\r\nb\x7f"}, {"deadline_at", "2026-05-18T00:00:00Z"}});
  // Capturing begins after the tasks are stored, so the single record expected below can come from
  // nothing but the export.
  log::Capture capture("quillo=warn");
  std::string ics = h.ok("export_ics").get<std::string>();
  EXPECT_NE(ics.find("DTSTART:20260517T010000Z\r\nDTEND:20260517T010000Z\r\nSUMMARY:offset\r\n"), std::string::npos);
  EXPECT_NE(ics.find("DTSTAMP:" + ics_stamp(h.clock().now()) +
                     "\r\nDTSTART;VALUE=DATE:20261231\r\nDTEND;VALUE=DATE:20270101\r\nSUMMARY:all day\r\n"),
            std::string::npos);
  EXPECT_NE(ics.find("SUMMARY:control chars\r\nDESCRIPTION:a\\nb\r\n"), std::string::npos);
  EXPECT_EQ(ics.find("unreadable"), std::string::npos);
  // No carriage return or other control character but the line ends.
  for (std::size_t i = 0; i < ics.size(); ++i) {
    // Without the cast, octets of 0x80 and above would be negative where char is signed, and UTF-8
    // text would be taken for control characters.
    auto c = static_cast<unsigned char>(ics[i]);
    if (c == '\r') {
      EXPECT_EQ(ics[i + 1], '\n') << i;
    } else if (c < 0x20 && c != '\n') {
      ADD_FAILURE() << "control character at " << i;
    }
  }
  auto records = capture.records();
  // One record for one unreadable deadline. The other three tasks, though oddly written, are
  // exported without a warning.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].field("deadline_at"), "\"next friday\"");
}

// The export must be a calendar that a real parser reads without complaint.
TEST_F(CalendarExport, ACalendarParserReadsEveryEvent) {
  task("utc", {{"deadline_at", "2026-05-17T09:00:00Z"}, {"notes", "n; with, marks\\ and\nlines"}});
  task("offset", {{"deadline_at", "2026-05-17T09:00:00+05:30"}});
  task("date", {{"deadline_at", "2026-05-20"}});
  // A time without an offset is read as UTC, so this task starts at 090000Z like the first one.
  task("bare", {{"deadline_at", "2026-05-17T09:00"}});
  // The line break becomes one space and \x02 vanishes between two existing spaces, which gives
  // the three spaces expected below. 10:00 at four hours behind UTC is 14:00Z.
  task("nasty \r\n\x02 title, ; \\", {{"deadline_at", "2026-05-19T10:00:00.123-04:00"}});
  exec("UPDATE tasks SET deadline_at = 'soon' WHERE id = '" + task_id("unreadable") + "'");  // stored before the check
  exec("UPDATE tasks SET status = 'done' WHERE title = 'utc'");
  std::string ics = h.ok("export_ics").get<std::string>();

  icalcomponent* cal = icalparser_parse_string(ics.c_str());
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(icalcomponent_isa(cal), ICAL_VCALENDAR_COMPONENT);
  // libical keeps going after a bad line and records the error inside the component, so a non-null
  // result alone would not prove that the text was read cleanly.
  EXPECT_EQ(icalcomponent_count_errors(cal), 0);
  std::map<std::string, std::string> starts;
  for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
       ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
    EXPECT_EQ(icalcomponent_count_errors(ev), 0) << icalcomponent_get_summary(ev);
    // The statuses RFC 5545 allows an event, done tasks' included.
    icalproperty_status status = icalcomponent_get_status(ev);
    EXPECT_TRUE(status == ICAL_STATUS_TENTATIVE || status == ICAL_STATUS_CONFIRMED || status == ICAL_STATUS_CANCELLED)
        << icalcomponent_get_summary(ev) << ": " << icalproperty_status_to_string(status);
    icaltimetype start = icalcomponent_get_dtstart(ev);
    // Both calls return memory owned by libical. The map takes copies, which stay valid after the
    // calendar is freed. Its keys are the summaries, so a missing or extra event shows up in the
    // final comparison.
    starts[icalcomponent_get_summary(ev)] = icaltime_as_ical_string(start);
    if (std::string(icalcomponent_get_summary(ev)) == "utc") {
      EXPECT_STREQ(icalcomponent_get_description(ev), "n; with, marks\\ and\nlines");
    }
  }
  // Frees the events along with the calendar. They were borrowed from it during the loop and must
  // not be freed one by one.
  icalcomponent_free(cal);
  EXPECT_EQ(starts, (std::map<std::string, std::string>{{"utc", "20260517T090000Z"},
                                                        {"offset", "20260517T033000Z"},
                                                        {"date", "20260520"},
                                                        {"bare", "20260517T090000Z"},
                                                        {"nasty   title, ; \\", "20260519T140000Z"}}));
}

TEST(IcsFold, LinesAreFoldedAt75OctetsNeverInsideACharacter) {
  EXPECT_EQ(ics_fold("SUMMARY:short"), "SUMMARY:short\r\n");
  // The name and colon take 8 octets and the text 67, exactly 75. This is the longest line that
  // stays whole, and one more character moves to a continuation line after a space.
  std::string exact = "SUMMARY:" + std::string(67, 'x');
  EXPECT_EQ(ics_fold(exact), exact + "\r\n");
  EXPECT_EQ(ics_fold(exact + "y"), exact + "\r\n y\r\n");
  // "é" is two octets: one that would end at octet 76 goes to the next line whole.
  std::string split = "SUMMARY:" + std::string(66, 'x') + "\xC3\xA9z";
  // Eight and 66 octets make 74, so the two octets of the accented letter would be the 75th and
  // 76th. The first line therefore ends at 74.
  EXPECT_EQ(ics_fold(split), "SUMMARY:" + std::string(66, 'x') + "\r\n \xC3\xA9z\r\n");
}

// Long texts in several scripts: every line within 75 octets, each piece whole UTF-8, and a
// parser reads the texts back exactly; DTSTAMP is the time of the export.
TEST_F(CalendarExport, LongLinesAreFoldedAndParsedBackWhole) {
  h.clock().set(std::chrono::sys_days{std::chrono::year{2026} / 12 / 24} + std::chrono::hours{18} + std::chrono::seconds{42});
  std::string hebrew;
  // One round is nine octets, so 40 rounds give 360, with letters starting at odd and even
  // offsets. A fold that merely counted octets would cut some of them in half.
  for (int i = 0; i < 40; ++i) hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ";  // "שלום "
  std::string emoji;
  for (int i = 0; i < 60; ++i) emoji += "\xF0\x9F\x93\x85";  // a calendar, four octets
  std::string notes = "Agenda; budget, hiring\n" + std::string(300, 'n') + "\n" + emoji;
  task(hebrew + "2L", {{"deadline_at", "2026-12-26"}, {"notes", notes}});
  task(emoji, {{"deadline_at", "2026-12-27T08:30:00Z"}});
  std::string ics = h.ok("export_ics").get<std::string>();

  std::size_t start = 0;
  std::size_t longest = 0;
  // Walks from one CRLF to the next. Text left over without a line end fails the assertion instead
  // of looping on.
  while (start < ics.size()) {
    std::size_t end = ics.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = ics.substr(start, end - start);
    longest = std::max(longest, line.size());
    EXPECT_LE(line.size(), 75u) << line;
    // A piece never starts inside a character.
    if (!line.empty()) EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80u) << line;
    start = end + 2;
  }
  EXPECT_GE(longest, 70u);  // the texts were long enough to fold

  icalcomponent* cal = icalparser_parse_string(ics.c_str());
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(icalcomponent_count_errors(cal), 0);
  std::vector<std::string> summaries;
  for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
       ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
    summaries.push_back(icalcomponent_get_summary(ev));
    icaltimetype stamp = icalcomponent_get_dtstamp(ev);
    EXPECT_STREQ(icaltime_as_ical_string(stamp), "20261224T180042Z");
    // The emoji task has no notes, so its event has no description and libical returns null, from
    // which a std::string must not be built.
    if (summaries.back() != emoji) EXPECT_EQ(std::string(icalcomponent_get_description(ev)), notes);
  }
  icalcomponent_free(cal);
  EXPECT_EQ(summaries, (std::vector<std::string>{hebrew + "2L", emoji}));
}

}  // namespace
}  // namespace quillo::testing
