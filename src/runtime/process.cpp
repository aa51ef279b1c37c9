/*
 * Starts child processes and either collects their output or lets them run on. A collected run
 * opens pipes, starts the child through posix_spawn or through a fork that ties it to this
 * process, and closes its own copies of the child's pipe ends. One poll loop then feeds input and
 * gathers both outputs until they close, the deadline passes or the caller asks to stop. After
 * that the child is reaped and its status decoded. A detached start leaves the reaping to the
 * blocking pool.
 */
#include "runtime/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "runtime/runtime.hpp"

extern char** environ;

namespace quillo::runtime {

namespace {

// Writing to a child that has gone must fail with EPIPE, not end this process.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Owns one descriptor. The value -1 means closed, which makes close() repeatable and tells the
// poll loop that a stream has ended.
struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
  bool open() {
    int fds[2];
    // Close-on-exec keeps these ends out of children that other threads start meanwhile; an
    // inherited write end would hold back end of file here.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.fd = fds[0];
    write.fd = fds[1];
    return true;
  }
};

// The pointers borrow from `program` and `args`, which must outlive the returned vector. The
// closing null is what exec needs to find the end.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Children get the default SIGPIPE back.
void default_signals(posix_spawnattr_t* attr) {
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(attr, &def);
  // A signal mask survives exec, so without an empty one the child would keep whatever the calling
  // thread had blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// A child that the system kills when this process ends: posix_spawn cannot ask for that, so a
// fork does what its file actions would, then asks for it before the program runs. Answers the
// child's pid, or -1 with the error in `error` (the program's own when it could not be run).
pid_t spawn_ending_with_parent(const ProcessRequest& request, int in_fd, int out_fd, int err_fd, char* const* argv,
                               int& error) {
  // Carries the child's errno back. A successful exec closes the write end, so the parent reads
  // end of file; a failure sends one int first.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    // Only calls safe after a fork from here to the exec.
    auto fail = [&](int e) {
      (void)!::write(report[1], &e, sizeof e);
      ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // If the parent ended before prctl took effect, no death signal would come, so a changed
    // parent pid ends the child here.
    if (::getppid() != parent) ::_exit(127);
    int in = request.input_file ? ::open(request.input_file->c_str(), O_RDONLY)
             : request.input    ? in_fd
                                : ::open("/dev/null", O_RDONLY);
    int out = request.output_file ? ::open(request.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : out_fd;
    if (in < 0 || out < 0) fail(errno);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_fd, 2) < 0) fail(errno);
    if (request.cwd && ::chdir(request.cwd->c_str()) != 0) fail(errno);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(request.program.c_str(), argv, environ);
    // Reached only when execve failed, as a successful one does not return.
    fail(errno);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &e, sizeof e);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole int means the program never ran. The child is reaped here because the caller gets -1
  // and has no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof e)) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    error = e;
    return -1;
  }
  return pid;
}

// Exit code 3 gives 3, and death by SIGKILL (9) gives -9.
int decode_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
  return -1;
}

}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
  ignore_sigpipe();
  ProcessResult r;
  auto fail = [&](ProcessResult::Failure f, int err) {
    r.failure = f;
    r.error = std::strerror(err);
    return r;
  };
  Pipe in, out, err;
  // The output pipe is opened even when an output file is set. The child then gets no copy of it,
  // so closing our write end below makes it read as ended at once.
  if ((request.input && !request.input_file && !in.open()) || !out.open() || !err.open()) return fail(ProcessResult::Failure::Spawn, errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.input_file) posix_spawn_file_actions_addopen(&actions, 0, request.input_file->c_str(), O_RDONLY, 0);
  else if (request.input) posix_spawn_file_actions_adddup2(&actions, in.read.fd, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (request.output_file)
    posix_spawn_file_actions_addopen(&actions, 1, request.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  else
    posix_spawn_file_actions_adddup2(&actions, out.write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.fd, 2);
  // File actions run in the order added: relative input and output files resolve against this
  // process's folder, a relative program path against `cwd`. The fork path keeps the same order.
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  default_signals(&attr);

  auto argv = argv_of(request.program, request.args);
  pid_t pid = -1;
  int rc = 0;
  if (request.end_with_parent) {
    pid = spawn_ending_with_parent(request, in.read.fd, out.write.fd, err.write.fd, argv.data(), rc);
  } else {
    rc = ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(ProcessResult::Failure::Spawn, rc);
  // Until these copies are closed, the output pipes could not reach end of file, and a write to a
  // child that has gone would not give EPIPE.
  in.read.close();
  out.write.close();
  err.write.close();

  const std::string input = request.input_file ? std::string() : request.input.value_or("");
  std::size_t written = 0;
  // Non-blocking, because a blocking write of a large input could wait on a child that is itself
  // waiting for its output to be read.
  if (request.input && !request.input_file) {
    ::fcntl(in.write.fd, F_SETFL, O_NONBLOCK);
    if (input.empty()) in.write.close();
  }
  auto deadline = request.timeout ? std::optional(std::chrono::steady_clock::now() + *request.timeout) : std::nullopt;
  bool timed_out = false, stopped = false;
  int input_error = 0;
  char buf[65536];
  // Ends when both outputs close, not when the child exits, so a grandchild that inherited them
  // keeps the loop going.
  while (out.read.fd >= 0 || err.read.fd >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.read.fd >= 0) { fds[n] = {out.read.fd, POLLIN, 0}; out_i = n++; }
    if (err.read.fd >= 0) { fds[n] = {err.read.fd, POLLIN, 0}; err_i = n++; }
    if (in.write.fd >= 0) { fds[n] = {in.write.fd, POLLOUT, 0}; in_i = n++; }
    // Wakes a quiet loop so the deadline and `stop` are still checked; a limit may thus be noticed
    // about 200 ms late.
    int wait_ms = 200;
    if (::poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
    if (deadline && std::chrono::steady_clock::now() > *deadline) {
      ::kill(pid, SIGKILL);
      timed_out = true;
      break;
    }
    if (request.stop && request.stop()) {
      ::kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    // One read per round. A hangup is read too, since data may still be buffered; only end of file
    // or a real error closes the stream, and EINTR leaves it for the next round.
    auto drain = [&](int i, Fd& fd, std::string& sink) {
      if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = ::read(fd.fd, buf, sizeof buf);
      if (got > 0) sink.append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR) fd.close();
    };
    drain(out_i, out.read, r.out);
    drain(err_i, err.read, r.err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(in.write.fd, input.data() + written, input.size() - written);
      // A write may be partial: if 65536 of 100000 bytes fit, the next round goes on from offset
      // 65536.
      if (put > 0) written += static_cast<std::size_t>(put);
      else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        // A child that quit without reading tells more through its exit status.
        if (errno != EPIPE) input_error = errno;
        in.write.close();
      }
      if (written == input.size()) in.write.close();
    }
  }
  // After an early break the input may still be open; a child reading it would otherwise wait for
  // more while waitpid waits for the child.
  in.write.close();
  int wstatus = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &wstatus, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) return fail(ProcessResult::Failure::Wait, errno);
  r.status = decode_status(wstatus);
  // The status and the output gathered before a kill stay in the result beside the failure.
  if (timed_out) {
    r.failure = ProcessResult::Failure::Wait;
    r.error = "the program did not finish in time";
  } else if (stopped) {
    r.failure = ProcessResult::Failure::Wait;
    r.error = "the program was stopped";
  } else if (input_error) {
    r.failure = ProcessResult::Failure::Input;
    r.error = std::strerror(input_error);
  }
  return r;
}

Status spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  ignore_sigpipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard input is replaced; the program shares this process's standard output and error.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  default_signals(&attr);
  auto argv = argv_of(program, args);
  pid_t pid = -1;
  // A bare name is searched for on PATH, while one with a slash is used as a path.
  int rc = program.find('/') == std::string::npos
               ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
               : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return AppError::io(std::strerror(rc));
  // Without this wait the ended child would remain a zombie for as long as this process runs.
  post_blocking([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return {};
}

std::optional<std::string> find_on_path(const std::string& name, const std::optional<std::string>& path_value) {
  if (!path_value || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  const std::string& p = *path_value;
  // `start` passes the size only after the last entry, which has no colon behind it. Empty entries
  // are skipped: "/bin::/opt" tries /bin, then /opt.
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      struct stat st {};
      // Folders usually carry the execute bit too, hence the regular file test; stat follows
      // symbolic links, so a link to a program counts.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace quillo::runtime
