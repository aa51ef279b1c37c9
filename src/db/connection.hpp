#pragma once
// Inside the database layer only: one SQLite connection with its cache of prepared statements,
// and the one text of a failed SQLite call. The pool (db/pool.cpp) opens connections and hands
// them out; db/statements.cpp runs statements on them.
#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <thread>
#include <unordered_map>

#include <sqlite3.h>

#include "model/error.hpp"

namespace quillo {

// The one text of a failed SQLite call: "error returned from database: (code) message", with the
// handle's extended code and message (the code's own text without a handle). `exec_msg`, the
// message sqlite3_exec wrote, is taken first when there is one. A call that found the file
// damaged tells the pool that opened it.
std::string sqlite_error(sqlite3* h, int rc, const char* exec_msg = nullptr);

class Connection {
public:
  Connection(sqlite3* h, std::size_t cache_cap) : h_(h), cache_cap_(cache_cap) {
    opened_ = last_used_ = std::chrono::steady_clock::now();
  }
  ~Connection() {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st.stmt);
    sqlite3_close_v2(h_);
  }
  sqlite3* handle() const { return h_; }

  // Prepared statement from the per-connection cache (least recently used evicted).
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second.pos);
      return it->second.stmt;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(h_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                nullptr);
    if (rc != SQLITE_OK) {
      if (st) sqlite3_finalize(st);
      return AppError::db(sqlite_error(h_, rc));
    }
    if (cache_.size() >= cache_cap_ && !lru_.empty()) {
      auto victim = cache_.find(lru_.back());
      sqlite3_finalize(victim->second.stmt);
      cache_.erase(victim);
      lru_.pop_back();
    }
    lru_.push_front(sql);
    cache_.emplace(sql, Cached{st, lru_.begin()});
    return st;
  }

  std::chrono::steady_clock::time_point opened_, last_used_;
  std::chrono::steady_clock::time_point shed_after_{};  // the use its cache was last handed back after
  std::thread::id reader_;  // who leased it outside a turn to write, where a read may be under way

private:
  struct Cached {
    sqlite3_stmt* stmt;
    std::list<std::string>::iterator pos;
  };
  sqlite3* h_;
  std::size_t cache_cap_;
  std::unordered_map<std::string, Cached> cache_;
  std::list<std::string> lru_;
};

}  // namespace quillo
