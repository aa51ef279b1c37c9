/*
 * Lends SQLite connections on one file to many threads and runs statements on them, turning
 * SQLite's codes and callback exceptions into results. A plain call goes through autocommit, which
 * leases a connection and, for a statement that writes, gives it back, takes the file's write turn
 * and leases again; db_run then prepares, binds, steps and decodes. A transaction takes the turn,
 * then a connection, and holds both until it ends. Closing and file replacement set flags under
 * the pool's mutex that hold callers back while leased connections come home. The count of ended
 * write turns tells log folding and the kept row order whether a turn has ended since they last
 * looked.
 */
#include "db/db.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <sqlite3.h>

#include "log/invariant.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {
constexpr const char* kDbTarget = "quillo_lib::db";

// The one text of a failed SQLite call: "error returned from database: (code) message", with the
// handle's extended code and message (the code's own text without a handle). `exec_msg`, the
// message sqlite3_exec wrote, is taken first when there is one.
// Who hears of damage found in a file, by the file's path: the pool that opened it.
struct DamageHook {
  // Guards `listener` and is held while the listener runs, so a listener must not call on_damage
  // on the same pool: it would wait for its own thread.
  std::mutex mu;
  std::function<void(const std::string&)> listener;
};

// Brings different spellings of one path to one key, also when the file does not exist yet. If the
// path cannot be resolved, the path as given is the key.
std::string file_key(const std::filesystem::path& file) {
  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(file, ec);
  return (ec ? file : key).string();
}

// The mutex and the map below are made with `new` and never destroyed, so a statement that fails
// while the process is shutting down still finds them.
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
  // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xff is 11, SQLITE_CORRUPT. Comparing the whole code would miss such variants.
  int primary = rc & 0xff;
  if (!h || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)) return;
  const char* name = sqlite3_db_filename(h, "main");
  // An in-memory or temporary database has an empty file name, and no pool can be looked up by it.
  if (!name || !*name) return;
  std::shared_ptr<DamageHook> hook;
  {
    // The registry lock covers just the lookup. The shared pointer taken here keeps the hook alive
    // if its pool goes away before the listener has run.
    std::lock_guard lock(damage_hooks_mu());
    auto it = damage_hooks().find(file_key(name));
    if (it != damage_hooks().end()) hook = it->second.lock();
  }
  if (!hook) return;
  std::lock_guard lock(hook->mu);
  if (hook->listener) hook->listener(error);
}

// Reads the handle's last error, so it has to run before another call on that handle replaces it
// and before the handle is closed. The text is a copy, so `exec_msg` can be freed afterwards.
std::string sqlite_error(sqlite3* h, int rc, const char* exec_msg = nullptr) {
  const char* msg = exec_msg ? exec_msg : h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
  int ext = h ? sqlite3_extended_errcode(h) : rc;
  std::string text = fmt::format("error returned from database: ({}) {}", ext, msg ? msg : "unknown error");
  notice_damage(h, ext, text);
  return text;
}

// The case numbers follow the order of DbValue's alternatives, as in bind_one. Reordering the
// variant means changing both.
const char* storage_class_name(const DbValue& v) {
  switch (v.index()) {
    case 0: return "NULL";
    case 1: return "INTEGER";
    case 2: return "REAL";
    case 3: return "TEXT";
    default: return "BLOB";
  }
}
}  // namespace

// ---------------------------------------------------------------- Connection

class Connection {
public:
  Connection(sqlite3* h, std::size_t cache_cap) : h_(h), cache_cap_(cache_cap) {
    opened_ = last_used_ = std::chrono::steady_clock::now();
  }
  // Cached statements are finalized first, because sqlite3_close_v2 keeps a handle with live
  // statements open until the last of them is gone.
  ~Connection() {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st.stmt);
    sqlite3_close_v2(h_);
  }
  sqlite3* handle() const { return h_; }

  // Prepared statement from the per-connection cache (least recently used evicted).
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
      // Moving the node within the list leaves its iterator valid, so the `pos` stored in the map
      // needs no update.
      lru_.splice(lru_.begin(), lru_, it->second.pos);
      return it->second.stmt;
    }
    sqlite3_stmt* st = nullptr;
    // Compiles the first statement of `sql` and ignores text after it; scripts go through
    // db_exec_script. The persistent flag tells SQLite that the statement will be kept for long.
    int rc = sqlite3_prepare_v3(h_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                nullptr);
    if (rc != SQLITE_OK) {
      if (st) sqlite3_finalize(st);
      return AppError::db(sqlite_error(h_, rc));
    }
    // Room is made after the new statement has compiled, so SQL that fails to prepare pushes
    // nothing out. With a cap of 2 and A used after B, preparing C drops B. With a cap of 0 the
    // empty-list check lets one statement in, and each new one then replaces it.
    if (cache_.size() >= cache_cap_ && !lru_.empty()) {
      auto victim = cache_.find(lru_.back());
      sqlite3_finalize(victim->second.stmt);
      cache_.erase(victim);
      lru_.pop_back();
    }
    lru_.push_front(sql);
    cache_.emplace(sql, Cached{st, lru_.begin()});
    // The cache keeps ownership. The pointer holds until a later prepare on this connection evicts
    // the statement or the connection is destroyed, so callers neither finalize it nor store it.
    return st;
  }

  // `opened_` is measured against the maximum lifetime and `last_used_` against the idle timeout;
  // the pool sets the latter when the connection comes back.
  std::chrono::steady_clock::time_point opened_, last_used_;
  std::chrono::steady_clock::time_point shed_after_{};  // the use its cache was last handed back after

private:
  struct Cached {
    sqlite3_stmt* stmt;
    // The entry's own node in `lru_`, which lets a hit move to the front without searching the
    // list.
    std::list<std::string>::iterator pos;
  };
  sqlite3* h_;
  std::size_t cache_cap_;
  std::unordered_map<std::string, Cached> cache_;
  // Most recently used at the front. It holds the same SQL texts as the keys of `cache_`, so both
  // change together.
  std::list<std::string> lru_;
};

sqlite3* db_handle(Connection& conn) { return conn.handle(); }

// ---------------------------------------------------------------- TicketQueue

// First come, first served, under its owner's mutex: each caller takes a ticket and waits until
// that ticket is served. A caller that leaves without its turn (timed out, closed) gives its
// ticket up, and its place is passed over when it comes.
class TicketQueue {
public:
  // Each ticket taken must end in exactly one served() or give_up(). One that is simply forgotten
  // would stop the queue at its number.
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

  // Example: tickets 0, 1 and 2 are out and 1 leaves while 0 is being served. Ticket 1 is noted,
  // waiting() gives 3 - 0 - 1 = 2, and once 0 has been served the place of 1 is passed over and 2
  // comes up.
  void give_up(std::uint64_t ticket) {
    if (ticket == serving_) ++serving_;
    else given_up_.push_back(ticket);
    // When the served ticket itself left, the ones right behind it may have been given up earlier,
    // so the queue moves on to one still waited for.
    pass_given_up();
  }

private:
  void pass_given_up() {
    // Searches afresh after each step because the list is in order of leaving, not of number. With
    // 1 served and {2, 1} given up, it removes 1, then finds 2, and stops at 3.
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

// Turns to write to one file, handed out in the order they were asked for. Waiting here costs
// nothing but time, where SQLite's busy handler polls and lets a late writer overtake one that
// has waited five seconds, which then fails with "database is locked".
class WriteGate {
public:
  // `self` is the pointer to this same gate. It moves into the WriteTurn, so the gate lives at
  // least as long as the turn that must release it.
  Result<WriteTurn> take(std::shared_ptr<WriteGate> self, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // Without this check the thread would wait for itself until the timeout. It is what a write
    // through Db meets when the same thread still has a Tx open. The owner is the thread that took
    // the turn, even if the WriteTurn is moved elsewhere later.
    if (held_ && owner_ == std::this_thread::get_id())
      return AppError::db("a write was started while this thread's own write was still open");
    std::uint64_t ticket = queue_.take();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The turn is tried before the timeout is acted on, so a turn that comes free right at the
    // deadline is still taken. A timeout of zero gives one try, a wait that ends at once, and a
    // last try.
    for (bool timed_out = false;; timed_out = cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (queue_.serving(ticket) && !held_) {
        held_ = true;
        owner_ = std::this_thread::get_id();
        // The queue moves on at once although the turn has just begun. The next ticket then counts
        // as served but waits until `held_` is false.
        queue_.served();
        return WriteTurn(std::move(self));
      }
      if (timed_out) {
        queue_.give_up(ticket);
        // Leaving may bring another ticket to the front, and its owner has to wake up to notice.
        cv_.notify_all();
        return AppError::db("timed out while waiting for a turn to write");
      }
    }
  }

  void release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
      owner_ = {};
      // Counts each ended turn, whether its write was committed, rolled back or changed nothing.
      // Readers of the count may therefore see a change where there was none, but not miss a turn
      // that ended.
      ++turns_;
      last_turn_ended_ = std::chrono::steady_clock::now();
    }
    // Wakes all waiters because just the one with the served ticket can go on; waking a single one
    // could pick a thread that goes back to sleep.
    cv_.notify_all();
  }

  // How many turns have ended so far; none while one is held, whose write may be under way.
  std::optional<std::uint64_t> turns_if_idle() {
    std::lock_guard lock(mu_);
    // During a turn the file may change at any moment, so no number is given that a reader could
    // take as proof of an unchanged file.
    if (held_) return std::nullopt;
    return turns_;
  }

  // How many turns have ended so far, and when the last one did: what the log may hold unfolded.
  std::pair<std::uint64_t, std::chrono::steady_clock::time_point> turns_taken() {
    std::lock_guard lock(mu_);
    return {turns_, last_turn_ended_};
  }

  // One gate per file for the whole process, however many pools open it.
  static std::shared_ptr<WriteGate> for_file(const std::filesystem::path& file) {
    static std::mutex registry_mu;
    // The weak pointers let a gate go with the last pool or turn that uses it, while the registry
    // itself is never destroyed and stays usable during shutdown.
    static auto* registry = new std::map<std::string, std::weak_ptr<WriteGate>>();
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(file, ec);
    std::lock_guard lock(registry_mu);
    // Clears the entries of gates that are gone, so opening many different files does not make the
    // map grow without end.
    std::erase_if(*registry, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = (*registry)[(ec ? file : key).string()];
    // A live gate is shared. Two gates for one file would let two threads of the process hold a
    // turn to write it at the same time.
    auto gate = slot.lock();
    if (!gate) {
      gate = std::make_shared<WriteGate>();
      slot = gate;
    }
    return gate;
  }

private:
  // Guards the fields below. A TicketQueue does no locking of its own and relies on this.
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  std::thread::id owner_;
  TicketQueue queue_;
  std::uint64_t turns_ = 0;
  std::chrono::steady_clock::time_point last_turn_ended_{};
};

WriteTurn& WriteTurn::operator=(WriteTurn&& o) noexcept {
  if (this != &o) {
    // Ends the turn held so far before taking over the other one; otherwise its gate would stay
    // held with nobody left to release it.
    release();
    gate_ = std::move(o.gate_);
  }
  return *this;
}

void WriteTurn::release() {
  // Moving the pointer out first makes a second release do nothing, and the local copy keeps the
  // gate alive until its own release() has returned.
  if (auto gate = std::move(gate_)) gate->release();
}

// ---------------------------------------------------------------- Pool

class Pool : public std::enable_shared_from_this<Pool> {
public:
  Pool(std::filesystem::path path, PoolOptions opt)
      : path_(std::move(path)), opt_(opt), gate_(WriteGate::for_file(path_)) {}

  // A caller waits as long for a turn as for a connection, so starting a transaction can take up
  // to twice `acquire_timeout`, plus the busy timeout of its BEGIN.
  Result<WriteTurn> take_write_turn() { return gate_->take(gate_, opt_.acquire_timeout); }

  void on_damage(std::function<void(const std::string&)> listener) {
    {
      std::lock_guard lock(damage_->mu);
      damage_->listener = std::move(listener);
    }
    std::lock_guard lock(damage_hooks_mu());
    std::erase_if(damage_hooks(), [](const auto& entry) { return entry.second.expired(); });
    // One hook is kept per file: when two pools on the same file register, the later one is told.
    // The map holds a weak pointer, so a pool that goes away needs no unregistering.
    damage_hooks()[file_key(path_)] = damage_;
  }

  // Takes no lock and leaves `open_count_` alone; the caller does the counting. It must not run
  // under `mu_`, since opening can wait on the file for as long as the busy timeout.
  Result<std::unique_ptr<Connection>> open_one() {
    sqlite3* h = nullptr;
    // NOMUTEX turns off SQLite's own lock on the connection, so two threads must not use one at
    // the same time. Leasing a connection to one holder at a time is what provides this.
    int rc = sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string err = sqlite_error(h, rc);
      // A failed open can still hand back a handle, which has to be closed. The error text is read
      // from it beforehand.
      sqlite3_close_v2(h);
      return AppError::db(err);
    }
    sqlite3_busy_timeout(h, static_cast<int>(opt_.busy_timeout.count()));
    sqlite3_extended_result_codes(h, 1);
    // From here on the Connection owns the handle, and the early returns below close it.
    auto conn = std::make_unique<Connection>(h, opt_.statement_cache);
    // Foreign key checks are a setting of the connection and must be switched on at each open,
    // whereas WAL mode is stored in the database file.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"}) {
      char* msg = nullptr;
      rc = sqlite3_exec(h, pragma, nullptr, nullptr, &msg);
      if (rc != SQLITE_OK) {
        std::string err = sqlite_error(h, rc, msg);
        sqlite3_free(msg);
        return AppError::db(err);
      }
    }
    return conn;
  }

  Result<std::unique_ptr<Connection>> acquire() {
    std::unique_lock lock(mu_);
    // A ticket is taken even when a connection is idle, so a newcomer cannot overtake callers that
    // are already waiting.
    std::uint64_t ticket = queue_.take();
    auto deadline = std::chrono::steady_clock::now() + opt_.acquire_timeout;
    for (;;) {
      // Looked at after each wake-up, so callers already waiting fail as soon as the pool closes.
      // A pause, by contrast, leaves them waiting until their own deadline.
      if (closed_) {
        queue_.give_up(ticket);
        cv_.notify_all();
        return AppError::db("the database is closed: the program is quitting");
      }
      if (queue_.serving(ticket) && !paused_) {
        drop_expired_locked();
        if (!idle_.empty()) {
          // Takes the connection returned last, whose caches are the most likely to be warm. Those
          // at the front stay unused and can reach the idle timeout.
          auto conn = std::move(idle_.back());
          idle_.pop_back();
          queue_.served();
          // More than one connection may be free, so the next ticket is told to look as well.
          cv_.notify_all();
          return conn;
        }
        if (open_count_ < opt_.max_connections) {
          // The place is reserved before the lock is dropped. With a maximum of 4 and 3 open, a
          // second thread arriving during the open sees 4 and waits instead of opening a fifth.
          ++open_count_;
          queue_.served();
          cv_.notify_all();
          lock.unlock();
          auto conn = open_one();
          if (!conn) {
            std::lock_guard relock(mu_);
            // The open failed: the reserved place goes back, and a waiter may try an open of its
            // own.
            --open_count_;
            cv_.notify_all();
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
    auto now = std::chrono::steady_clock::now();
    // While the pool is closed or paused a returned connection is shut rather than kept, as no
    // handle may stay on a file that is about to be replaced.
    if (discard || closed_ || paused_ || now - conn->opened_ > opt_.max_lifetime) {
      // Closed under the lock together with the count, so replace_file cannot take the connection
      // for gone while its handle is still open.
      conn.reset();
      --open_count_;
    } else {
      conn->last_used_ = now;
      idle_.push_back(std::move(conn));
    }
    // Wakes callers waiting for a connection and also a close or replacement waiting for the
    // leases to come back.
    cv_.notify_all();
  }

  int open_count() {
    std::lock_guard lock(mu_);
    return open_count_;
  }
  std::size_t waiting_callers() {
    std::lock_guard lock(mu_);
    return queue_.waiting();
  }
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
    // The outcome is recorded after the work, not inside it, so each early return of close_once
    // counts too. A failed close is therefore tried again by the next call instead of being
    // answered as done.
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
      // Set after the wait for the turn, so a writer that has its turn but no connection yet can
      // still get one and finish during that wait. `wait` applies twice, to the turn and to the
      // leases: 5 seconds can become about 10.
      closed_ = true;
      cv_.notify_all();
      all_back = wait_for_leases_locked(lock, wait);
      if (!idle_.empty()) {
        // One idle connection is kept back for the checkpoint, and the others are closed below.
        last = std::move(idle_.back());
        idle_.pop_back();
        --open_count_;
      }
      open_count_ -= static_cast<int>(idle_.size());
      idle_.clear();
    }
    std::error_code ec;
    // With no idle connection left, a fresh one is opened for the checkpoint. Opening would create
    // a missing file, hence the look at whether it exists. This connection is not part of
    // `open_count_`.
    if (!last && std::filesystem::exists(path_, ec)) {
      auto opened = open_one();
      if (!opened) return std::move(opened).error();
      last = std::move(opened).value();
    }
    if (!last) return {};
    auto folded = checkpoint(*last, "TRUNCATE");
    // Closed before the result is judged, so the handle is gone on the failure paths too and while
    // the write turn is still held.
    last.reset();
    if (!folded) return std::move(folded).error();
    // Even a fully folded log counts as a failure while a lease is out, because its holder may
    // still be using the file.
    if (!*folded || !all_back) return AppError::db("the database was still in use while it was closed");
    return {};
  }

  void reopen() {
    std::lock_guard lock(mu_);
    // Clearing the flags is enough: the next acquire opens connections again as needed.
    closed_ = false;
    unfolded_ = false;
    cv_.notify_all();
  }

  // `swap` runs with the turn held by this thread and the pool paused, so it must not go through
  // this pool. A lease would wait until it times out, and a write from this thread would be
  // refused at once.
  Status replace_file(const std::function<Status()>& swap, std::chrono::milliseconds wait) {
    auto turn = take_write_turn_within(wait);
    if (!turn) return std::move(turn).error();
    {
      std::unique_lock lock(mu_);
      if (closed_) return AppError::db("the database is closed: the program is quitting");
      // Set before waiting, so no new lease starts while the old ones run out. Connections that
      // come back are closed by release().
      paused_ = true;
      if (!wait_for_leases_locked(lock, wait)) {
        // Lifts the pause on this path as well; otherwise callers would go on waiting for a
        // replacement that is not happening.
        paused_ = false;
        cv_.notify_all();
        return AppError::db("the database stayed in use; it was not replaced");
      }
      // The idle connections are closed too, so this pool has no handle on the file when `swap`
      // starts.
      open_count_ -= static_cast<int>(idle_.size());
      idle_.clear();
    }
    Status st = AppError::internal("replacing the database file failed unexpectedly");
    try {
      st = swap();
    } catch (const std::exception& e) {
      // An exception becomes an error result, so control still reaches the lines that end the
      // pause.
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
    // No write turn is taken here. TRUNCATE waits for readers and writers through the busy
    // timeout, and a log it could not fold whole comes back as false, not as an error.
    auto folded = checkpoint(*conn.value(), "TRUNCATE");
    release(std::move(conn).value(), false);
    return folded;
  }

  Result<bool> fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
    // The count is read before the checkpoint. A turn that ends while the fold runs leaves the
    // gate's count above the one stored below, so the next pass folds again.
    auto [turns, last] = gate_->turns_taken();
    if (turns == folded_turns_.load()) return false;
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mu_);
      // Waits for a quiet moment, but not for ever. With quiet 5 s and longest 60 s, a write 2 s
      // ago and a fold 30 s ago mean skip; with the last fold 61 s ago it runs although writes go
      // on.
      if (now - last < quiet && now - last_fold_ < longest) return false;
      // Noted before the attempt, so one that fails or folds just a part also starts the `longest`
      // wait anew.
      last_fold_ = now;
    }
    auto conn = acquire();
    if (!conn) return std::move(conn).error();
    // PASSIVE folds what it can without waiting for readers or writers, which suits work done
    // while the program is in use.
    auto folded = checkpoint(*conn.value(), "PASSIVE");
    release(std::move(conn).value(), false);
    if (!folded) return std::move(folded).error();
    // A reader on an older snapshot keeps part of the log: the next pass tries again.
    if (*folded) folded_turns_ = turns;
    return *folded;
  }

  Result<Db::RowOrder> kept_row_order(const std::string& key, std::chrono::milliseconds keep,
                                      const std::function<Result<std::vector<std::int64_t>>()>& read) {
    // Nothing comes back while a write is under way. The kept order is then not used, and the new
    // one is not kept either.
    const auto before = gate_->turns_if_idle();
    {
      std::lock_guard lock(order_mu_);
      const bool fresh = before && kept_.rows && kept_.key == key && kept_.turns == *before &&
                         std::chrono::steady_clock::now() - kept_.at < keep;
      if (fresh) return kept_.rows;
      // Dropped before reading, so a failed read leaves nothing old behind and the two orders do
      // not both take up memory here.
      kept_ = {};
    }
    // Runs without `order_mu_`, so a slow read does not block other callers. Two of them may then
    // read the same order at the same time.
    auto rows = std::make_shared<const std::vector<std::int64_t>>(QTRY(read()));
    const auto after = gate_->turns_if_idle();
    // Equal counts mean that no turn ended during the read and none was open at either end. If it
    // starts at 7 and a write ends meanwhile, the count is 8: the rows are returned but not kept.
    if (before && after == before) {
      std::lock_guard lock(order_mu_);
      kept_ = {key, *before, std::chrono::steady_clock::now(), rows};
    }
    return Db::RowOrder(std::move(rows));
  }

  // Connections in use are left alone (a connection serves one thread at a time), and so is
  // the one a background task keeps using. A row order kept as long goes too.
  std::int64_t shed_idle_caches(std::chrono::milliseconds quiet) {
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(order_mu_);
      if (now - kept_.at >= quiet) kept_ = {};
    }
    std::lock_guard lock(mu_);
    std::int64_t freed = 0;
    for (const auto& c : idle_) {
      // Passes over connections used lately and those already emptied since their last use. A new
      // use moves `last_used_` on, which makes the connection eligible again.
      if (now - c->last_used_ < quiet || c->shed_after_ == c->last_used_) continue;
      c->shed_after_ = c->last_used_;
      // Adds the size before and takes off the size after: 2,000,000 bytes shrinking to 100,000
      // count as 1,900,000 freed. `mu_` is held throughout, so the connection cannot be leased
      // meanwhile.
      freed += cache_bytes(c->handle());
      sqlite3_db_release_memory(c->handle());
      freed -= cache_bytes(c->handle());
    }
    return freed;
  }

private:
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
    // `open_count_` includes a connection another thread is still opening, so the wait covers that
    // one as well.
    return cv_.wait_for(lock, wait, [&] { return open_count_ == static_cast<int>(idle_.size()); });
  }

  // Answers whether the whole log went into the database file.
  static Result<bool> checkpoint(Connection& conn, const char* mode) {
    sqlite3_stmt* st = nullptr;
    std::string sql = fmt::format("PRAGMA wal_checkpoint({})", mode);
    // Prepared directly and not through the connection's cache, so a checkpoint pushes no caller's
    // statement out.
    int rc = sqlite3_prepare_v2(conn.handle(), sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(conn.handle(), rc));
    rc = sqlite3_step(st);
    bool whole = false;
    // A row of 0, 12, 12 means the whole log was folded, while 0, 12, 9 means three frames stayed
    // behind. Outside WAL mode both frame counts are -1, which also counts as whole.
    if (rc == SQLITE_ROW) {
      // busy, frames in the log, frames folded; -1 frames when the file is not in WAL mode
      whole = sqlite3_column_int(st, 0) == 0 && sqlite3_column_int(st, 1) == sqlite3_column_int(st, 2);
      rc = sqlite3_step(st);
    }
    // Finalized ahead of the check, so the statement is released on success and failure alike.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return AppError::db(sqlite_error(conn.handle(), rc));
    return whole;
  }

  // The caller holds `mu_`. The idle timeout is applied here alone, during an acquire, so a pool
  // nobody asks keeps its old connections open.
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
  std::shared_ptr<WriteGate> gate_;
  // The pool holds the owning pointer, so the hook ends with the pool and the registry's weak
  // pointer expires.
  std::shared_ptr<DamageHook> damage_ = std::make_shared<DamageHook>();
  // One row order with the state it was read in: its key, the number of ended turns and the time.
  // Another key replaces it.
  struct KeptOrder {
    std::string key;
    std::uint64_t turns = 0;
    std::chrono::steady_clock::time_point at{};
    Db::RowOrder rows;
  };
  // Guards `kept_` apart from `mu_`, and the two are not held together.
  std::mutex order_mu_;
  KeptOrder kept_;
  // Guards the connection list, the counts, the queue, the three flags and `last_fold_`.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
  // Leased and idle connections together with those being opened, so the number out on lease is
  // this less the size of `idle_`.
  int open_count_ = 0;
  TicketQueue queue_;  // first come, first served
  bool closed_ = false;  // quitting: no connection is handed out again
  bool paused_ = false;  // the file is being replaced: callers wait
  bool unfolded_ = false;  // the last close could not fold the log whole
  // The gate's turn count at the last whole fold. Starting at 0 matches a gate on which no turn
  // has ended, where there is nothing to fold.
  std::atomic<std::uint64_t> folded_turns_{0};
  std::chrono::steady_clock::time_point last_fold_ = std::chrono::steady_clock::now();
};

// ---------------------------------------------------------------- Lease

Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}
// Leaves the source without a connection, so its destructor hands nothing back.
Lease::Lease(Lease&& o) noexcept : pool_(std::move(o.pool_)), conn_(std::move(o.conn_)) {}
Lease& Lease::operator=(Lease&& o) noexcept {
  if (this != &o) {
    // The connection held so far goes back before the new one is taken over; dropping it would
    // leave it counted as open for good.
    if (conn_ && pool_) pool_->release(std::move(conn_), false);
    pool_ = std::move(o.pool_);
    conn_ = std::move(o.conn_);
  }
  return *this;
}
Lease::~Lease() {
  if (conn_ && pool_) pool_->release(std::move(conn_), false);
}
// For a connection whose state is in doubt: it is closed instead of reused. The lease is empty
// afterwards, so the destructor does not release it a second time.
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
    // The inner scope returns the connection to the pool before the Db is handed out, ready for
    // the first caller.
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

Result<WriteTurn> Db::take_write_turn() const {
  if (!pool_) return AppError::db("database is not open");
  return pool_->take_write_turn();
}

// Needs an opened Db: the pool is dereferenced directly. The other forwarders answer for a Db
// without a pool, some with an error and some with a neutral value such as 0.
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

Result<Db::RowOrder> Db::kept_row_order(const std::string& key, std::chrono::milliseconds keep,
                                        const std::function<Result<std::vector<std::int64_t>>()>& read) const {
  if (!pool_) return AppError::db("database is not open");
  return pool_->kept_row_order(key, keep, read);
}

Result<bool> Db::fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const {
  if (!pool_) return false;
  return pool_->fold_log(quiet, longest);
}
int Db::open_connections() const { return pool_ ? pool_->open_count() : 0; }
void Db::on_damage(std::function<void(const std::string& error)> listener) const {
  if (pool_) pool_->on_damage(std::move(listener));
}
std::size_t Db::waiting_callers() const { return pool_ ? pool_->waiting_callers() : 0; }
bool Db::holding_back() const { return pool_ && pool_->holding_back(); }

// ---------------------------------------------------------------- Tx

Tx& Tx::operator=(Tx&& o) noexcept {
  if (this != &o) {
    // A transaction still open in the target is undone first, which also gives back its connection
    // and turn.
    rollback();
    turn_ = std::move(o.turn_);
    lease_ = std::move(o.lease_);
    open_ = o.open_;
    // The source no longer counts as open, so its destructor cannot roll back the transaction that
    // has moved here.
    o.open_ = false;
  }
  return *this;
}

Tx::~Tx() { rollback(); }

// The connection goes back to the pool first, then the next writer gets its turn.
void Tx::finish() {
  open_ = false;
  // Assigning an empty lease is what sends the connection back, through the move assignment of
  // Lease.
  lease_ = Lease();
  turn_.release();
}

void Tx::rollback() {
  // Already committed, rolled back or moved from: there is nothing to undo, so calling this again,
  // as the destructor does, is harmless.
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
    // The text is taken before the rollback, whose own call would replace the handle's message. A
    // failed COMMIT can leave the transaction open, so it is undone here and the Tx is finished
    // either way.
    std::string err = sqlite_error(lease_->handle(), rc);
    rollback();
    return AppError::db(err);
  }
  finish();
  return {};
}

Result<Tx> db_begin_transaction(const Db& db) {
  // The turn first, then a connection: a writer waiting for its turn holds none that readers need.
  auto turn = QTRY(db.take_write_turn());
  auto lease = QTRY(db.acquire());
  // IMMEDIATE takes SQLite's write lock now, so a clash with another process shows up here and not
  // at a later statement. On failure the locals go in reverse order, the connection before the
  // turn.
  int rc = sqlite3_exec(lease->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return AppError::db(sqlite_error(lease->handle(), rc));
  return Tx(std::move(lease), std::move(turn));
}

// ---------------------------------------------------------------- Row

std::size_t Row::index_of(std::string_view column) const {
  // Compares names exactly and takes the first match. In a join that returns two columns called
  // `id`, the second needs an alias to be reached by name.
  for (std::size_t i = 0; i < names_->size(); ++i)
    if ((*names_)[i] == column) return i;
  throw DecodeError(fmt::format("no column found for name: {}", column));
}
const DbValue& Row::get(std::string_view column) const { return values_[index_of(column)]; }
bool Row::has(std::string_view column) const {
  return std::find(names_->begin(), names_->end(), column) != names_->end();
}
bool Row::is_null(std::string_view column) const { return get(column).index() == 0; }

namespace {
[[noreturn]] void mismatch(std::string_view column, const char* want, const DbValue& v) {
  throw DecodeError(fmt::format("error occurred while decoding column \"{}\": mismatched types; expected {}, "
                                "found SQL type {}",
                                column, want, storage_class_name(v)));
}
}  // namespace

// Text that is not well-formed UTF-8 (a flipped bit, a file written by another program) reads
// with U+FFFD for each bad byte: one such value must not fail the read of every row around it.
std::string Row::readable(std::string_view column, const std::string& s) const {
  if (utf8::valid(s)) return s;
  // The log entry names the row by its `id` column when the query selected one as text; otherwise
  // the id stays empty and the column stands in for it.
  std::string id;
  if (has("id"))
    if (auto* v = std::get_if<std::string>(&get("id"))) id = *v;
  note_unreadable_text(column, id);
  return utf8::sanitize(s);
}

void note_unreadable_text(std::string_view column, std::string_view row_id) {
  static std::mutex mu;
  static auto* named = new std::unordered_set<std::string>();
  constexpr std::size_t kMostNamed = 1000;
  // The key is the row's id alone, so a second bad column in the same row is not logged again.
  std::string key = row_id.empty() ? "column " + std::string(column) : std::string(row_id);
  std::lock_guard lock(mu);
  // Keys 1 to 1000 are logged one by one. Key 1001 brings the size to 1001 and logs the closing
  // message once; after that the size check returns first and the set stops growing.
  if (named->size() > kMostNamed || !named->insert(key).second) return;
  if (named->size() > kMostNamed) {
    log::warn(kDbTarget, "more rows hold text that is not valid UTF-8; they are not named one by one");
    return;
  }
  log::warn(kDbTarget, "a row holds text that is not valid UTF-8; it is shown with U+FFFD for the bad bytes",
            {{"column", column}, {"id", utf8::echo(utf8::sanitize(row_id))}});
}

// A NULL reaching a non-optional reader reads as the empty value, as the stores expect.
std::string Row::text(std::string_view c) const {
  const auto& v = get(c);
  if (auto* s = std::get_if<std::string>(&v)) return readable(c, *s);
  if (v.index() == 0) return {};
  mismatch(c, "text", v);
}
std::optional<std::string> Row::opt_text(std::string_view c) const {
  const auto& v = get(c);
  if (v.index() == 0) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v)) return readable(c, *s);
  mismatch(c, "text", v);
}
// Takes values stored as INTEGER. A REAL or TEXT value is a mismatch and is not converted, while
// NULL reads as 0.
std::int64_t Row::i64(std::string_view c) const {
  const auto& v = get(c);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (v.index() == 0) return 0;
  mismatch(c, "integer", v);
}
std::optional<std::int64_t> Row::opt_i64(std::string_view c) const {
  const auto& v = get(c);
  if (v.index() == 0) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  mismatch(c, "integer", v);
}
double Row::f64(std::string_view c) const {
  const auto& v = get(c);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (v.index() == 0) return 0.0;
  mismatch(c, "real", v);
}
// NULL is a mismatch here too, unlike in the text and number readers.
std::vector<std::uint8_t> Row::blob(std::string_view c) const {
  const auto& v = get(c);
  if (auto* b = std::get_if<Blob>(&v)) return b->bytes;
  mismatch(c, "blob", v);
}
std::string Row::text_at(std::size_t i) const {
  // An index past the last column makes at() throw.
  const auto& v = values_.at(i);
  if (auto* s = std::get_if<std::string>(&v)) return readable(names_->at(i), *s);
  if (v.index() == 0) return {};
  mismatch(names_->at(i), "text", v);
}
std::optional<std::string> Row::opt_text_at(std::size_t i) const {
  if (values_.at(i).index() == 0) return std::nullopt;
  return text_at(i);
}
std::int64_t Row::i64_at(std::size_t i) const {
  const auto& v = values_.at(i);
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (v.index() == 0) return 0;
  mismatch(names_->at(i), "integer", v);
}

// ---------------------------------------------------------------- running statements

namespace {
// Runs on each way out of a statement. The reset ends its read, so a connection going back to the
// pool does not hold on to an old snapshot, and it makes the cached statement ready for its next
// use.
struct ResetGuard {
  sqlite3_stmt* st;
  ~ResetGuard() {
    sqlite3_reset(st);
    // A reset keeps the bound values. Clearing them frees their copies and keeps them out of the
    // next run.
    sqlite3_clear_bindings(st);
  }
};

int bind_one(sqlite3_stmt* st, int idx, const DbValue& v) {
  switch (v.index()) {
    case 0: return sqlite3_bind_null(st, idx);
    case 1: return sqlite3_bind_int64(st, idx, std::get<1>(v));
    case 2: return sqlite3_bind_double(st, idx, std::get<2>(v));
    case 3: {
      const auto& s = std::get<3>(v);
      // TRANSIENT makes SQLite copy the bytes, so the value need not outlive the call. The length
      // is passed along, so text with a zero byte inside is bound whole.
      return sqlite3_bind_text64(st, idx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      const auto& b = std::get<4>(v).bytes;
      return sqlite3_bind_blob64(st, idx, b.data(), b.size(), SQLITE_TRANSIENT);
    }
  }
}

// Positional values go to ?1, ?2 ... in order, named ones to their :name. A statement gets one
// value per parameter: an extra value would be dropped and a missing one bound as NULL.
Status bind_all(sqlite3* h, sqlite3_stmt* st, const Stmt& stmt) {
  // This is the highest parameter number, so a query that uses ?1 twice still declares one
  // parameter and takes one value.
  int declared = sqlite3_bind_parameter_count(st);
  QUILLO_INVARIANT(static_cast<std::size_t>(declared) == stmt.args.size() + stmt.named_args.size(),
                   "a statement is given exactly one value per parameter");
  for (std::size_t i = 0; i < stmt.args.size() && static_cast<int>(i) < declared; ++i) {
    int rc = bind_one(st, static_cast<int>(i + 1), stmt.args[i]);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  }
  for (const auto& [name, value] : stmt.named_args) {
    // The name is looked up with its prefix, so it has to be given as `:day`, not `day`.
    int idx = sqlite3_bind_parameter_index(st, name.c_str());
    QUILLO_INVARIANT(idx != 0, "a named value names a parameter of its statement");
    if (idx == 0) continue;
    int rc = bind_one(st, idx, value);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  }
  return {};
}

DbValue column_value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
      // The text is fetched before its length: the first call may convert the value to UTF-8, and
      // the byte count then fits the converted form. Both are copied because the pointer ends with
      // the next step.
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
      // An empty blob comes back as a null pointer with length 0, which makes an empty range and
      // so an empty vector.
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      int n = sqlite3_column_bytes(st, i);
      return Blob{std::vector<std::uint8_t>(p, p + n)};
    }
    default: return std::monostate{};
  }
}
}  // namespace

Result<std::uint64_t> db_run(Connection& conn, const Stmt& stmt, const RowDecoder& on_row, std::size_t max_rows) {
  sqlite3* h = conn.handle();
  auto* st = QTRY(conn.prepare(stmt.sql));
  // Set up before binding, so a failed bind also leaves the cached statement clean for the next
  // caller.
  ResetGuard guard{st};
  QTRY(bind_all(h, st, stmt));
  // The names are read at the first row and shared by the rest. A Row copied out of the callback
  // therefore stays usable after the statement is reset.
  std::shared_ptr<std::vector<std::string>> names;
  std::size_t rows = 0;
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return AppError::db(sqlite_error(h, rc));
    // Without a decoder the statement still runs to its end, and `max_rows` plays no part.
    if (!on_row) continue;
    int n = sqlite3_column_count(st);
    if (!names) {
      names = std::make_shared<std::vector<std::string>>();
      names->reserve(n);
      for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(st, i));
    }
    std::vector<DbValue> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.push_back(column_value(st, i));
    // An exception from the callback ends the statement and becomes an error result, so a decoder
    // can throw without its callers having to catch.
    try {
      on_row(Row(names, std::move(values)));
    } catch (const std::exception& e) {
      return AppError::db(e.what());
    }
    // Checked after the row was delivered, so the single-row helpers pass 1 and stop after it. The
    // guard's reset then ends the unfinished statement.
    if (++rows >= max_rows) break;
  }
  // Meaningful after a statement that changes rows. A SELECT does not reset it, so what comes back
  // is the count of an earlier write on this connection.
  return static_cast<std::uint64_t>(sqlite3_changes64(h));
}

Result<std::uint64_t> db_run_stmt(Connection& conn, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row) {
  sqlite3* h = conn.handle();
  auto* st = QTRY(conn.prepare(stmt.sql));
  ResetGuard guard{st};
  QTRY(bind_all(h, st, stmt));
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return AppError::db(sqlite_error(h, rc));
    try {
      // The callback gets the raw statement and should just read its columns. Text and blob
      // pointers taken from it end with the next step.
      on_row(st);
    } catch (const std::exception& e) {
      return AppError::db(e.what());
    }
  }
  return static_cast<std::uint64_t>(sqlite3_changes64(h));
}

namespace {
// Runs `fn` on a pooled connection for one autocommit statement. A statement that writes runs in
// the process's write turn, like a transaction; the connection is put back while waiting for it.
template <class Fn>
auto autocommit(const Db& db, const Stmt& stmt, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  auto lease = QTRY(db.acquire());
  // Prepared here to ask SQLite whether the statement writes. The result stays in the cache, so
  // running it on this same connection does not compile it again.
  auto* st = QTRY(lease->prepare(stmt.sql));
  if (sqlite3_stmt_readonly(st)) return fn(*lease);
  lease = Lease();
  auto turn = QTRY(db.take_write_turn());
  // This may be another connection than the first, so `st` is not used past this point and `fn`
  // prepares the statement itself.
  lease = QTRY(db.acquire());
  return fn(*lease);
}
}  // namespace

Result<std::uint64_t> db_run(const Db& db, const Stmt& stmt, const RowDecoder& on_row, std::size_t max_rows) {
  return autocommit(db, stmt, [&](Connection& c) { return db_run(c, stmt, on_row, max_rows); });
}

Result<std::uint64_t> db_stream(const Db& db, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row) {
  return autocommit(db, stmt, [&](Connection& c) { return db_run_stmt(c, stmt, on_row); });
}

Status db_read_snapshot(const Db& db, const std::function<Status(Connection&)>& fn) {
  auto lease = QTRY(db.acquire());
  sqlite3* h = lease->handle();
  // A plain BEGIN reads nothing yet: the snapshot is fixed by the first read inside `fn`, and
  // later reads see that same state. No write turn is taken, so `fn` should not write.
  int rc = sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  // Ends the read however `fn` ends; a connection still inside a transaction is never reused.
  struct End {
    Lease& lease;
    std::optional<std::string> failed;
    // Lets now() be called directly, where a failure can still be reported, and again by the
    // destructor, which matters when `fn` throws.
    bool done = false;
    void now() {
      if (done) return;
      done = true;
      sqlite3* c = lease->handle();
      int rc = sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) failed = sqlite_error(c, rc);
      // Autocommit is off while a transaction is open. If COMMIT left it open, ROLLBACK is tried,
      // and a connection still stuck after that is closed.
      if (!sqlite3_get_autocommit(c)) {
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!sqlite3_get_autocommit(c)) lease.discard();
      }
    }
    ~End() { now(); }
  } end{lease, std::nullopt, false};
  Status s = fn(*lease);
  end.now();
  // An error from `fn` comes first; a failure to end the read is reported when `fn` itself
  // succeeded.
  if (s.ok() && end.failed) return AppError::db(*end.failed);
  return s;
}

Status db_exec_script(Connection& conn, const std::string& sql) {
  char* msg = nullptr;
  // Runs the statements one after another and stops at the first failure. Those before it keep
  // their effect unless a transaction surrounds them. No write turn is taken here.
  int rc = sqlite3_exec(conn.handle(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string err = sqlite_error(conn.handle(), rc, msg);
    sqlite3_free(msg);
    return AppError::db(err);
  }
  return {};
}

namespace {
template <class Fn>
auto with_conn(const Db& db, const Stmt& s, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  return autocommit(db, s, std::forward<Fn>(fn));
}
template <class Fn>
auto with_conn(Tx& tx, const Stmt&, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  QUILLO_INVARIANT(tx.open(), "a transaction is not used after commit() or rollback()");
  if (!tx.open()) return AppError::db("transaction is not open");
  // The transaction already holds the turn and a connection, so the statement runs on that
  // connection at once and sees the transaction's own uncommitted writes.
  return fn(tx.conn());
}

Result<std::uint64_t> execute_on(Connection& c, const Stmt& s) { return db_run(c, s, nullptr); }

// A NULL counts as 0, so SUM over no rows gives 0. A query that returns no row at all is an error.
Result<std::int64_t> scalar_on(Connection& c, const Stmt& s) {
  std::optional<std::int64_t> out;
  QTRY(db_run(c, s, [&](const Row& r) {
    const auto& v = r.at(0);
    if (auto* i = std::get_if<std::int64_t>(&v)) out = *i;
    else if (v.index() == 0) out = 0;
    else throw DecodeError(fmt::format("error occurred while decoding column 0: mismatched types; expected "
                                       "INTEGER, found {}", storage_class_name(v)));
  }, 1));
  if (!out) return AppError::db("no rows returned by a query that expected to return at least one row");
  return *out;
}

// A missing row and a NULL value both come back as nullopt, so the caller cannot tell them apart.
Result<std::optional<std::string>> opt_text_on(Connection& c, const Stmt& s) {
  std::optional<std::string> out;
  QTRY(db_run(c, s, [&](const Row& r) { out = r.opt_text_at(0); }, 1));
  return out;
}

// The Row is copied out and decoded later by the caller, outside the handler in db_run, so a wrong
// type then throws at the caller.
Result<std::optional<Row>> opt_row_on(Connection& c, const Stmt& s) {
  std::optional<Row> out;
  QTRY(db_run(c, s, [&](const Row& r) { out = r; }, 1));
  return out;
}

Result<std::vector<Row>> all_rows_on(Connection& c, const Stmt& s) {
  std::vector<Row> out;
  QTRY(db_run(c, s, [&](const Row& r) { out.push_back(r); }));
  return out;
}

Result<std::vector<std::string>> text_column_on(Connection& c, const Stmt& s) {
  std::vector<std::string> out;
  QTRY(db_run(c, s, [&](const Row& r) {
    // NULLs are left out, so the list can be shorter than the number of rows.
    if (auto t = r.opt_text_at(0)) out.push_back(std::move(*t));
  }));
  return out;
}
}  // namespace

// Each helper comes in two forms. Through Db each call stands alone, and another write may land
// between two of them; through Tx the calls succeed or fail together.
Result<std::uint64_t> db_execute(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return execute_on(c, s); }); }
Result<std::uint64_t> db_execute(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return execute_on(c, s); }); }
Result<std::int64_t> db_fetch_scalar(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return scalar_on(c, s); }); }
Result<std::int64_t> db_fetch_scalar(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return scalar_on(c, s); }); }
Result<std::optional<std::string>> fetch_optional_text(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return opt_text_on(c, s); }); }
Result<std::optional<std::string>> fetch_optional_text(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return opt_text_on(c, s); }); }
Result<std::optional<Row>> db_fetch_optional_row(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return opt_row_on(c, s); }); }
Result<std::optional<Row>> db_fetch_optional_row(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return opt_row_on(c, s); }); }
Result<std::vector<Row>> db_fetch_all_rows(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return all_rows_on(c, s); }); }
Result<std::vector<Row>> db_fetch_all_rows(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return all_rows_on(c, s); }); }
Result<std::vector<std::string>> db_fetch_text_column(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return text_column_on(c, s); }); }
Result<std::vector<std::string>> db_fetch_text_column(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return text_column_on(c, s); }); }

}  // namespace quillo
