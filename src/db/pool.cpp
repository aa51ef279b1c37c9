#include "db/pool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "db/connection.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"

namespace quillo {

namespace {
// Who hears of damage found in a file, by the file's path: the pool that opened it.
struct DamageHook {
  std::mutex mu;
  std::function<void(const std::string&)> listener;
};

std::string file_key(const std::filesystem::path& file) {
  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(file, ec);
  return (ec ? file : key).string();
}

std::mutex& damage_hooks_mu() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::map<std::string, std::weak_ptr<DamageHook>>& damage_hooks() {
  static auto* hooks = new std::map<std::string, std::weak_ptr<DamageHook>>();
  return *hooks;
}

// A statement that found the file damaged (or no database at all) tells the file's pool.
void notice_damage(sqlite3* h, int rc, const std::string& error) {
  int primary = rc & 0xff;
  if (!h || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)) return;
  const char* name = sqlite3_db_filename(h, "main");
  if (!name || !*name) return;
  std::shared_ptr<DamageHook> hook;
  {
    std::lock_guard lock(damage_hooks_mu());
    auto it = damage_hooks().find(file_key(name));
    if (it != damage_hooks().end()) hook = it->second.lock();
  }
  if (!hook) return;
  std::lock_guard lock(hook->mu);
  if (hook->listener) hook->listener(error);
}

std::atomic<bool>& waits_stopped() {
  static std::atomic<bool> stopped{false};
  return stopped;
}

// SQLite's own busy wait, counted as it counts it (the sleeps it meant to make, not the time that
// passed: a process held still meanwhile does not use its wait up), and given up once a quit
// stopped every wait.
int busy_wait(void* timeout_ms, int count) {
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  static constexpr int kSteps = sizeof kDelays / sizeof kDelays[0];
  if (waits_stopped()) return 0;
  if (count == 0) log::debug("quillo_lib::db", "the database file is locked; waiting for it");
  const int timeout = *static_cast<const int*>(timeout_ms);
  int delay = count < kSteps ? kDelays[count] : kDelays[kSteps - 1];
  int prior = count < kSteps ? kTotals[count] : kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
  if (prior + delay > timeout) {
    delay = timeout - prior;
    if (delay <= 0) return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return waits_stopped() ? 0 : 1;
}

}  // namespace

void stop_lock_waits() { waits_stopped() = true; }
bool lock_waits_stopped() { return waits_stopped(); }

std::string sqlite_error(sqlite3* h, int rc, const char* exec_msg) {
  const char* msg = exec_msg ? exec_msg : h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
  int ext = h ? sqlite3_extended_errcode(h) : rc;
  std::string text = fmt::format("error returned from database: ({}) {}", ext, msg ? msg : "unknown error");
  notice_damage(h, ext, text);
  return text;
}

sqlite3* db_handle(Connection& conn) { return conn.handle(); }

// ---------------------------------------------------------------- TicketQueue

// First come, first served, under its owner's mutex: each caller takes a ticket and waits until
// that ticket is served. A caller that leaves without its turn (timed out, closed) gives its
// ticket up, and its place is passed over when it comes.
class TicketQueue {
public:
  std::uint64_t take() { return next_++; }

  // Whether `ticket` is the one served now, once the given-up places before it are passed over.
  bool serving(std::uint64_t ticket) {
    pass_given_up();
    return ticket == serving_;
  }

  // The served ticket had its turn: the next one is served.
  void served() { ++serving_; }

  // Tickets taken and neither served nor given up yet.
  std::size_t waiting() const { return next_ - serving_ - given_up_.size(); }

  void give_up(std::uint64_t ticket) {
    if (ticket == serving_) ++serving_;
    else given_up_.push_back(ticket);
    pass_given_up();
  }

private:
  void pass_given_up() {
    for (auto it = std::find(given_up_.begin(), given_up_.end(), serving_); it != given_up_.end();
         it = std::find(given_up_.begin(), given_up_.end(), serving_)) {
      given_up_.erase(it);
      ++serving_;
    }
  }

  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
  std::vector<std::uint64_t> given_up_;
};

// ---------------------------------------------------------------- WriteGate

// The write log's new frames to the disk. Opened anew each time: the log a quit removed and a
// later write made again is another file. No log: its commits are folded into the file already,
// which the fold flushed.
bool flush_log(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    log::error("quillo_lib::db", "the write log could not be opened to flush it to the disk",
               {{"file", file.string()}, {"error", std::strerror(errno)}});
    return false;
  }
  const bool flushed = ::fdatasync(fd) == 0;
  if (!flushed)
    log::error("quillo_lib::db", "the write log could not be flushed to the disk",
               {{"file", file.string()}, {"error", std::strerror(errno)}});
  ::close(fd);
  return flushed;
}

// Turns to write to one file, handed out in the order they were asked for. Waiting here costs
// nothing but time, where SQLite's busy handler polls and lets a late writer overtake one that
// has waited five seconds, which then fails with "database is locked".
class WriteGate {
public:
  // `next`: the turn after the one held now, ahead of the writers waiting in line (the pool's own
  // short turn that starts the write log over).
  Result<WriteTurn> take(std::shared_ptr<WriteGate> self, std::chrono::milliseconds timeout, bool next = false) {
    std::unique_lock lock(mu_);
    if (held_ && owner_ == std::this_thread::get_id())
      return AppError::db("a write was started while this thread's own write was still open");
    std::uint64_t ticket = 0;
    if (next) ++next_waiting_;
    else ticket = queue_.take();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (bool timed_out = false;; timed_out = cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (!held_ && (next || (next_waiting_ == 0 && queue_.serving(ticket)))) {
        held_ = true;
        owner_ = std::this_thread::get_id();
        committed_at_take_ = committed_.load();
        if (next) --next_waiting_;
        else queue_.served();
        return WriteTurn(std::move(self));
      }
      if (timed_out) {
        if (next) --next_waiting_;
        else queue_.give_up(ticket);
        cv_.notify_all();
        return AppError::db("timed out while waiting for a turn to write");
      }
    }
  }

  // Whether the calling thread holds the turn.
  bool held_here() {
    std::lock_guard lock(mu_);
    return held_ && owner_ == std::this_thread::get_id();
  }

  // Ends the turn; answers the last commit made in it, which must reach the disk before the writer
  // may call its write done (0: the turn committed nothing).
  std::uint64_t release() {
    std::uint64_t committed;
    {
      std::lock_guard lock(mu_);
      committed = committed_.load();
      if (committed == committed_at_take_) committed = 0;
      held_ = false;
      owner_ = {};
      ++turns_;
      mark_ = next_mark();
      last_turn_ended_ = std::chrono::steady_clock::now();
    }
    cv_.notify_all();
    return committed;
  }

  // A commit was written to the log (SQLite's commit hook, inside the turn).
  void committed() { ++committed_; }

  // Commits are written to the log in the turn but made durable after it: one writer flushes the
  // log to the disk for itself and every commit before it, while the next writer already has its
  // turn; a writer whose commit an earlier flush covered waits for that flush alone. The disk's
  // flush, the slow part of a write, then holds up no other writer. Answers whether the flush that
  // covered `commit` reached the disk.
  bool flush_through(std::uint64_t commit) {
    std::function<void()> tell;
    std::unique_lock lock(flush_mu_);
    while (flushed_ < commit) {
      if (flushing_) {
        flush_cv_.wait(lock);
        continue;
      }
      flushing_ = true;
      const std::uint64_t from = flushed_, target = committed_.load();
      auto flush = flush_;
      lock.unlock();
      const bool flushed = flush(log_);
      lock.lock();
      flushing_ = false;
      // A failed flush fails every commit it covered, whatever later flushes do.
      if (!flushed) {
        if (failed_.size() == 64) failed_.erase(failed_.begin());
        failed_.emplace_back(from, target);
        tell = flush_failed_;
      }
      flushed_ = std::max(flushed_, target);
      flush_cv_.notify_all();
    }
    const bool on_disk = std::none_of(failed_.begin(), failed_.end(),
                                      [&](const auto& range) { return commit > range.first && commit <= range.second; });
    lock.unlock();
    if (tell) log::guard_boundary("the listener of failed flushes", tell);
    return on_disk;
  }

  void flush_with(std::function<bool(const std::filesystem::path&)> flush) {
    std::lock_guard lock(flush_mu_);
    flush_ = std::move(flush);
  }

  void on_flush_failed(std::function<void()> listener) {
    std::lock_guard lock(flush_mu_);
    flush_failed_ = std::move(listener);
  }

  // The mark of the last turn that ended; none while one is held, whose write may be under way.
  std::optional<std::uint64_t> mark_if_idle() {
    std::lock_guard lock(mu_);
    if (held_) return std::nullopt;
    return mark_;
  }

  // Callers waiting for a turn, the one holding it not counted.
  std::size_t waiting() {
    std::lock_guard lock(mu_);
    return queue_.waiting();
  }

  // How many turns have ended so far, and when the last one did: what the log may hold unfolded.
  std::pair<std::uint64_t, std::chrono::steady_clock::time_point> turns_taken() {
    std::lock_guard lock(mu_);
    return {turns_, last_turn_ended_};
  }

  // One gate per file for the whole process, however many pools open it.
  static std::shared_ptr<WriteGate> for_file(const std::filesystem::path& file) {
    static std::mutex registry_mu;
    static auto* registry = new std::map<std::string, std::weak_ptr<WriteGate>>();
    std::lock_guard lock(registry_mu);
    std::erase_if(*registry, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = (*registry)[file_key(file)];
    auto gate = slot.lock();
    if (!gate) {
      gate = std::make_shared<WriteGate>(std::filesystem::path(file.string() + "-wal"));
      slot = gate;
    }
    return gate;
  }

  explicit WriteGate(std::filesystem::path log) : log_(std::move(log)) {}

private:
  // Marks count up across every gate of the process: a gate made for a file opened again
  // never repeats one handed out before.
  static std::uint64_t next_mark() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  std::thread::id owner_;
  TicketQueue queue_;
  int next_waiting_ = 0;  // callers of take(next): served before the queue
  std::uint64_t turns_ = 0;
  std::uint64_t mark_ = next_mark();
  std::chrono::steady_clock::time_point last_turn_ended_{};

  const std::filesystem::path log_;
  std::atomic<std::uint64_t> committed_{0};
  std::mutex flush_mu_;
  std::condition_variable flush_cv_;
  bool flushing_ = false;
  std::uint64_t flushed_ = 0;
  std::uint64_t committed_at_take_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> failed_;  // (from, through] of failed flushes
  std::function<bool(const std::filesystem::path&)> flush_ = flush_log;
  std::function<void()> flush_failed_;
};

WriteTurn& WriteTurn::operator=(WriteTurn&& o) noexcept {
  if (this != &o) {
    release();
    gate_ = std::move(o.gate_);
  }
  return *this;
}

bool WriteTurn::release() {
  auto gate = std::move(gate_);
  return !gate || gate->flush_through(gate->release());
}

// ---------------------------------------------------------------- Pool

class Pool : public std::enable_shared_from_this<Pool> {
public:
  Pool(std::filesystem::path path, PoolOptions opt)
      : path_(std::move(path)), opt_(opt), gate_(WriteGate::for_file(path_)) {
    if (opt_.flush_log) gate_->flush_with(opt_.flush_log);
  }

  ~Pool() {
    {
      std::lock_guard lock(fold_mu_);
      fold_stop_ = true;
    }
    fold_cv_.notify_all();
    if (folder_.joinable()) folder_.join();
  }

  Result<WriteTurn> take_write_turn() { return gate_->take(gate_, opt_.acquire_timeout); }

  void on_flush_failed(std::function<void()> listener) { gate_->on_flush_failed(std::move(listener)); }

  void on_damage(std::function<void(const std::string&)> listener) {
    {
      std::lock_guard lock(damage_->mu);
      damage_->listener = std::move(listener);
    }
    std::lock_guard lock(damage_hooks_mu());
    std::erase_if(damage_hooks(), [](const auto& entry) { return entry.second.expired(); });
    damage_hooks()[file_key(path_)] = damage_;
  }

  Result<std::unique_ptr<Connection>> open_one() {
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string err = sqlite_error(h, rc);
      sqlite3_close_v2(h);
      return AppError::db(err);
    }
    sqlite3_busy_handler(h, busy_wait, &busy_timeout_ms_);
    sqlite3_extended_result_codes(h, 1);
    // In place of SQLite's own fold after a commit, which would run inside the command's commit
    // and its turn to write, holding up every writer behind it: the pool's folder is woken instead.
    sqlite3_wal_hook(h, log_grew, this);
    auto conn = std::make_unique<Connection>(h, opt_.statement_cache);
    std::string mode;
    auto keep_mode = [](void* out, int, char** values, char**) {
      if (values && values[0]) *static_cast<std::string*>(out) = values[0];
      return 0;
    };
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"}) {
      char* msg = nullptr;
      rc = sqlite3_exec(h, pragma, keep_mode, &mode, &msg);
      if (rc != SQLITE_OK) {
        std::string err = sqlite_error(h, rc, msg);
        sqlite3_free(msg);
        return AppError::db(err);
      }
    }
    // In the write log, the commit writes and the turn's end flushes (WriteGate::flush_through):
    // a write is still on the disk before it is called done. Any other journal keeps SQLite's own.
    if (mode == "wal") sqlite3_exec(h, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return conn;
  }

  // `held_back`: a caller that may read waits, before it takes its place in line, while the log
  // is being started over, unless it reads already (its read would wait for itself). A connection
  // leased outside a turn to write is counted as reading.
  Result<std::unique_ptr<Connection>> acquire(bool held_back = true) {
    const bool reading = !gate_->held_here();
    const auto here = std::this_thread::get_id();
    std::unique_lock lock(mu_);
    auto deadline = std::chrono::steady_clock::now() + opt_.acquire_timeout;
    if (reading && held_back && holding_reads_) {
      ++reads_waiting_;
      const bool on = cv_.wait_until(
          lock, deadline, [&] { return !holding_reads_ || closed_ || std::ranges::count(readers_, here) > 0; });
      --reads_waiting_;
      if (!on) return AppError::db("pool timed out while waiting for an open connection");
    }
    std::uint64_t ticket = queue_.take();
    for (;;) {
      if (closed_) {
        queue_.give_up(ticket);
        cv_.notify_all();
        return AppError::db("the database is closed: the program is quitting");
      }
      if (queue_.serving(ticket) && !paused_) {
        drop_expired_locked();
        if (!idle_.empty()) {
          auto conn = std::move(idle_.back());
          idle_.pop_back();
          queue_.served();
          if (reading) readers_.push_back(conn->reader_ = here);
          cv_.notify_all();
          return conn;
        }
        if (open_count_ < opt_.max_connections) {
          ++open_count_;
          queue_.served();
          if (reading) readers_.push_back(here);
          cv_.notify_all();
          lock.unlock();
          auto conn = open_one();
          if (!conn) {
            std::lock_guard relock(mu_);
            --open_count_;
            if (reading) drop_reader_locked(here);
            cv_.notify_all();
          } else if (reading) {
            conn.value()->reader_ = here;
          }
          return conn;
        }
      }
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
        queue_.give_up(ticket);
        cv_.notify_all();
        return AppError::db("pool timed out while waiting for an open connection");
      }
    }
  }

  void release(std::unique_ptr<Connection> conn, bool discard) {
    std::lock_guard lock(mu_);
    if (conn->reader_ != std::thread::id()) drop_reader_locked(std::exchange(conn->reader_, {}));
    auto now = std::chrono::steady_clock::now();
    if (discard || closed_ || paused_ || now - conn->opened_ > opt_.max_lifetime) {
      conn.reset();
      --open_count_;
    } else {
      conn->last_used_ = now;
      idle_.push_back(std::move(conn));
    }
    cv_.notify_all();
  }

  int open_count() {
    std::lock_guard lock(mu_);
    return open_count_;
  }
  std::size_t waiting_callers() {
    std::lock_guard lock(mu_);
    return queue_.waiting() + reads_waiting_;
  }
  std::size_t waiting_writers() { return gate_->waiting(); }
  bool holding_back() {
    std::lock_guard lock(mu_);
    return closed_ || paused_;
  }
  const std::filesystem::path& path() const { return path_; }

  Db::CloseState close_state() {
    std::lock_guard lock(mu_);
    if (!closed_) return Db::CloseState::Open;
    return unfolded_ ? Db::CloseState::Unfolded : Db::CloseState::Whole;
  }

  Status close(std::chrono::milliseconds wait) {
    Status st = close_once(wait);
    std::lock_guard lock(mu_);
    unfolded_ = !st.ok();
    return st;
  }

  Status close_once(std::chrono::milliseconds wait) {
    {
      // Closed already, every connection back and shut and the log folded: nothing to do. A
      // close whose fold failed (a full disk) tries the fold again.
      std::lock_guard lock(mu_);
      if (closed_ && open_count_ == 0 && !unfolded_) return {};
      // The file is being rebuilt: it stays as it is (the damaged file, whole under its own
      // name), and the next start repairs it again. Nothing may touch it meanwhile.
      if (paused_) {
        closed_ = true;
        cv_.notify_all();
        return AppError::db("the database was closed while its file was being repaired; the next start repairs it");
      }
    }
    // The turn keeps a writer from starting between the last lease coming back and the checkpoint;
    // without it (a writer that never ends) the close goes on regardless.
    auto turn = take_write_turn_within(wait);
    std::unique_ptr<Connection> last;
    bool all_back;
    {
      std::unique_lock lock(mu_);
      closed_ = true;
      cv_.notify_all();
      all_back = wait_for_leases_locked(lock, wait);
      if (!idle_.empty()) {
        last = std::move(idle_.back());
        idle_.pop_back();
        --open_count_;
      }
      open_count_ -= static_cast<int>(idle_.size());
      idle_.clear();
    }
    std::error_code ec;
    if (!last && std::filesystem::exists(path_, ec)) {
      auto opened = open_one();
      if (!opened) return std::move(opened).error();
      last = std::move(opened).value();
    }
    if (!last) return {};
    auto folded = checkpoint(*last, "TRUNCATE");
    last.reset();
    if (!folded) return std::move(folded).error();
    if (!*folded || !all_back) return AppError::db("the database was still in use while it was closed");
    return {};
  }

  void reopen() {
    std::lock_guard lock(mu_);
    closed_ = false;
    unfolded_ = false;
    cv_.notify_all();
  }

  Status replace_file(const std::function<Status()>& swap, std::chrono::milliseconds wait) {
    auto turn = take_write_turn_within(wait);
    if (!turn) return std::move(turn).error();
    {
      std::unique_lock lock(mu_);
      if (closed_) return AppError::db("the database is closed: the program is quitting");
      paused_ = true;
      if (!wait_for_leases_locked(lock, wait)) {
        paused_ = false;
        cv_.notify_all();
        return AppError::db("the database stayed in use; it was not replaced");
      }
      open_count_ -= static_cast<int>(idle_.size());
      idle_.clear();
    }
    Status st = AppError::internal("replacing the database file failed unexpectedly");
    try {
      st = swap();
    } catch (const std::exception& e) {
      st = AppError::internal(e.what());
    }
    std::lock_guard lock(mu_);
    paused_ = false;
    cv_.notify_all();
    return st;
  }

  Result<bool> fold_whole_log() {
    auto conn = acquire();
    if (!conn) return std::move(conn).error();
    auto folded = checkpoint(*conn.value(), "TRUNCATE");
    release(std::move(conn).value(), false);
    return folded;
  }

  Result<bool> fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
    auto [turns, last] = gate_->turns_taken();
    if (turns == folded_turns_.load()) return false;
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mu_);
      if (now - last < quiet && now - last_fold_ < longest) return false;
      last_fold_ = now;
    }
    auto conn = acquire();
    if (!conn) return std::move(conn).error();
    auto folded = checkpoint(*conn.value(), "PASSIVE");
    release(std::move(conn).value(), false);
    if (!folded) return std::move(folded).error();
    // A reader on an older snapshot keeps part of the log: the next pass tries again.
    if (*folded) folded_turns_ = turns;
    // A log the folder could not start over while writes went on is started over now they paused.
    if (log_past_limit()) ask_fold();
    return *folded;
  }

  bool holding_reads_back() {
    std::lock_guard lock(mu_);
    return holding_reads_;
  }

  std::uint64_t logs_started_over() const { return logs_started_over_.load(); }

  std::optional<std::uint64_t> write_mark() { return gate_->mark_if_idle(); }

  std::uint64_t growth_folds() const { return growth_folds_.load(); }

  // Connections in use are left alone (a connection serves one thread at a time), and so is
  // the one a background task keeps using.
  std::int64_t shed_idle_caches(std::chrono::milliseconds quiet) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mu_);
    std::int64_t freed = 0;
    for (const auto& c : idle_) {
      if (now - c->last_used_ < quiet || c->shed_after_ == c->last_used_) continue;
      c->shed_after_ = c->last_used_;
      freed += cache_bytes(c->handle());
      sqlite3_db_release_memory(c->handle());
      freed -= cache_bytes(c->handle());
    }
    return freed;
  }

private:
  // After every commit, on the committing thread, with the pages now in the log: cheap, and
  // never waits for the fold it asks for. One fold per `fold_pages` new pages: while readers
  // keep the log from starting over, it stays long after a fold, and folding again at every
  // commit would only add writes to the disk the commits wait on.
  static int log_grew(void* self, sqlite3* h, const char*, int pages) {
    auto* pool = static_cast<Pool*>(self);
    pool->gate_->committed();
    const int fold_pages = pool->opt_.fold_pages;
    // The log began again after a whole fold: its pages are all new, however many the last one had.
    const std::uint32_t generation = log_generation(h);
    const bool began_again = generation != pool->log_generation_.exchange(generation);
    if (pages < pool->log_pages_.exchange(pages) || began_again) {
      pool->log_pages_folded_ = 0;
      pool->start_over_at_ = pool->opt_.log_limit_pages;
    }
    if (fold_pages > 0 && pages - pool->log_pages_folded_.load() >= fold_pages) {
      pool->log_pages_folded_ = pages;
      log::guard_boundary("the commit hook of the database", [pool] { pool->ask_fold(); });
    }
    return SQLITE_OK;
  }

  // The write log's count of the times it began again (its header's checkpoint sequence); 0
  // when it cannot be read.
  static std::uint32_t log_generation(sqlite3* h) {
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal || !wal->pMethods)
      return 0;
    unsigned char b[4] = {};
    if (wal->pMethods->xRead(wal, b, sizeof b, 12) != SQLITE_OK) return 0;
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  }

  void ask_fold() {
    {
      std::lock_guard lock(fold_mu_);
      if (fold_stop_) return;
      fold_asked_ = true;
      // Should the thread not start, the timed fold and the close still fold the log.
      if (!folder_.joinable())
        folder_ = std::thread([this] { log::guard_boundary("the database's log folder", [this] { fold_when_asked(); }); });
    }
    fold_cv_.notify_one();
  }

  // The folder: a passive checkpoint on a connection of the pool's own, beside the readers and
  // writers, each time a commit found the log grown. A quit or a swap of the file holds it back
  // like any caller; the close folds whatever is left.
  void fold_when_asked() {
    for (;;) {
      {
        std::unique_lock lock(fold_mu_);
        fold_cv_.wait(lock, [&] { return fold_stop_ || fold_asked_; });
        if (fold_stop_) return;
        fold_asked_ = false;
      }
      auto conn = acquire();
      if (!conn) continue;
      auto folded = checkpoint(*conn.value(), "PASSIVE");
      release(std::move(conn).value(), false);
      if (!folded) log::debug("quillo_lib::db", "the grown log was not folded", {{"error", folded.error().to_string()}});
      if (log_past_limit()) start_log_over();
      ++growth_folds_;
    }
  }

  bool log_past_limit() const {
    return opt_.log_limit_pages > 0 && log_pages_.load() >= start_over_at_.load();
  }

  // SQLite starts the log over from its beginning only at a commit that begins with the whole log
  // in the file and finds no read using it. A passive fold beside writers that never pause copies
  // what was there when it began while more is committed, so it never leaves the log whole at a
  // writer's start; and reads begun before a fold keep their place in the log until they end.
  // Here that moment is made: reads not yet begun wait while those under way end (writers go
  // on), then the pool takes the next turn to write, folds what was committed since the last fold
  // and marks the log to start over (a RESTART checkpoint, at once with nobody in it), and lets
  // everyone on. The turn lasts about as long as a flush of the disk; reads wait for the reads
  // already running and that turn. The log's file keeps its size and is written again from its
  // start: emptying it here would make the turn ten times as long.
  void start_log_over() {
    const bool done = restart_with_reads_held();
    if (done) {
      ++logs_started_over_;
      failed_starts_over_ = 0;
      start_over_at_ = opt_.log_limit_pages;
      // Whole and free: the next commit writes at its beginning, whatever the last one counted.
      log_pages_ = 0;
    } else {
      // A read that outlasted the wait: each next try waits for twice as much more log, so a
      // long read held up reads at most once for each doubling.
      const std::int64_t more = std::int64_t{opt_.log_limit_pages} << std::min(failed_starts_over_++, 16);
      start_over_at_ = static_cast<int>(std::min<std::int64_t>(log_pages_.load() + more, INT32_MAX));
    }
  }

  bool restart_with_reads_held() {
    const auto until = std::chrono::steady_clock::now() + opt_.log_restart_wait;
    {
      std::lock_guard lock(mu_);
      if (closed_ || paused_) return false;
      holding_reads_ = true;
    }
    struct LetReadsOn {
      Pool* pool;
      ~LetReadsOn() {
        std::lock_guard lock(pool->mu_);
        pool->holding_reads_ = false;
        pool->cv_.notify_all();
      }
    } let_reads_on{this};
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait_until(lock, until, [&] { return readers_.empty() || closed_ || paused_; }) || closed_ || paused_)
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    auto turn = gate_->take(gate_, std::max(left, std::chrono::milliseconds(0)), true);
    if (!turn) return false;
    auto conn = acquire();
    if (!conn) return false;
    // A read of another program's may still be in the log: it is waited for only briefly.
    sqlite3* h = conn.value()->handle();
    sqlite3_busy_handler(h, busy_wait, &other_reads_wait_ms_);
    auto whole = checkpoint(*conn.value(), "RESTART");
    sqlite3_busy_handler(h, busy_wait, &busy_timeout_ms_);
    release(std::move(conn).value(), false);
    return whole && *whole;
  }

  static std::int64_t cache_bytes(sqlite3* h) {
    int used = 0, highest = 0;
    sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  }

  Result<WriteTurn> take_write_turn_within(std::chrono::milliseconds wait) {
    return gate_->take(gate_, wait);
  }

  // Every connection is back (idle) or the wait is over; answers whether they all came back.
  bool wait_for_leases_locked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
    return cv_.wait_for(lock, wait, [&] { return open_count_ == static_cast<int>(idle_.size()); });
  }

  // Answers whether the whole log went into the database file.
  static Result<bool> checkpoint(Connection& conn, const char* mode) {
    sqlite3_stmt* st = nullptr;
    std::string sql = fmt::format("PRAGMA wal_checkpoint({})", mode);
    int rc = sqlite3_prepare_v2(conn.handle(), sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(conn.handle(), rc));
    rc = sqlite3_step(st);
    bool whole = false;
    if (rc == SQLITE_ROW) {
      // busy, frames in the log, frames folded; -1 frames when the file is not in WAL mode
      whole = sqlite3_column_int(st, 0) == 0 && sqlite3_column_int(st, 1) == sqlite3_column_int(st, 2);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return AppError::db(sqlite_error(conn.handle(), rc));
    return whole;
  }

  void drop_reader_locked(std::thread::id reader) {
    if (auto it = std::ranges::find(readers_, reader); it != readers_.end()) readers_.erase(it);
  }

  void drop_expired_locked() {
    auto now = std::chrono::steady_clock::now();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - (*it)->last_used_ > opt_.idle_timeout || now - (*it)->opened_ > opt_.max_lifetime) {
        it = idle_.erase(it);
        --open_count_;
      } else {
        ++it;
      }
    }
  }

  std::filesystem::path path_;
  PoolOptions opt_;
  int busy_timeout_ms_ = static_cast<int>(opt_.busy_timeout.count());
  std::shared_ptr<WriteGate> gate_;
  std::shared_ptr<DamageHook> damage_ = std::make_shared<DamageHook>();
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_count_ = 0;
  TicketQueue queue_;  // first come, first served
  bool closed_ = false;  // quitting: no connection is handed out again
  bool paused_ = false;  // the file is being replaced: callers wait
  bool unfolded_ = false;  // the last close could not fold the log whole
  std::atomic<std::uint64_t> folded_turns_{0};
  std::chrono::steady_clock::time_point last_fold_ = std::chrono::steady_clock::now();
  std::mutex fold_mu_;  // apart from mu_: a commit asking for a fold never waits on the pool
  std::condition_variable fold_cv_;
  bool fold_asked_ = false;
  bool fold_stop_ = false;
  std::atomic<std::uint64_t> growth_folds_{0};
  std::atomic<int> log_pages_{0};         // in the log at the last commit
  std::atomic<int> log_pages_folded_{0};  // in the log when the last fold was asked for
  std::atomic<std::uint32_t> log_generation_{0};
  // Starting the log over: reads wait while those under way end (under mu_).
  bool holding_reads_ = false;
  std::vector<std::thread::id> readers_;  // who leased each connection out outside a turn to write
  std::size_t reads_waiting_ = 0;             // reads waiting meanwhile
  std::atomic<int> start_over_at_{opt_.log_limit_pages};  // pages in the log that call for it
  int failed_starts_over_ = 0;  // in a row; the folder's own
  std::atomic<std::uint64_t> logs_started_over_{0};
  int other_reads_wait_ms_ = 10;
  std::thread folder_;  // started at the first fold asked for; joined by the destructor
};

// ---------------------------------------------------------------- Lease

Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}
Lease::Lease(Lease&& o) noexcept : pool_(std::move(o.pool_)), conn_(std::move(o.conn_)) {}
Lease& Lease::operator=(Lease&& o) noexcept {
  if (this != &o) {
    if (conn_ && pool_) pool_->release(std::move(conn_), false);
    pool_ = std::move(o.pool_);
    conn_ = std::move(o.conn_);
  }
  return *this;
}
Lease::~Lease() {
  if (conn_ && pool_) pool_->release(std::move(conn_), false);
}
void Lease::discard() {
  if (conn_ && pool_) pool_->release(std::move(conn_), true);
}

// ---------------------------------------------------------------- Db

Result<Db> Db::open(const std::filesystem::path& file, PoolOptions options) {
  auto pool = std::make_shared<Pool>(file, options);
  // Open one connection now to prove the file is usable, and keep it idle.
  auto first = pool->acquire();
  if (!first) return std::move(first).error();
  // A file that is not a database only fails on first read.
  {
    Lease lease(pool, std::move(first).value());
    char* msg = nullptr;
    int rc = sqlite3_exec(lease->handle(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      std::string err = sqlite_error(lease->handle(), rc, msg);
      sqlite3_free(msg);
      lease.discard();
      return AppError::db(err);
    }
  }
  Db db;
  db.pool_ = std::move(pool);
  return db;
}

Result<Lease> Db::acquire() const {
  if (!pool_) return AppError::db("database is not open");
  auto conn = pool_->acquire();
  if (!conn) return std::move(conn).error();
  return Lease(pool_, std::move(conn).value());
}

Result<Lease> Db::acquire_to_prepare() const {
  if (!pool_) return AppError::db("database is not open");
  auto conn = pool_->acquire(false);
  if (!conn) return std::move(conn).error();
  return Lease(pool_, std::move(conn).value());
}

bool Db::holding_reads_back() const { return pool_ && pool_->holding_reads_back(); }

Result<WriteTurn> Db::take_write_turn() const {
  if (!pool_) return AppError::db("database is not open");
  return pool_->take_write_turn();
}

const std::filesystem::path& Db::path() const { return pool_->path(); }

Status Db::close(std::chrono::milliseconds wait) const {
  if (!pool_) return {};
  return pool_->close(wait);
}
Db::CloseState Db::close_state() const { return pool_ ? pool_->close_state() : CloseState::Open; }
Result<bool> Db::fold_whole_log() const {
  if (!pool_) return AppError::db("database is not open");
  return pool_->fold_whole_log();
}
void Db::reopen() const {
  if (pool_) pool_->reopen();
}
Status Db::replace_file(const std::function<Status()>& swap, std::chrono::milliseconds wait) const {
  if (!pool_) return AppError::db("database is not open");
  return pool_->replace_file(swap, wait);
}
std::int64_t Db::shed_idle_caches(std::chrono::milliseconds quiet) const {
  return pool_ ? pool_->shed_idle_caches(quiet) : 0;
}

std::optional<std::uint64_t> Db::write_mark() const { return pool_ ? pool_->write_mark() : std::nullopt; }

std::uint64_t Db::growth_folds() const { return pool_ ? pool_->growth_folds() : 0; }
std::uint64_t Db::logs_started_over() const { return pool_ ? pool_->logs_started_over() : 0; }

Result<bool> Db::fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const {
  if (!pool_) return false;
  return pool_->fold_log(quiet, longest);
}
int Db::open_connections() const { return pool_ ? pool_->open_count() : 0; }
void Db::on_damage(std::function<void(const std::string& error)> listener) const {
  if (pool_) pool_->on_damage(std::move(listener));
}
void Db::on_flush_failed(std::function<void()> listener) const {
  if (pool_) pool_->on_flush_failed(std::move(listener));
}
std::size_t Db::waiting_callers() const { return pool_ ? pool_->waiting_callers() : 0; }
std::size_t Db::waiting_writers() const { return pool_ ? pool_->waiting_writers() : 0; }
bool Db::holding_back() const { return pool_ && pool_->holding_back(); }

// ---------------------------------------------------------------- Tx

Tx& Tx::operator=(Tx&& o) noexcept {
  if (this != &o) {
    rollback();
    turn_ = std::move(o.turn_);
    lease_ = std::move(o.lease_);
    open_ = o.open_;
    o.open_ = false;
  }
  return *this;
}

Tx::~Tx() { rollback(); }

// The connection goes back to the pool first, then the next writer gets its turn.
bool Tx::finish() {
  open_ = false;
  lease_ = Lease();
  return turn_.release();
}

void Tx::rollback() {
  if (!open_ || !lease_) {
    finish();
    return;
  }
  int rc = sqlite3_exec(lease_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  // A connection whose rollback failed may still hold a transaction: never reuse it.
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(lease_->handle())) lease_.discard();
  finish();
}

Status Tx::commit() {
  if (!open_) return AppError::db("transaction is not open");
  int rc = sqlite3_exec(lease_->handle(), "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string err = sqlite_error(lease_->handle(), rc);
    rollback();
    return AppError::db(err);
  }
  // Made even when the disk then fails its flush: every read sees the commit and the file keeps
  // it, so a failure answered here would be tried again and made twice (Db::on_flush_failed).
  finish();
  return {};
}

Result<Tx> db_begin_transaction(const Db& db) {
  // The turn first, then a connection: a writer waiting for its turn holds none that readers need.
  auto turn = QTRY(db.take_write_turn());
  auto lease = QTRY(db.acquire());
  int rc = sqlite3_exec(lease->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return AppError::db(sqlite_error(lease->handle(), rc));
  return Tx(std::move(lease), std::move(turn));
}
}  // namespace quillo
