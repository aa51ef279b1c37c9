#pragma once
// The pool of SQLite connections to one file: leases handed out first come first served, turns
// to write taken in the order asked for, transactions that roll back unless committed, and the
// care of the file (fold of the write log, close at quit, swap of the file, damage heard).
// Every failure is AppError::Db.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/invariant.hpp"
#include "model/error.hpp"

struct sqlite3;

namespace quillo {

// The files SQLite may keep beside a database file.
inline constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// A quit asked for while the app starts: from then on no connection waits for a lock another
// program holds (SQLite's busy wait) and no upgrade waits for another process's, so the start
// ends at once instead of after the wait. For the whole process; never taken back.
void stop_lock_waits();
bool lock_waits_stopped();

struct PoolOptions {
  int max_connections = 8;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds busy_timeout{5'000};
  std::chrono::seconds idle_timeout{600};
  std::chrono::seconds max_lifetime{1800};
  std::size_t statement_cache = 100;
  // Each time commits have added this many pages to the write log, a thread of the pool's own
  // folds it into the file (a passive checkpoint) while commands go on; no command ever folds the
  // log itself, in its commit and its turn to write. 0: the log is folded only by fold_log and close.
  int fold_pages = 1000;
  // Once the log holds this many pages, that thread also starts it over from its beginning, which
  // commits and reads that never pause would not let SQLite do: reads not yet begun wait for the
  // ones under way (at most `log_restart_wait`; a later try waits for twice as much more log),
  // and the thread takes the next turn to write for as long as it takes to fold the rest of the
  // log. 0: the log only starts over when SQLite finds a moment itself.
  int log_limit_pages = 4000;
  std::chrono::milliseconds log_restart_wait{500};
  // How a turn's commits are flushed to the disk once the turn has ended, answering whether they
  // got there (tests watch it); none: the write log is flushed with fdatasync.
  std::function<bool(const std::filesystem::path& file)> flush_log;
};

class Pool;
class Connection;
class WriteGate;

// One turn to write to a database file. Writers in the process take turns, first come first
// served: a transaction takes its turn before BEGIN IMMEDIATE and a single statement that writes
// takes one before it runs, so no writer ever waits in SQLite's busy handler (which gives up with
// "database is locked"). Readers take no turn. Released when the turn ends.
class WriteTurn {
public:
  WriteTurn() = default;
  explicit WriteTurn(std::shared_ptr<WriteGate> gate) : gate_(std::move(gate)) {}
  WriteTurn(WriteTurn&& o) noexcept : gate_(std::move(o.gate_)) {}
  WriteTurn& operator=(WriteTurn&& o) noexcept;
  ~WriteTurn() { release(); }
  explicit operator bool() const { return gate_ != nullptr; }
  // Ends the turn, then waits until what it committed is on the disk; false when the disk failed
  // that flush (the writes are made: see Db::on_flush_failed).
  bool release();

private:
  std::shared_ptr<WriteGate> gate_;
};

// A leased connection; returned to the pool when the lease ends.
class Lease {
public:
  Lease() = default;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn);
  Lease(Lease&&) noexcept;
  Lease& operator=(Lease&&) noexcept;
  ~Lease();
  Connection* operator->() const { return conn_.get(); }
  Connection& operator*() const { return *conn_; }
  explicit operator bool() const { return conn_ != nullptr; }
  void discard();  // close instead of returning (after a failed rollback)

private:
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> conn_;
};

// The database state shared by every command and background task. Copies share one pool.
class Db {
public:
  Db() = default;
  static Result<Db> open(const std::filesystem::path& file, PoolOptions options = {});
  Result<Lease> acquire() const;
  // A connection to prepare a statement on before it is known whether it reads or writes: handed
  // out even while reads wait for the log to start over. A statement that reads is run on one
  // from acquire() while they wait (holding_reads_back).
  Result<Lease> acquire_to_prepare() const;
  bool holding_reads_back() const;
  // Waits (at most the pool's acquire timeout) for this process's turn to write to the file.
  // A thread that already holds the turn is refused at once rather than waiting for itself.
  Result<WriteTurn> take_write_turn() const;
  const std::filesystem::path& path() const;
  int open_connections() const;
  // Callers waiting for a connection (reads held back while the log starts over among them), and
  // whether a close or a swap of the file holds new ones back: what tests wait for instead of a
  // guessed time.
  std::size_t waiting_callers() const;
  // Callers waiting for a turn to write (the one holding it not counted).
  std::size_t waiting_writers() const;
  bool holding_back() const;

  // At quit: no connection is handed out any more; once the leased ones are back (at most `wait`)
  // the log is folded into the file with a TRUNCATE checkpoint and every connection is closed, so
  // "db.sqlite" alone holds everything. Fails when the log could not be folded whole.
  Status close(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;
  // Whether close was called (and not undone), and whether its fold failed; such a close is
  // tried again by the next call.
  enum class CloseState { Open, Whole, Unfolded };
  CloseState close_state() const;
  // Folds the whole log into the file now (a TRUNCATE checkpoint); answers whether it all went in.
  Result<bool> fold_whole_log() const;
  // Undoes close (a restart whose exec failed runs on).
  void reopen() const;
  // Swaps the file under the pool: takes the write turn, holds new callers back, waits (at most
  // `wait`) for every leased connection, closes them all, runs `swap`, and lets callers on, who
  // then open connections to whatever file lies at the path.
  Status replace_file(const std::function<Status()>& swap,
                      std::chrono::milliseconds wait = std::chrono::seconds(30)) const;
  // When something was written since the last fold, and either nothing for `quiet` or no fold
  // for `longest` (writes that never pause, such as a running Jolt's), a passive checkpoint folds
  // the log into the file without holding up readers or writers; a log that is still past
  // PoolOptions::log_limit_pages is then started over by the pool's own thread. Answers whether
  // the whole log was folded.
  Result<bool> fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const;
  // Folds the pool's own thread made because the log grew past PoolOptions::fold_pages, and the
  // times it started the log over past PoolOptions::log_limit_pages.
  std::uint64_t growth_folds() const;
  std::uint64_t logs_started_over() const;
  // Each connection left idle for `quiet` hands back the pages it keeps cached, once per idle
  // spell; it reads them again from the file (mostly from the system's cache) when next used.
  // Answers the bytes handed back.
  std::int64_t shed_idle_caches(std::chrono::milliseconds quiet) const;
  // A number that changes whenever a turn to write to the file ends, and that no other file and
  // no later opening of this one shares; none while a turn is held. A read between two equal
  // marks saw no write.
  std::optional<std::uint64_t> write_mark() const;
  // Hears each failure by which a statement finds the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB),
  // with its error text, on the thread that ran it. One listener; a later one replaces it.
  void on_damage(std::function<void(const std::string& error)> listener) const;
  // Hears each flush of the write log that the disk failed, once per flush (it may have covered
  // several writers' commits), on the thread that flushed. Those writes are made all the same and
  // answered so: they are in the log, which every read and the file after a restart hold; only a
  // power cut or the disk's failure may lose them. One listener for the file; a later one replaces it.
  void on_flush_failed(std::function<void()> listener) const;
  explicit operator bool() const { return pool_ != nullptr; }

private:
  std::shared_ptr<Pool> pool_;
};

// An open transaction on one connection. BEGIN IMMEDIATE takes the write lock up front, so a
// read-then-write under WAL never fails with a stale snapshot. Dropped uncommitted: rolled back.
class Tx {
public:
  Tx() = default;
  explicit Tx(Lease lease, WriteTurn turn = {})
      : turn_(std::move(turn)), lease_(std::move(lease)), open_(true) {}
  Tx(Tx&& o) noexcept
      : turn_(std::move(o.turn_)), lease_(std::move(o.lease_)), open_(std::exchange(o.open_, false)) {}
  Tx& operator=(Tx&&) noexcept;
  ~Tx();
  Connection& conn() {
    QUILLO_INVARIANT(open_, "a transaction is not used after commit() or rollback()");
    return *lease_;
  }
  bool open() const { return open_; }
  Status commit();
  void rollback();

private:
  bool finish();
  WriteTurn turn_;  // declared first: released after the connection has gone back
  Lease lease_;
  bool open_ = false;
};

Result<Tx> db_begin_transaction(const Db& db);
inline Status db_commit_transaction(Tx& tx) { return tx.commit(); }

// The SQLite handle of a leased connection, for the calls this layer does not wrap.
sqlite3* db_handle(Connection& conn);

}  // namespace quillo
