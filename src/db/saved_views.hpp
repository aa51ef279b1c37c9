#pragma once
// The saved-view store. The filter text is the front end's and is kept exactly as received.
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// By position.
Result<std::vector<SavedView>> select_saved_views(const Db& db);
// Stores a view after the last position (0 for the first) and reads it back, in one transaction.
Result<SavedView> insert_saved_view(const Db& db, Instant now, const std::string& name,
                                    const std::string& filter_json);
// NotFound when no view has the id.
Status delete_saved_view_row(const Db& db, const std::string& id);

}  // namespace quillo
