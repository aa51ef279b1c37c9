/*
 * Brings the database schema up to date by running a numbered list of SQL scripts, once each, and
 * recording them in a table inside the same file. The scripts are constants or text built from the
 * seeded skills, and their position in the list gives the version. At start the runner compares
 * recorded versions and checksums with the list, refuses the file on a mismatch, then applies what
 * is pending, one transaction per script. Because the checksum covers the exact text, a script
 * that has been applied somewhere must not change by even a space; a schema change goes in as a
 * new entry at the end.
 */
#include "db/migrations.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include "db/skills_seed.hpp"

namespace quillo {

namespace {

// Deletes travel down the references: removing a project takes its rules and tasks along, and the
// tasks take their sessions, while removing a rule leaves its tasks with a null recurring_rule_id.
// SQLite does this only on a connection that has foreign keys switched on.
constexpr const char* kInit = R"sql(CREATE TABLE IF NOT EXISTS projects (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    color       TEXT NOT NULL,
    client_name TEXT,
    archived    INTEGER NOT NULL DEFAULT 0,
    position    INTEGER NOT NULL,
    created_at  TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS recurring_rules (
    id                TEXT PRIMARY KEY,
    project_id        TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    title_template    TEXT NOT NULL,
    estimated_minutes INTEGER,
    priority          INTEGER NOT NULL DEFAULT 3,
    freq              TEXT NOT NULL,
    weekdays          TEXT,
    day_of_month      INTEGER,
    time_of_day       TEXT,
    next_spawn_date   TEXT NOT NULL,
    active            INTEGER NOT NULL DEFAULT 1,
    created_at        TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS tasks (
    id                 TEXT PRIMARY KEY,
    project_id         TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    title              TEXT NOT NULL,
    notes              TEXT,
    estimated_minutes  INTEGER,
    actual_seconds     INTEGER NOT NULL DEFAULT 0,
    priority           INTEGER NOT NULL DEFAULT 3,
    status             TEXT NOT NULL DEFAULT 'todo',
    deadline_at        TEXT,
    scheduled_for_date TEXT,
    recurring_rule_id  TEXT REFERENCES recurring_rules(id) ON DELETE SET NULL,
    position           INTEGER NOT NULL,
    created_at         TEXT NOT NULL,
    started_at         TEXT,
    completed_at       TEXT
);
CREATE INDEX IF NOT EXISTS idx_tasks_scheduled ON tasks(scheduled_for_date, position);
CREATE INDEX IF NOT EXISTS idx_tasks_project ON tasks(project_id);
CREATE INDEX IF NOT EXISTS idx_tasks_status ON tasks(status);

CREATE TABLE IF NOT EXISTS sessions (
    id               TEXT PRIMARY KEY,
    task_id          TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
    type             TEXT NOT NULL,
    started_at       TEXT NOT NULL,
    ended_at         TEXT,
    duration_seconds INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_sessions_task ON sessions(task_id);
CREATE INDEX IF NOT EXISTS idx_sessions_started ON sessions(started_at);

CREATE TABLE IF NOT EXISTS chat_threads (
    id         TEXT PRIMARY KEY,
    title      TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS chat_messages (
    id         TEXT PRIMARY KEY,
    thread_id  TEXT NOT NULL REFERENCES chat_threads(id) ON DELETE CASCADE,
    role       TEXT NOT NULL,
    content    TEXT NOT NULL,
    tool_calls TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_msgs_thread ON chat_messages(thread_id, created_at);

CREATE TABLE IF NOT EXISTS applied_actions (
    id              TEXT PRIMARY KEY,
    chat_message_id TEXT REFERENCES chat_messages(id) ON DELETE SET NULL,
    action_type     TEXT NOT NULL,
    payload         TEXT NOT NULL,
    undo_payload    TEXT NOT NULL,
    applied_at      TEXT NOT NULL,
    undone_at       TEXT
);

CREATE TABLE IF NOT EXISTS settings (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// SQLite accepts an added column with a REFERENCES clause only if it defaults to NULL when foreign
// keys are on, so existing tasks start without a parent. Deleting a parent deletes its sub-tasks.
// The index made here is dropped again by kTasksByProjectPosition, which puts a wider one in its
// place.
constexpr const char* kSubtasks = R"sql(ALTER TABLE tasks ADD COLUMN parent_task_id TEXT REFERENCES tasks(id) ON DELETE CASCADE;
CREATE INDEX IF NOT EXISTS idx_tasks_parent ON tasks(parent_task_id);
)sql";

// A NOT NULL column can be added to a table with rows only with a non-null default; tasks already
// there read as 0, not pinned.
constexpr const char* kPin = R"sql(ALTER TABLE tasks ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_tasks_pinned ON tasks(pinned);
)sql";

// The NOT NULL on project_id holds until kNotesNullableProject rebuilds the table. Versions, like
// the attachments and tags added later, go with their note by cascade, which is why dropping and
// remaking notes needs foreign keys off.
constexpr const char* kNotes = R"sql(CREATE TABLE IF NOT EXISTS notes (
    id         TEXT PRIMARY KEY,
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    title      TEXT NOT NULL DEFAULT '',
    content    TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_notes_project ON notes(project_id);

CREATE TABLE IF NOT EXISTS note_versions (
    id         TEXT PRIMARY KEY,
    note_id    TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    content    TEXT NOT NULL,
    title      TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_note_versions_note ON note_versions(note_id, created_at);
)sql";

// A row holds the path and size of a file, not its bytes, so the cascade from a deleted note
// removes the row and leaves the file on disk untouched.
constexpr const char* kAttachments = R"sql(CREATE TABLE IF NOT EXISTS note_attachments (
    id         TEXT PRIMARY KEY,
    note_id    TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    filename   TEXT NOT NULL,
    mime_type  TEXT NOT NULL DEFAULT 'application/octet-stream',
    size_bytes INTEGER NOT NULL DEFAULT 0,
    file_path  TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_note_attachments_note ON note_attachments(note_id);
)sql";

// The paired primary key allows a tag once per note and serves lookups by note; the separate index
// serves lookups the other way, from a tag to its notes.
constexpr const char* kNoteTags = R"sql(CREATE TABLE IF NOT EXISTS note_tags (
    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    tag     TEXT NOT NULL,
    PRIMARY KEY (note_id, tag)
);
CREATE INDEX IF NOT EXISTS idx_note_tags_tag ON note_tags(tag);
)sql";

// Global notes: project_id may now be NULL. Runs with foreign keys off, see Migration.
constexpr const char* kNotesNullableProject = R"sql(CREATE TABLE notes_new (
    id         TEXT PRIMARY KEY,
    project_id TEXT REFERENCES projects(id) ON DELETE CASCADE,
    title      TEXT NOT NULL DEFAULT '',
    content    TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
INSERT INTO notes_new (id, project_id, title, content, created_at, updated_at)
    SELECT id, project_id, title, content, created_at, updated_at FROM notes;
DROP TABLE notes;
ALTER TABLE notes_new RENAME TO notes;
CREATE INDEX IF NOT EXISTS idx_notes_project ON notes(project_id);
)sql";

// Has to come after the rebuild in kNotesNullableProject: that copies a fixed list of columns, and
// a pinned column added earlier would be lost with the old table.
constexpr const char* kNotesPin = R"sql(ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_notes_pinned ON notes(pinned);
)sql";

// Both search tables keep their own copy of the text, so triggers must repeat each insert, update
// and delete on the base table. The closing INSERT of each half fills in rows that existed before
// the triggers, skipping ids already indexed. A task's null notes are stored as an empty string.
// kFtsByRowid later replaces these tables and triggers.
constexpr const char* kFts = R"sql(CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(
    id UNINDEXED,
    title,
    content,
    tokenize = 'porter unicode61'
);
CREATE TRIGGER IF NOT EXISTS notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts (id, title, content) VALUES (new.id, new.title, new.content);
END;
CREATE TRIGGER IF NOT EXISTS notes_au AFTER UPDATE ON notes BEGIN
    UPDATE notes_fts SET title = new.title, content = new.content WHERE id = new.id;
END;
CREATE TRIGGER IF NOT EXISTS notes_ad AFTER DELETE ON notes BEGIN
    DELETE FROM notes_fts WHERE id = old.id;
END;
INSERT INTO notes_fts (id, title, content)
    SELECT n.id, n.title, n.content FROM notes n
    WHERE NOT EXISTS (SELECT 1 FROM notes_fts f WHERE f.id = n.id);

CREATE VIRTUAL TABLE IF NOT EXISTS tasks_fts USING fts5(
    id UNINDEXED,
    title,
    notes,
    tokenize = 'porter unicode61'
);
CREATE TRIGGER IF NOT EXISTS tasks_ai AFTER INSERT ON tasks BEGIN
    INSERT INTO tasks_fts (id, title, notes) VALUES (new.id, new.title, COALESCE(new.notes, ''));
END;
CREATE TRIGGER IF NOT EXISTS tasks_au AFTER UPDATE ON tasks BEGIN
    UPDATE tasks_fts SET title = new.title, notes = COALESCE(new.notes, '') WHERE id = new.id;
END;
CREATE TRIGGER IF NOT EXISTS tasks_ad AFTER DELETE ON tasks BEGIN
    DELETE FROM tasks_fts WHERE id = old.id;
END;
INSERT INTO tasks_fts (id, title, notes)
    SELECT t.id, t.title, COALESCE(t.notes, '') FROM tasks t
    WHERE NOT EXISTS (SELECT 1 FROM tasks_fts f WHERE f.id = t.id);
)sql";

constexpr const char* kSavedViews = R"sql(CREATE TABLE IF NOT EXISTS saved_views (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    filter_json TEXT NOT NULL,
    position    INTEGER NOT NULL,
    created_at  TEXT NOT NULL
);
)sql";

// The UNIQUE pair allows one check-in per habit and date; a second insert for the same day breaks
// the constraint unless the statement handles the conflict. Deleting a habit deletes its
// check-ins.
constexpr const char* kHabits = R"sql(CREATE TABLE IF NOT EXISTS habits (
    id         TEXT PRIMARY KEY,
    name       TEXT NOT NULL,
    color      TEXT NOT NULL,
    frequency  TEXT NOT NULL DEFAULT 'daily',
    weekdays   TEXT,
    active     INTEGER NOT NULL DEFAULT 1,
    position   INTEGER NOT NULL,
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS habit_checkins (
    id         TEXT PRIMARY KEY,
    habit_id   TEXT NOT NULL REFERENCES habits(id) ON DELETE CASCADE,
    date       TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (habit_id, date)
);
CREATE INDEX IF NOT EXISTS idx_habit_checkins_habit ON habit_checkins(habit_id, date);
)sql";

// Only the table and its index; skills_sql appends the first rows, and the two together are one
// migration with one checksum.
constexpr const char* kSkillsTable = R"sql(CREATE TABLE IF NOT EXISTS skills (
    id            TEXT PRIMARY KEY,
    name          TEXT NOT NULL,
    icon          TEXT NOT NULL DEFAULT '✨',
    system_prompt TEXT NOT NULL,
    in_popover    INTEGER NOT NULL DEFAULT 0,
    position      INTEGER NOT NULL,
    created_at    TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_skills_in_popover ON skills(in_popover, position);
)sql";

// Changes the setting only where it holds one of the two listed names. Another model stays as
// chosen, and a file without the row gets none here.
constexpr const char* kFixGeminiModel = R"sql(UPDATE settings SET value = 'gemini-2.5-flash'
    WHERE key = 'ai.model' AND value IN ('gemini-3-flash', 'gemini-flash-lite-latest');
)sql";

// The inserts supply the two settings where they are absent and leave existing ones alone. An
// 'ai.model' row holding '' counts as existing, so its insert does nothing and the UPDATE that
// follows is what turns the empty value into 'gemini-2.5-flash'.
constexpr const char* kMultiProvider = R"sql(INSERT INTO settings (key, value) VALUES ('ai.provider', 'gemini')
    ON CONFLICT(key) DO NOTHING;
INSERT INTO settings (key, value) VALUES ('ai.model', 'gemini-2.5-flash')
    ON CONFLICT(key) DO NOTHING;
UPDATE settings SET value = 'gemini-2.5-flash'
    WHERE key = 'ai.model' AND value IN ('gemini-3-flash', 'gemini-flash-lite-latest', '');
)sql";

// Matches the three listed values alone; a stored 'gemini-2.5-flash', which the migration before
// this one writes, stays as it is.
constexpr const char* kDefaultGemini3 = R"sql(UPDATE settings SET value = 'gemini-3.1-flash-lite'
    WHERE key = 'ai.model' AND value IN ('gemini-3-flash', 'gemini-flash-lite-latest', '');
)sql";

// Both columns may be null, and projects that existed before read as null in them, so readers have
// to allow for that.
constexpr const char* kProjectTriage = R"sql(ALTER TABLE projects ADD COLUMN description TEXT;
ALTER TABLE projects ADD COLUMN keywords TEXT;
)sql";

// The CHECK on the primary key limits keychain_meta to a single row, with id 1. In the entries,
// the encrypted values sit beside their nonces in columns that may be null. The tables are created
// without IF NOT EXISTS: if one is already there the script fails and its transaction is rolled
// back.
constexpr const char* kKeychain = R"sql(CREATE TABLE keychain_meta (
    id         INTEGER PRIMARY KEY CHECK (id = 1),
    pin_hash   TEXT NOT NULL,
    pin_length INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE keychain_entries (
    id             TEXT PRIMARY KEY,
    platform       TEXT NOT NULL,
    label          TEXT,
    url            TEXT,
    username       TEXT,
    email          TEXT,
    password_enc   BLOB,
    password_nonce BLOB,
    notes_enc      BLOB,
    notes_nonce    BLOB,
    created_at     TEXT NOT NULL,
    updated_at     TEXT NOT NULL
);
CREATE INDEX idx_keychain_entries_platform ON keychain_entries(platform);
)sql";

// The primary key keeps one row per notif_key. The project and task ids carry no REFERENCES, so
// deleting a project or task neither removes nor clears them here, and a reader may meet an id
// whose row is gone.
constexpr const char* kNotificationTriage = R"sql(CREATE TABLE notification_triage (
    notif_key            TEXT PRIMARY KEY,
    source_app_id        TEXT NOT NULL,
    source_app_name      TEXT NOT NULL,
    notif_title          TEXT NOT NULL,
    notif_subtitle       TEXT,
    notif_body           TEXT,
    delivered_at         TEXT NOT NULL,
    actionable           INTEGER NOT NULL,
    suggested_project_id TEXT,
    suggested_title      TEXT,
    reason               TEXT,
    confidence           REAL,
    promoted_task_id     TEXT,
    promoted_at          TEXT,
    dismissed_at         TEXT,
    triaged_at           TEXT NOT NULL
);
CREATE INDEX idx_triage_actionable_pending ON notification_triage(actionable, promoted_at, dismissed_at);
)sql";

// The search indexes keyed by their base rows' rowids: the triggers reach their index row
// directly instead of scanning for an unindexed id, and skip updates that leave the indexed
// text as it was (a reorder rewrites positions only).
constexpr const char* kFtsByRowid = R"sql(DROP TRIGGER IF EXISTS notes_ai;
DROP TRIGGER IF EXISTS notes_au;
DROP TRIGGER IF EXISTS notes_ad;
DROP TABLE IF EXISTS notes_fts;
CREATE VIRTUAL TABLE notes_fts USING fts5(
    id UNINDEXED,
    title,
    content,
    tokenize = 'porter unicode61'
);
INSERT INTO notes_fts (rowid, id, title, content) SELECT rowid, id, title, content FROM notes;
CREATE TRIGGER notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts (rowid, id, title, content) VALUES (new.rowid, new.id, new.title, new.content);
END;
CREATE TRIGGER notes_au AFTER UPDATE OF id, title, content ON notes
WHEN old.id IS NOT new.id OR old.title IS NOT new.title OR old.content IS NOT new.content BEGIN
    UPDATE notes_fts SET id = new.id, title = new.title, content = new.content WHERE rowid = new.rowid;
END;
CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
END;

DROP TRIGGER IF EXISTS tasks_ai;
DROP TRIGGER IF EXISTS tasks_au;
DROP TRIGGER IF EXISTS tasks_ad;
DROP TABLE IF EXISTS tasks_fts;
CREATE VIRTUAL TABLE tasks_fts USING fts5(
    id UNINDEXED,
    title,
    notes,
    tokenize = 'porter unicode61'
);
INSERT INTO tasks_fts (rowid, id, title, notes) SELECT rowid, id, title, COALESCE(notes, '') FROM tasks;
CREATE TRIGGER tasks_ai AFTER INSERT ON tasks BEGIN
    INSERT INTO tasks_fts (rowid, id, title, notes) VALUES (new.rowid, new.id, new.title, COALESCE(new.notes, ''));
END;
CREATE TRIGGER tasks_au AFTER UPDATE OF id, title, notes ON tasks
WHEN old.id IS NOT new.id OR old.title IS NOT new.title OR old.notes IS NOT new.notes BEGIN
    UPDATE tasks_fts SET id = new.id, title = new.title, notes = COALESCE(new.notes, '') WHERE rowid = new.rowid;
END;
CREATE TRIGGER tasks_ad AFTER DELETE ON tasks BEGIN
    DELETE FROM tasks_fts WHERE rowid = old.rowid;
END;
)sql";

// A project's tasks in their order: the start screen reads the first few open ones of each
// project without walking and sorting every task. Sub-task and per-project counts read the
// parent index alone, which now also holds status and project.
constexpr const char* kTasksByProjectPosition = R"sql(CREATE INDEX IF NOT EXISTS idx_tasks_project_position ON tasks(project_id, position);
CREATE INDEX IF NOT EXISTS idx_tasks_parent_status ON tasks(parent_task_id, status, project_id);
DROP INDEX IF EXISTS idx_tasks_parent;
)sql";

// Every open task in the order the lists show them: a long list's first page is read along this
// index, without sorting every matching row first.
constexpr const char* kTasksInListOrder = R"sql(CREATE INDEX IF NOT EXISTS idx_tasks_listed ON tasks(pinned DESC, scheduled_for_date IS NULL, scheduled_for_date, position);
)sql";

// A SQL string literal; the seed texts are ours, but quote them properly all the same.
std::string sql_literal(std::string_view s) {
  // A quote inside the text is doubled, which is how SQL escapes it: it's becomes 'it''s'.
  // Backslashes need nothing, since SQLite gives them no meaning inside a literal.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// Writes one INSERT as text, because a migration is a plain script without bound parameters. The
// line breaks and spaces in the format are part of what gets hashed, and so are the seed texts.
// The creation time is a constant for the same reason: a clock reading would give the script
// another checksum at the next start. With skip_taken_id a row already stored under that id is
// kept; without it a taken id fails the migration.
std::string skill_insert(const SeededSkill& s, std::string_view icon, bool skip_taken_id) {
  return fmt::format(
      "INSERT INTO skills (id, name, icon, system_prompt, in_popover, position, created_at)\n"
      "    VALUES ({}, {}, {}, {}, {}, {}, {}){};\n",
      sql_literal(s.id), sql_literal(s.name), sql_literal(icon), sql_literal(s.system_prompt), s.in_popover,
      s.position, sql_literal(kSeededSkillsCreatedAt), skip_taken_id ? "\n    ON CONFLICT(id) DO NOTHING" : "");
}

// The first five skills with their picture-character icons.
std::string skills_sql() {
  std::string sql = kSkillsTable;
  // A skill with a non-empty first_icon belongs to this first migration; the others wait for
  // more_skills_sql. Setting or clearing first_icon on a seeded skill would therefore move it
  // between two scripts and change both checksums.
  for (const auto& s : seeded_skills())
    if (!s.first_icon.empty()) sql += skill_insert(s, s.first_icon, false);
  return sql;
}

// Icon names for the first five (a deleted one stays deleted), then the later skills.
std::string more_skills_sql() {
  std::string sql;
  // These are updates and not inserts, so an id the user has deleted matches no row and is not
  // brought back.
  for (const auto& s : seeded_skills())
    if (!s.first_icon.empty())
      sql += fmt::format("UPDATE skills SET icon = {} WHERE id = {};\n", sql_literal(s.icon), sql_literal(s.id));
  // The later skills skip an id that is already in the table, leaving that row as it stands.
  for (const auto& s : seeded_skills())
    if (s.first_icon.empty()) sql += skill_insert(s, s.icon, true);
  return sql;
}

// Wrong PINs in a row and when the last one came, so a restart does not forgive them.
constexpr const char* kPinAttempts = R"sql(ALTER TABLE keychain_meta ADD COLUMN failed_attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE keychain_meta ADD COLUMN last_failed_at TEXT;
)sql";

// The notes list in its order, with all it shows but the content: read from the index alone.
constexpr const char* kNotesList = R"sql(CREATE INDEX IF NOT EXISTS idx_notes_list ON notes(pinned, updated_at, id, project_id, title, created_at);
)sql";

// Notes are found by the beginnings of their words. The index also keeps every word's first two
// and first three letters as terms of their own: a short beginning (what the search box holds
// after the first keystrokes) then reads one list of notes instead of merging the lists of every
// word it begins. With 50,000 notes a three-letter search took half as long. The triggers name
// the index and need no change.
constexpr const char* kNotesFtsPrefixes = R"sql(DROP TABLE IF EXISTS notes_fts;
CREATE VIRTUAL TABLE notes_fts USING fts5(
    id UNINDEXED,
    title,
    content,
    tokenize = 'porter unicode61',
    prefix = '2 3'
);
INSERT INTO notes_fts (rowid, id, title, content) SELECT rowid, id, title, content FROM notes;
)sql";

// The order of the calls is the order of versions, from 1 for "init" to 25 for "notes by word
// beginnings". New entries belong at the end: one put in the middle would shift the numbers after
// it, and files already upgraded would then hold checksums that no longer match their versions.
std::vector<Migration> build_migrations() {
  std::vector<Migration> list;
  auto add = [&](std::string description, std::string sql, bool rebuild = false) {
    // The size is read before the entry is pushed, so the first gets 0 + 1 = 1 and numbering has
    // no gaps.
    list.push_back({static_cast<std::int64_t>(list.size() + 1), std::move(description), std::move(sql), rebuild});
  };
  add("init", kInit);
  add("subtasks", kSubtasks);
  add("pin", kPin);
  add("notes", kNotes);
  add("attachments", kAttachments);
  add("note tags", kNoteTags);
  // The flag makes apply_one switch foreign keys off. With them on, DROP TABLE notes would first
  // delete its rows, and the cascade would empty note_versions, note_attachments and note_tags.
  add("notes nullable project", kNotesNullableProject, true);
  add("notes pin", kNotesPin);
  add("fts", kFts);
  add("saved views", kSavedViews);
  add("habits", kHabits);
  add("skills", skills_sql());
  add("more skills", more_skills_sql());
  add("fix gemini model", kFixGeminiModel);
  add("multi provider", kMultiProvider);
  add("default gemini 3", kDefaultGemini3);
  add("project triage", kProjectTriage);
  add("keychain", kKeychain);
  add("notification triage", kNotificationTriage);
  add("fts by rowid", kFtsByRowid);
  add("tasks by project and position", kTasksByProjectPosition);
  add("pin attempts", kPinAttempts);
  add("notes list", kNotesList);
  add("tasks in list order", kTasksInListOrder);
  // Relies on "fts by rowid" having run: the notes triggers made there write by rowid and survive
  // the drop of notes_fts, because they belong to the notes table.
  add("notes by word beginnings", kNotesFtsPrefixes);
  return list;
}

// ---------------------------------------------------------------- running

AppError as_migrate(const AppError& e) { return AppError::migrate(e.detail()); }

// Runs a script and turns its failure into a migrate error, so that callers can pass it on with
// QTRY.
Status exec(Connection& conn, const char* sql) {
  auto r = db_exec_script(conn, sql);
  if (!r) return as_migrate(r.error());
  return {};
}

// Rolls back unless released; the connection must never go back to the pool mid-transaction.
class TxnGuard {
public:
  // Keeps a reference to the caller's lease, so a discard in the destructor empties the lease that
  // apply_one and run_migrations go on using.
  TxnGuard(Lease& lease) : lease_(lease) {}
  ~TxnGuard() {
    if (!active_) return;
    sqlite3* h = db_handle(*lease_);
    // SQLite ends the transaction itself after some errors, such as a full disk, and a ROLLBACK
    // would then fail for want of one. Autocommit being on shows that nothing is open. Where the
    // rollback does fail, the connection is discarded, not reused.
    if (!sqlite3_get_autocommit(h) && sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
      lease_.discard();
  }
  // Call this only after COMMIT has succeeded. A COMMIT that fails can leave the transaction open,
  // and the guard must still roll it back.
  void release() { active_ = false; }

private:
  Lease& lease_;
  bool active_ = true;
};

// Switches foreign keys back on when the migration ends, however it ends; a connection on which
// that fails is closed rather than handed out without enforcement.
class ForeignKeysOff {
public:
  ForeignKeysOff(Lease& lease) : lease_(lease) {}
  ~ForeignKeysOff() {
    // The lease may be empty by now: the transaction guard is destroyed first and may have
    // discarded the connection, which leaves nothing to switch back on.
    if (!lease_) return;
    sqlite3* h = db_handle(*lease_);
    if (sqlite3_exec(h, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) lease_.discard();
  }

private:
  Lease& lease_;
};

// What is kept of a row in the migrations table while checking; the version is the key of the map
// that holds it.
struct Recorded {
  std::vector<std::uint8_t> checksum;
};

Result<std::int64_t> count_dangling_references(Connection& conn) {
  std::int64_t count = 0;
  auto checked = db_run(conn, Stmt("PRAGMA foreign_key_check"), [&](const Row&) { ++count; });
  if (!checked) return as_migrate(checked.error());
  return count;
}

Status apply_one(Lease& lease, const Migration& m, const std::vector<std::uint8_t>& checksum) {
  Connection& conn = *lease;
  std::optional<ForeignKeysOff> fk_guard;
  if (m.rebuilds_referenced_table) {
    // A no-op inside a transaction, so it must come before BEGIN.
    QTRY(exec(conn, "PRAGMA foreign_keys = OFF"));
    fk_guard.emplace(lease);
  }
  // IMMEDIATE takes the write lock at once, so a database locked by another writer shows up here,
  // before any statement of the migration has run.
  QTRY(exec(conn, "BEGIN IMMEDIATE"));
  TxnGuard txn(lease);
  auto started = std::chrono::steady_clock::now();

  // Only references the rebuild breaks count: a file that already held dangling rows (written with
  // enforcement off) must still be able to upgrade.
  std::int64_t dangling_before = 0;
  // Counted inside the transaction, so the two counts differ only by what this migration did.
  if (m.rebuilds_referenced_table) dangling_before = QTRY(count_dangling_references(conn));

  // A script can fail halfway through. Returning here makes the guard roll back the statements
  // that did run, table changes included, since SQLite's schema changes are transactional.
  if (auto r = db_exec_script(conn, m.sql); !r)
    return AppError::migrate(fmt::format("migration {} failed: {}", m.version, r.error().detail()));

  if (m.rebuilds_referenced_table) {
    std::int64_t dangling = QTRY(count_dangling_references(conn));
    // With 3 dangling rows before and 5 after, the migration is refused and 2 are reported; with 3
    // and 3 it goes through.
    if (dangling > dangling_before)
      return AppError::migrate(fmt::format("migration {} failed: {} rows would refer to missing rows", m.version,
                                           dangling - dangling_before));
  }

  // Written in the same transaction as the changes, so a crash leaves either both or neither. The
  // row goes in with success already 1, and -1 stands as the execution time until the commit has
  // been measured.
  auto recorded = db_run(conn,
                         Stmt(fmt::format("INSERT INTO {} (version, description, success, checksum, execution_time) "
                                          "VALUES (?1, ?2, 1, ?3, -1)",
                                          kMigrationsTable))
                             .integer(m.version)
                             .text(m.description)
                             .blob(checksum),
                         nullptr);
  if (!recorded) return as_migrate(recorded.error());
  QTRY(exec(conn, "COMMIT"));
  // From here the changes are permanent, and the guard has nothing left to undo.
  txn.release();

  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  // The time includes the COMMIT, so it can be stored only afterwards, in a statement of its own,
  // in nanoseconds. If this update fails the run stops with an error although the migration is in
  // place; the next run finds it recorded and continues with those that follow.
  auto timed = db_run(conn,
                      Stmt(fmt::format("UPDATE {} SET execution_time = ?1 WHERE version = ?2", kMigrationsTable))
                          .integer(elapsed.count())
                          .integer(m.version),
                      nullptr);
  if (!timed) return as_migrate(timed.error());
  return {};
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// initialisation of a local static is thread-safe in C++.
const std::vector<Migration>& builtin_migrations() {
  static const std::vector<Migration> list = build_migrations();
  return list;
}

std::vector<std::uint8_t> migration_checksum(std::string_view sql) {
  // The buffer starts at OpenSSL's largest digest size and is cut to what was written, 48 bytes
  // for SHA-384. If the digest fails, the result is an empty vector.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_Digest(sql.data(), sql.size(), out.data(), &len, EVP_sha384(), nullptr) != 1) len = 0;
  out.resize(len);
  return out;
}

Status run_migrations(const Db& db) { return run_migrations(db, builtin_migrations()); }

// Passes an empty callback, which the full version tests for before calling.
Status run_migrations(const Db& db, std::span<const Migration> list) { return run_migrations(db, list, {}); }

// Gives the text for making both search indexes again from the base rows. It has to run as a whole
// and in this order: the first part drops and creates the tables with their triggers, the second
// replaces notes_fts alone and relies on the triggers just made. Since it reuses the migration
// scripts, it needs the notes and tasks tables to be there already.
const std::string& search_index_rebuild_sql() {
  // Both indexes and their triggers as the migrations left them: the notes index is made once more
  // with the word beginnings it has had since.
  static const std::string sql = std::string(kFtsByRowid) + kNotesFtsPrefixes;
  return sql;
}

// Takes the write turn and one connection, reads what the file has recorded, checks that against
// the list, and then applies the missing migrations in list order. An error ends the run at once;
// migrations committed before it stay, and the next start continues from there. With nothing
// pending it makes the checks and returns without calling on_upgrade.
Status run_migrations(const Db& db, std::span<const Migration> list, const UpgradeStarting& on_upgrade) {
  // The whole run is one turn to write: nothing else writes between the checks and the changes.
  auto turn = db.take_write_turn();
  if (!turn) return as_migrate(turn.error());
  auto leased = db.acquire();
  if (!leased) return as_migrate(leased.error());
  Lease lease = std::move(leased).value();
  Connection& conn = *lease;

  // On a new file this creates the table empty, so the reads below find no rows and the whole list
  // counts as pending. On later starts it changes nothing.
  QTRY(exec(conn, fmt::format("CREATE TABLE IF NOT EXISTS {} (\n"
                              "    version        BIGINT PRIMARY KEY,\n"
                              "    description    TEXT NOT NULL,\n"
                              "    installed_on   TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                              "    success        BOOLEAN NOT NULL,\n"
                              "    checksum       BLOB NOT NULL,\n"
                              "    execution_time BIGINT NOT NULL\n"
                              ")",
                              kMigrationsTable)
                      .c_str()));

  // A row with success 0 marks a migration whose changes cannot be relied on, so the run stops and
  // names the lowest such version. apply_one itself writes rows with success 1 only.
  std::optional<std::int64_t> partial;
  auto dirty = db_run(conn,
                      Stmt(fmt::format("SELECT version FROM {} WHERE success = 0 ORDER BY version LIMIT 1",
                                       kMigrationsTable)),
                      [&](const Row& row) { partial = row.i64("version"); });
  if (!dirty) return as_migrate(dirty.error());
  if (partial) return AppError::migrate(fmt::format("migration {} is partially applied", *partial));

  // Ordered by version, so if a file holds several unknown upgrades, the message below names the
  // lowest.
  std::map<std::int64_t, Recorded> recorded;
  auto read = db_run(conn, Stmt(fmt::format("SELECT version, checksum FROM {} ORDER BY version", kMigrationsTable)),
                     [&](const Row& row) {
                       recorded[row.i64("version")] = Recorded{row.blob("checksum")};
                     });
  if (!read) return as_migrate(read.error());

  // Every check comes before anything runs: a file from a newer build, or one whose applied
  // migrations no longer match, is left exactly as it was.
  for (const auto& [version, _] : recorded) {
    // With a list that ends at 25, a file that has 26 recorded is refused here. Older code writing
    // to a schema it does not know could damage the data.
    bool known = std::any_of(list.begin(), list.end(), [&](const Migration& m) { return m.version == version; });
    if (!known)
      return AppError::migrate(fmt::format(
          "the database file {} was written by a newer version of Quillo (it holds data upgrade {}, which this "
          "version does not know) and was left as it was. Start the newer version again, or move the file out of {} "
          "to start this version with an empty database",
          db.path().string(), version, db.path().parent_path().string()));
  }
  std::vector<std::vector<std::uint8_t>> checksums;
  checksums.reserve(list.size());
  for (const auto& m : list) {
    // Stored for pending migrations as well, so that checksums[i] belongs to list[i] in the loop
    // that applies them.
    checksums.push_back(migration_checksum(m.sql));
    auto it = recorded.find(m.version);
    if (it != recorded.end() && it->second.checksum != checksums.back())
      return AppError::migrate(fmt::format("migration {} was changed after it was applied", m.version));
  }

  std::size_t pending = 0;
  for (const auto& m : list) pending += recorded.contains(m.version) ? 0 : 1;
  // Tells the caller before the first change, and only for a file that already has migrations
  // recorded: with 23 of 25 recorded it is called with 2, while a new file with 25 pending is set
  // up without notice.
  if (pending > 0 && !recorded.empty() && on_upgrade) on_upgrade(pending);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Decided version by version and not by the highest one recorded, so a gap in the record is
    // filled too.
    if (recorded.contains(list[i].version)) continue;
    QTRY(apply_one(lease, list[i], checksums[i]));
    // A migration can succeed and still cost the connection: when foreign keys cannot be switched
    // back on, the guard discards it after the result has been set. The next apply_one, or the
    // checkpoint below, would then use a connection that is gone.
    if (!lease) return AppError::migrate("lost the database connection");
  }
  // An upgrade that rebuilds an index writes it whole into the log (about 150 MB with 50,000
  // notes), which would stay that large on disk until the app quits. Nothing else reads yet, so
  // the log is folded in and emptied now; if that fails the next folds still take it in.
  if (pending > 0) (void)exec(conn, "PRAGMA wal_checkpoint(TRUNCATE)");
  return {};
}

}  // namespace quillo
