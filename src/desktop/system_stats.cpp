#include "desktop/system_stats.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillo {

namespace {

// The double that prints as the float's shortest decimal text (0.1f as 0.1, not 0.100000001).
Json f32(float v) {
  if (!std::isfinite(v)) return Json();
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, v);
  if (ec != std::errc()) return Json(double(v));
  *end = '\0';
  return Json(std::strtod(buf, nullptr));
}

Json f64(double v) { return std::isfinite(v) ? Json(v) : Json(); }

template <class T, class F>
Json list(const std::vector<T>& items, F&& one) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(one(item));
  return out;
}

Json process_json(const platform::ProcessInfo& p) {
  Json j = Json::object();
  j["pid"] = p.pid;
  j["name"] = p.name;
  j["cpu_usage_pct"] = f32(p.cpu_usage_pct);
  j["memory_bytes"] = p.memory_bytes;
  return j;
}

}  // namespace

platform::SystemStats SystemStatsState::collect() {
  const std::uint64_t before = taken_.load();
  std::lock_guard lock(mu_);
  if (taken_.load() != before && last_) return *last_;
  last_ = sampler_.refresh();
  taken_.fetch_add(1);
  return *last_;
}

Json system_stats_json(const platform::SystemStats& s) {
  Json j = Json::object();
  j["os"] = s.os;
  j["hostname"] = s.hostname ? Json(*s.hostname) : Json();
  j["uptime_secs"] = s.uptime_secs;
  j["load_avg_1m"] = f64(s.load_avg_1m);
  j["load_avg_5m"] = f64(s.load_avg_5m);
  j["load_avg_15m"] = f64(s.load_avg_15m);

  Json cpu = Json::object();
  cpu["brand"] = s.cpu.brand;
  cpu["physical_cores"] = s.cpu.physical_cores;
  cpu["logical_cores"] = s.cpu.logical_cores;
  cpu["global_usage_pct"] = f32(s.cpu.global_usage_pct);
  cpu["per_core_usage_pct"] = list(s.cpu.per_core_usage_pct, f32);
  cpu["frequency_mhz"] = s.cpu.frequency_mhz;
  j["cpu"] = std::move(cpu);

  Json mem = Json::object();
  mem["total_bytes"] = s.memory.total_bytes;
  mem["used_bytes"] = s.memory.used_bytes;
  mem["swap_total_bytes"] = s.memory.swap_total_bytes;
  mem["swap_used_bytes"] = s.memory.swap_used_bytes;
  j["memory"] = std::move(mem);

  j["temperatures"] = list(s.temperatures, [](const platform::Sensor& t) {
    Json o = Json::object();
    o["label"] = t.label;
    o["celsius"] = f32(t.celsius);
    o["critical_celsius"] = t.critical_celsius ? f32(*t.critical_celsius) : Json();
    return o;
  });
  j["gpus"] = list(s.gpus, [](const platform::GpuInfo& g) {
    Json o = Json::object();
    o["vendor"] = g.vendor;
    o["model"] = g.model;
    o["vram_mb"] = g.vram_mb ? Json(*g.vram_mb) : Json();
    return o;
  });
  j["fans"] = list(s.fans, [](const platform::FanInfo& f) {
    Json o = Json::object();
    o["label"] = f.label;
    o["rpm"] = f.rpm;
    return o;
  });
  j["disks"] = list(s.disks, [](const platform::DiskInfo& d) {
    Json o = Json::object();
    o["name"] = d.name;
    o["mount_point"] = d.mount_point;
    o["file_system"] = d.file_system;
    o["total_bytes"] = d.total_bytes;
    o["available_bytes"] = d.available_bytes;
    o["is_removable"] = d.is_removable;
    return o;
  });
  j["top_cpu_processes"] = list(s.top_cpu_processes, process_json);
  j["top_memory_processes"] = list(s.top_memory_processes, process_json);
  return j;
}

}  // namespace quillo
