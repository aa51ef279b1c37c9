/*
 * Keeps the user's skills in a list ordered by position. Creating and updating each run in one
 * transaction that ends by reading the row back, so the caller receives what was stored; an error
 * before the commit returns early. Listing, fetching and deleting are single statements on the
 * database.
 */
#include "db/skills.hpp"

#include "db/rows.hpp"

namespace quillo {

namespace {

// Works on the database for get_skill and on an open transaction for the two writers, which need
// to see their own uncommitted changes.
template <class Conn>
Result<Skill> get_skill_on(Conn& conn, const std::string& id) {
  auto found = QTRY(db_fetch_optional(conn, Stmt("SELECT * FROM skills WHERE id=?1").text(id), decode_skill_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

}  // namespace

Result<std::vector<Skill>> select_skills(const Db& db, bool only_popover) {
  return db_fetch_all(db,
                      Stmt(only_popover ? "SELECT * FROM skills WHERE in_popover=1 ORDER BY position ASC"
                                        : "SELECT * FROM skills ORDER BY position ASC"),
                      decode_skill_row);
}

Result<Skill> get_skill(const Db& db, const std::string& id) { return get_skill_on(db, id); }

Result<Skill> insert_skill(const Db& db, Instant now, const SkillCreate& input) {
  std::string id = new_id();
  // One transaction, so two skills created at once never share a position.
  auto tx = QTRY(db_begin_transaction(db));
  // -1+1 = 0 for the first skill; with a highest position of 6 the new one gets 7. The read and
  // the insert must stay in the same transaction.
  std::int64_t position = QTRY(db_fetch_scalar(tx, Stmt("SELECT COALESCE(MAX(position),-1)+1 FROM skills")));
  QTRY(db_execute(tx, Stmt("INSERT INTO skills (id, name, icon, system_prompt, in_popover, position, created_at) "
                           "VALUES (?1,?2,?3,?4,?5,?6,?7)")
                          .text(id)
                          .text(input.name)
                          .text(input.icon.value_or("\u2728"))
                          .text(input.system_prompt)
                          .integer(input.in_popover.value_or(false) ? 1 : 0)
                          .integer(position)
                          .text(format_rfc3339(now))));
  auto skill = QTRY(get_skill_on(tx, id));
  QTRY(tx.commit());
  return skill;
}

// Reads the whole row, lays the given fields over it and writes all five columns back. Reading
// inside the transaction keeps the untouched fields those of the current row, and an unknown id
// ends here with NotFound before anything is written.
Result<Skill> update_skill_row(const Db& db, const std::string& id, const SkillPatch& patch) {
  auto tx = QTRY(db_begin_transaction(db));
  Skill s = QTRY(get_skill_on(tx, id));
  // An absent field keeps its stored value, while a present empty text replaces it.
  if (patch.name) s.name = *patch.name;
  if (patch.icon) s.icon = *patch.icon;
  if (patch.system_prompt) s.system_prompt = *patch.system_prompt;
  if (patch.in_popover) s.in_popover = *patch.in_popover ? 1 : 0;
  // Only this skill moves: the others are not shifted, so placing one at a position already taken
  // leaves two with the same number.
  if (patch.position) s.position = *patch.position;
  QTRY(db_execute(tx, Stmt("UPDATE skills SET name=?1, icon=?2, system_prompt=?3, in_popover=?4, position=?5 "
                           "WHERE id=?6")
                          .text(s.name)
                          .text(s.icon)
                          .text(s.system_prompt)
                          .integer(s.in_popover)
                          .integer(s.position)
                          .text(id)));
  auto stored = QTRY(get_skill_on(tx, id));
  QTRY(tx.commit());
  return stored;
}

// The count of deleted rows is not looked at, so deleting an unknown id succeeds, unlike updating
// one.
Status delete_skill_row(const Db& db, const std::string& id) {
  QTRY(db_execute(db, Stmt("DELETE FROM skills WHERE id=?1").text(id)));
  return {};
}

}  // namespace quillo
