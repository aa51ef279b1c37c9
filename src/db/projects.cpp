#include "db/projects.hpp"

namespace quillo {

Result<Project> get_project(const Db& db, std::string_view id) {
  auto found = QTRY(db_fetch_optional(db, Stmt("SELECT * FROM projects WHERE id = ?1").text(std::string(id)),
                                      decode_project_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

Result<Project> insert_project(const Db& db, Instant now, const ProjectCreate& input) {
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  std::int64_t position = QTRY(db_fetch_scalar(db, Stmt("SELECT COALESCE(MAX(position),0)+1 FROM projects")));
  std::string color;
  if (input.color) {
    color = *input.color;
  } else {
    auto count = static_cast<std::uint64_t>(QTRY(db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM projects"))));
    color = kProjectPalette[count % kProjectPalette.size()];
  }
  QTRY(db_execute(db, Stmt("INSERT INTO projects (id,name,color,client_name,archived,position,created_at,"
                           "description,keywords)\n"
                           "         VALUES (?1,?2,?3,?4,0,?5,?6,?7,?8)")
                          .text(id)
                          .text(input.name)
                          .text(color)
                          .opt_text(input.client_name)
                          .integer(position)
                          .text(created_at)
                          .opt_text(input.description)
                          .opt_text(input.keywords)));
  return get_project(db, id);
}

}  // namespace quillo
