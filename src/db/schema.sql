-- The schema the migrations produce (src/db/migrations.cpp); checked by a test.

CREATE TABLE applied_actions (
    id              TEXT PRIMARY KEY,
    chat_message_id TEXT REFERENCES chat_messages(id) ON DELETE SET NULL,
    action_type     TEXT NOT NULL,
    payload         TEXT NOT NULL,
    undo_payload    TEXT NOT NULL,
    applied_at      TEXT NOT NULL,
    undone_at       TEXT
);

CREATE TABLE chat_messages (
    id         TEXT PRIMARY KEY,
    thread_id  TEXT NOT NULL REFERENCES chat_threads(id) ON DELETE CASCADE,
    role       TEXT NOT NULL,
    content    TEXT NOT NULL,
    tool_calls TEXT,
    created_at TEXT NOT NULL
);

CREATE TABLE chat_threads (
    id         TEXT PRIMARY KEY,
    title      TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE habit_checkins (
    id         TEXT PRIMARY KEY,
    habit_id   TEXT NOT NULL REFERENCES habits(id) ON DELETE CASCADE,
    date       TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (habit_id, date)
);

CREATE TABLE habits (
    id         TEXT PRIMARY KEY,
    name       TEXT NOT NULL,
    color      TEXT NOT NULL,
    frequency  TEXT NOT NULL DEFAULT 'daily',
    weekdays   TEXT,
    active     INTEGER NOT NULL DEFAULT 1,
    position   INTEGER NOT NULL,
    created_at TEXT NOT NULL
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

CREATE TABLE keychain_meta (
    id         INTEGER PRIMARY KEY CHECK (id = 1),
    pin_hash   TEXT NOT NULL,
    pin_length INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
, failed_attempts INTEGER NOT NULL DEFAULT 0, last_failed_at TEXT);

CREATE TABLE note_attachments (
    id         TEXT PRIMARY KEY,
    note_id    TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    filename   TEXT NOT NULL,
    mime_type  TEXT NOT NULL DEFAULT 'application/octet-stream',
    size_bytes INTEGER NOT NULL DEFAULT 0,
    file_path  TEXT NOT NULL,
    created_at TEXT NOT NULL
);

CREATE TABLE note_tags (
    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    tag     TEXT NOT NULL,
    PRIMARY KEY (note_id, tag)
);

CREATE TABLE note_versions (
    id         TEXT PRIMARY KEY,
    note_id    TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
    content    TEXT NOT NULL,
    title      TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL
);

CREATE TABLE "notes" (
    id         TEXT PRIMARY KEY,
    project_id TEXT REFERENCES projects(id) ON DELETE CASCADE,
    title      TEXT NOT NULL DEFAULT '',
    content    TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
, pinned INTEGER NOT NULL DEFAULT 0);

CREATE VIRTUAL TABLE notes_fts USING fts5(
    id UNINDEXED,
    title,
    content,
    tokenize = 'porter unicode61',
    prefix = '2 3'
);

CREATE TABLE 'notes_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID;

CREATE TABLE 'notes_fts_content'(id INTEGER PRIMARY KEY, c0, c1, c2);

CREATE TABLE 'notes_fts_data'(id INTEGER PRIMARY KEY, block BLOB);

CREATE TABLE 'notes_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

CREATE TABLE 'notes_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

CREATE TABLE notification_triage (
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

CREATE TABLE projects (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    color       TEXT NOT NULL,
    client_name TEXT,
    archived    INTEGER NOT NULL DEFAULT 0,
    position    INTEGER NOT NULL,
    created_at  TEXT NOT NULL
, description TEXT, keywords TEXT);

CREATE TABLE recurring_rules (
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

CREATE TABLE saved_views (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    filter_json TEXT NOT NULL,
    position    INTEGER NOT NULL,
    created_at  TEXT NOT NULL
);

CREATE TABLE schema_migrations (
    version        BIGINT PRIMARY KEY,
    description    TEXT NOT NULL,
    installed_on   TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success        BOOLEAN NOT NULL,
    checksum       BLOB NOT NULL,
    execution_time BIGINT NOT NULL
);

CREATE TABLE sessions (
    id               TEXT PRIMARY KEY,
    task_id          TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
    type             TEXT NOT NULL,
    started_at       TEXT NOT NULL,
    ended_at         TEXT,
    duration_seconds INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE settings (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE skills (
    id            TEXT PRIMARY KEY,
    name          TEXT NOT NULL,
    icon          TEXT NOT NULL DEFAULT '✨',
    system_prompt TEXT NOT NULL,
    in_popover    INTEGER NOT NULL DEFAULT 0,
    position      INTEGER NOT NULL,
    created_at    TEXT NOT NULL
);

CREATE TABLE tasks (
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
, parent_task_id TEXT REFERENCES tasks(id) ON DELETE CASCADE, pinned INTEGER NOT NULL DEFAULT 0);

CREATE VIRTUAL TABLE tasks_fts USING fts5(
    id UNINDEXED,
    title,
    notes,
    tokenize = 'porter unicode61'
);

CREATE TABLE 'tasks_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID;

CREATE TABLE 'tasks_fts_content'(id INTEGER PRIMARY KEY, c0, c1, c2);

CREATE TABLE 'tasks_fts_data'(id INTEGER PRIMARY KEY, block BLOB);

CREATE TABLE 'tasks_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

CREATE TABLE 'tasks_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

CREATE INDEX idx_chat_msgs_thread ON chat_messages(thread_id, created_at);

CREATE INDEX idx_habit_checkins_habit ON habit_checkins(habit_id, date);

CREATE INDEX idx_keychain_entries_platform ON keychain_entries(platform);

CREATE INDEX idx_note_attachments_note ON note_attachments(note_id);

CREATE INDEX idx_note_tags_tag ON note_tags(tag);

CREATE INDEX idx_note_versions_note ON note_versions(note_id, created_at);

CREATE INDEX idx_notes_list ON notes(pinned, updated_at, id, project_id, title, created_at);

CREATE INDEX idx_notes_pinned ON notes(pinned);

CREATE INDEX idx_notes_project ON notes(project_id);

CREATE INDEX idx_sessions_started ON sessions(started_at);

CREATE INDEX idx_sessions_task ON sessions(task_id);

CREATE INDEX idx_skills_in_popover ON skills(in_popover, position);

CREATE INDEX idx_tasks_listed ON tasks(pinned DESC, scheduled_for_date IS NULL, scheduled_for_date, position);

CREATE INDEX idx_tasks_parent_status ON tasks(parent_task_id, status, project_id);

CREATE INDEX idx_tasks_pinned ON tasks(pinned);

CREATE INDEX idx_tasks_project ON tasks(project_id);

CREATE INDEX idx_tasks_project_position ON tasks(project_id, position);

CREATE INDEX idx_tasks_scheduled ON tasks(scheduled_for_date, position);

CREATE INDEX idx_tasks_status ON tasks(status);

CREATE INDEX idx_triage_actionable_pending ON notification_triage(actionable, promoted_at, dismissed_at);

CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts (rowid, id, title, content) VALUES (new.rowid, new.id, new.title, new.content);
END;

CREATE TRIGGER notes_au AFTER UPDATE OF id, title, content ON notes
WHEN old.id IS NOT new.id OR old.title IS NOT new.title OR old.content IS NOT new.content BEGIN
    UPDATE notes_fts SET id = new.id, title = new.title, content = new.content WHERE rowid = new.rowid;
END;

CREATE TRIGGER tasks_ad AFTER DELETE ON tasks BEGIN
    DELETE FROM tasks_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER tasks_ai AFTER INSERT ON tasks BEGIN
    INSERT INTO tasks_fts (rowid, id, title, notes) VALUES (new.rowid, new.id, new.title, COALESCE(new.notes, ''));
END;

CREATE TRIGGER tasks_au AFTER UPDATE OF id, title, notes ON tasks
WHEN old.id IS NOT new.id OR old.title IS NOT new.title OR old.notes IS NOT new.notes BEGIN
    UPDATE tasks_fts SET id = new.id, title = new.title, notes = COALESCE(new.notes, '') WHERE rowid = new.rowid;
END;
