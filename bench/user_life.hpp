#pragma once
// The rest of a heavy user's database, beside the tasks: notes with tags and links, three years
// of focus sessions, habits with their check-ins and recurring rules.
#include <random>
#include <string>
#include <vector>

#include "db/db.hpp"

namespace quillo::bench {

struct UserLife {
  int notes = 50'000;
  int habits = 20;
  int rules = 50;
  int session_years = 3;
};

// `today` is the local date the run takes for today (YYYY-MM-DD); sessions and check-ins end on
// the day before it, so the day's own figures start empty. The rules start tomorrow, so none
// spawns a task when the app starts.
void add_user_life(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& vocabulary,
                   const std::vector<std::string>& project_ids, const std::vector<std::string>& task_ids,
                   const std::string& today, const UserLife& life);

}  // namespace quillo::bench
