/*
 * Compares the schema of a newly opened database with lists written out by hand, then tries its
 * rules on real rows. Column names come back in declared order and index names in sorted order,
 * and both must match exactly. The fixture inserts a small family of linked rows, and its tests
 * delete, update or insert around them and count what remains. That covers cascading deletes, the
 * triggers that feed the full-text tables, uniqueness and column defaults. A migration that
 * changes a listed table or an idx_ index has to change the lists here as well.
 */
#include <gtest/gtest.h>

#include "db/db_test_support.hpp"

namespace quillo::testing {
namespace {

std::vector<std::string> columns_of(const Db& db, const std::string& table) {
  return db_fetch_all(db, Stmt("SELECT name FROM pragma_table_info(?1) ORDER BY cid").text(table),
                      [](const Row& r) { return r.text("name"); })
      .value();
}

using Names = std::vector<std::string>;

// Goes through the tables listed here, so a new table is not noticed until it gets an entry.
// SQLite's ADD COLUMN appends, so a column added that way belongs at the end of its list.
TEST(Schema, TablesHaveTheirColumnsInOrder) {
  TempDir dir;
  FixedClock clock(test_instant());
  Db db = open_ok(dir, clock);
  const std::pair<const char*, Names> tables[] = {
      {"projects",
       {"id", "name", "color", "client_name", "archived", "position", "created_at", "description", "keywords"}},
      {"recurring_rules",
       {"id", "project_id", "title_template", "estimated_minutes", "priority", "freq", "weekdays", "day_of_month",
        "time_of_day", "next_spawn_date", "active", "created_at"}},
      {"tasks",
       {"id", "project_id", "title", "notes", "estimated_minutes", "actual_seconds", "priority", "status",
        "deadline_at", "scheduled_for_date", "recurring_rule_id", "position", "created_at", "started_at",
        "completed_at", "parent_task_id", "pinned"}},
      {"sessions", {"id", "task_id", "type", "started_at", "ended_at", "duration_seconds"}},
      {"chat_threads", {"id", "title", "created_at", "updated_at"}},
      {"chat_messages", {"id", "thread_id", "role", "content", "tool_calls", "created_at"}},
      {"applied_actions",
       {"id", "chat_message_id", "action_type", "payload", "undo_payload", "applied_at", "undone_at"}},
      {"settings", {"key", "value"}},
      {"notes", {"id", "project_id", "title", "content", "created_at", "updated_at", "pinned"}},
      {"note_versions", {"id", "note_id", "content", "title", "created_at"}},
      {"note_attachments", {"id", "note_id", "filename", "mime_type", "size_bytes", "file_path", "created_at"}},
      {"note_tags", {"note_id", "tag"}},
      {"saved_views", {"id", "name", "filter_json", "position", "created_at"}},
      {"habits", {"id", "name", "color", "frequency", "weekdays", "active", "position", "created_at"}},
      {"habit_checkins", {"id", "habit_id", "date", "created_at"}},
      {"skills", {"id", "name", "icon", "system_prompt", "in_popover", "position", "created_at"}},
      {"keychain_meta", {"id", "pin_hash", "pin_length", "created_at", "updated_at", "failed_attempts", "last_failed_at"}},
      {"keychain_entries",
       {"id", "platform", "label", "url", "username", "email", "password_enc", "password_nonce", "notes_enc",
        "notes_nonce", "created_at", "updated_at"}},
      {"notification_triage",
       {"notif_key", "source_app_id", "source_app_name", "notif_title", "notif_subtitle", "notif_body",
        "delivered_at", "actionable", "suggested_project_id", "suggested_title", "reason", "confidence",
        "promoted_task_id", "promoted_at", "dismissed_at", "triaged_at"}},
      {"schema_migrations", {"version", "description", "installed_on", "success", "checksum", "execution_time"}},
  };
  for (const auto& [table, names] : tables) EXPECT_EQ(columns_of(db, table), names) << table;

  // The indexes SQLite makes itself for keys are named sqlite_autoindex_ and so on, and the name
  // pattern keeps them out.
  auto indexes = db_fetch_all(db,
                              Stmt("SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE 'idx_%' "
                                   "ORDER BY name"),
                              [](const Row& r) { return r.text("name"); })
                     .value();
  // The whole list is compared, so an extra index fails as a lost one does. Names must stand in
  // byte order: idx_note_versions_note comes before idx_notes_list because the underscore sorts
  // before the letter s.
  EXPECT_EQ(indexes, (Names{"idx_chat_msgs_thread", "idx_habit_checkins_habit", "idx_keychain_entries_platform",
                            "idx_note_attachments_note", "idx_note_tags_tag", "idx_note_versions_note", "idx_notes_list",
                            "idx_notes_pinned", "idx_notes_project", "idx_sessions_started", "idx_sessions_task",
                            "idx_skills_in_popover", "idx_tasks_listed", "idx_tasks_parent_status", "idx_tasks_pinned", "idx_tasks_project",
                            "idx_tasks_project_position",
                            "idx_tasks_scheduled", "idx_tasks_status", "idx_triage_actionable_pending"}));
}

// Rows p, r, t, c, g and s form one chain from project to session, and note n hangs on the same
// project. The tests count on exactly these rows, so adding one here changes the totals they
// expect.
class SchemaRules : public ::testing::Test {
protected:
  void SetUp() override {
    // Parents go in before the rows that point at them, as foreign keys are enforced:
    // ConstraintsRefuseBadRows has a task refused for naming an unknown project.
    db = open_ok(dir, clock);
    exec_ok(db, Stmt("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p','P','#000',2,'t')"));
    exec_ok(db, Stmt("INSERT INTO recurring_rules (id,project_id,title_template,freq,next_spawn_date,created_at) "
                     "VALUES ('r','p','R','daily','2025-01-01','t')"));
    exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,recurring_rule_id,position,created_at) "
                     "VALUES ('t','p','Top','r',0,'t')"));
    // Task c hangs on t and g hangs on c, so a delete from the top has to pass through two levels.
    exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,parent_task_id,position,created_at) "
                     "VALUES ('c','p','Child','t',1,'t'), ('g','p','Grandchild','c',2,'t')"));
    // The session belongs to the deepest task, so its going proves that the cascade ran to the end
    // of the chain.
    exec_ok(db, Stmt("INSERT INTO sessions (id,task_id,type,started_at) VALUES ('s','g','focus','t')"));
    exec_ok(db, Stmt("INSERT INTO notes (id,project_id,created_at,updated_at) VALUES ('n','p','t','t'), "
                     "('global',NULL,'t','t')"));
    exec_ok(db, Stmt("INSERT INTO note_versions (id,note_id,content,created_at) VALUES ('v','n','x','t')"));
    exec_ok(db, Stmt("INSERT INTO note_tags (note_id,tag) VALUES ('n','a')"));
  }
  TempDir dir;
  FixedClock clock{test_instant()};
  // Declared last and so destroyed first, while the directory and the clock it was opened with
  // still exist.
  Db db;
};

// Sessions, note versions and note tags have no project column, so they can go only by way of
// their task or note. Foreign keys do not reach a virtual table such as tasks_fts; its rows go
// because delete triggers fire for cascaded deletes too.
TEST_F(SchemaRules, DeletingAProjectTakesEverythingThatHangsOnIt) {
  exec_ok(db, Stmt("DELETE FROM projects WHERE id = 'p'"));
  for (const char* table : {"recurring_rules", "tasks", "sessions", "note_versions", "note_tags", "tasks_fts"})
    EXPECT_EQ(count(db, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  // The global note belongs to no project and stays, with its full-text row.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes_fts WHERE id = 'global'"), 1);
}

// The count is 1 only if the task is still there and its link was cleared. A cascade that removed
// the task, or a link left pointing at the rule, would both give 0.
TEST_F(SchemaRules, DeletingARuleKeepsItsTasks) {
  exec_ok(db, Stmt("DELETE FROM recurring_rules WHERE id = 'r'"));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks WHERE id = 't' AND recurring_rule_id IS NULL"), 1);
}

TEST_F(SchemaRules, FullTextRowsFollowTheirTasks) {
  // Task t was inserted without notes, and its full-text row is expected to read as empty text.
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT notes FROM tasks_fts WHERE id = 't'")).value(), "");
  exec_ok(db, Stmt("UPDATE tasks SET notes = 'buy milk' WHERE id = 't'"));
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT id FROM tasks_fts WHERE tasks_fts MATCH 'milk'")).value(), "t");
  // Deleting c also takes its child g and the session on g, so of three tasks just t is left, in
  // the table and in the index.
  exec_ok(db, Stmt("DELETE FROM tasks WHERE id = 'c'"));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks_fts"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(SchemaRules, ConstraintsRefuseBadRows) {
  // The first names a project that does not exist. The second differs from the accepted
  // keychain_meta row only in its id, 2 instead of 1. The third repeats the habit and date of
  // check-in c1 under a new id.
  const char* refused[] = {
      "INSERT INTO tasks (id,project_id,title,position,created_at) VALUES ('x','nope','T',0,'t')",
      "INSERT INTO keychain_meta (id,pin_hash,pin_length,created_at,updated_at) VALUES (2,'h',4,'t','t')",
      "INSERT INTO habit_checkins (id,habit_id,date,created_at) VALUES ('c2','h','2025-01-01','t')",
  };
  // These valid rows have to go in before the refused ones are tried. Without c1 the repeated
  // check-in would be no duplicate, and without habit h it would fail for its missing parent
  // instead.
  exec_ok(db, Stmt("INSERT INTO habits (id,name,color,position,created_at) VALUES ('h','H','#fff',0,'t')"));
  exec_ok(db, Stmt("INSERT INTO habit_checkins (id,habit_id,date,created_at) VALUES ('c1','h','2025-01-01','t')"));
  exec_ok(db, Stmt("INSERT INTO keychain_meta (id,pin_hash,pin_length,created_at,updated_at) "
                   "VALUES (1,'h',4,'t','t')"));
  for (const char* sql : refused) EXPECT_FALSE(db_execute(db, Stmt(sql)).ok()) << sql;
  // The icon is left out, so the value read back is the column's default.
  exec_ok(db, Stmt("INSERT INTO skills (id,name,system_prompt,position,created_at) VALUES ('k','K','p',0,'t')"));
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT icon FROM skills WHERE id = 'k'")).value(), "\u2728");
}

}  // namespace
}  // namespace quillo::testing
