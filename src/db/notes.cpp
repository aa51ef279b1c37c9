#include "db/notes.hpp"

#include "db/fts.hpp"

namespace quillo {

namespace {

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the character that ends just before byte `i` is white space.
bool white_space_before(std::string_view s, std::size_t i) {
  std::size_t start = i;
  do {
    --start;
  } while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80);
  auto c = static_cast<unsigned char>(s[start]);
  std::size_t len = i - start;
  if (len == 1) return c < 0x80 && is_unicode_white_space(c);
  std::size_t want = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (want != len) return false;
  std::uint32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[start + k]) & 0x3F);
  return is_unicode_white_space(cp);
}

template <class Conn>
Result<Note> get_note_on(Conn& conn, std::string_view id) {
  auto row = QTRY(
      db_fetch_optional(conn, Stmt("SELECT * FROM notes WHERE id = ?1").text(std::string(id)), decode_note_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}

template <class Conn>
Status set_note_tags_on(Conn& conn, std::string_view note_id, std::string_view text) {
  QTRY(db_execute(conn, Stmt("DELETE FROM note_tags WHERE note_id = ?1").text(std::string(note_id))));
  for (const auto& tag : extract_note_tags(text)) {
    // One tag that cannot be stored does not cost the note its other tags.
    (void)db_execute(conn, Stmt("INSERT OR IGNORE INTO note_tags (note_id, tag) VALUES (?1, ?2)")
                               .text(std::string(note_id))
                               .text(tag));
  }
  return {};
}

}  // namespace

std::set<std::string> extract_note_tags(std::string_view s) {
  std::set<std::string> tags;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '#' && (i == 0 || white_space_before(s, i))) {
      std::size_t end = i + 1;
      while (end < s.size() && is_tag_char(s[end])) ++end;
      if (end > i + 1) {
        std::string tag(s.substr(i + 1, end - i - 1));
        for (auto& c : tag)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        tags.insert(std::move(tag));
        i = end;
        continue;
      }
    }
    ++i;
  }
  return tags;
}

Result<Note> get_note(const Db& db, std::string_view id) { return get_note_on(db, id); }
Result<Note> get_note(Tx& tx, std::string_view id) { return get_note_on(tx, id); }

Status set_note_tags(const Db& db, std::string_view note_id, std::string_view text) {
  return set_note_tags_on(db, note_id, text);
}
Status set_note_tags(Tx& tx, std::string_view note_id, std::string_view text) {
  return set_note_tags_on(tx, note_id, text);
}

Result<Note> insert_note(Tx& tx, Instant now, const NoteCreate& input) {
  std::string id = new_id();
  std::string content = input.content.value_or("");
  QTRY(db_execute(tx, Stmt("INSERT INTO notes (id, project_id, title, content, created_at, updated_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?5)")
                          .text(id)
                          .opt_text(input.project_id)
                          .text(input.title.value_or(""))
                          .text(content)
                          .text(format_rfc3339(now))));
  QTRY(set_note_tags(tx, id, content));
  return get_note(tx, id);
}

Result<Note> insert_note(const Db& db, Instant now, const NoteCreate& input) {
  auto tx = QTRY(db_begin_transaction(db));
  auto note = QTRY(insert_note(tx, now, input));
  QTRY(tx.commit());
  return note;
}

}  // namespace quillo
