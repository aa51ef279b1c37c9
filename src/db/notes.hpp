#pragma once
// The note store: creating notes and keeping their hashtags.
#include <set>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "model/args.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// Stores a new note (missing title or content as the empty text), sets its tags from the content
// and reads it back.
Result<Note> insert_note(const Db& db, Instant now, const NoteCreate& input);
Result<Note> insert_note(Tx& tx, Instant now, const NoteCreate& input);

Result<Note> get_note(const Db& db, std::string_view id);
Result<Note> get_note(Tx& tx, std::string_view id);

// The lower-cased hashtags of a text: "#" at the start or after white space, then one or more of
// A-Z, a-z, 0-9, "_" and "-".
std::set<std::string> extract_note_tags(std::string_view text);

// Replaces the note's tag rows with the tags of `text`.
Status set_note_tags(const Db& db, std::string_view note_id, std::string_view text);
Status set_note_tags(Tx& tx, std::string_view note_id, std::string_view text);

}  // namespace quillo
