/*
 * Samples the machine under one lock and gives snapshots their JSON form.
 */
#include "desktop/system_stats.hpp"

#include "model/json_forms.hpp"

namespace quillo {

platform::SystemStats SystemStatsState::collect() {
  // Read before locking: read after it, the count would always match and each waiter would sample
  // anew.
  const std::uint64_t before = taken_.load();
  std::lock_guard lock(mu_);
  if (taken_.load() != before && last_) return *last_;
  last_ = sampler_.refresh();
  taken_.fetch_add(1);
  return *last_;
}

Json system_stats_json(const platform::SystemStats& s) { return answer_json(s); }

}  // namespace quillo
