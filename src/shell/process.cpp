// The process control the updater uses: the program file this process started from, and a
// restart by exec in place of this process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/process_control.hpp"
#include "log/log.hpp"
#include "shell/database_windows.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

class ExecProcessControl final : public ProcessControl {
public:
  ExecProcessControl(Shell& shell, std::filesystem::path exe, std::vector<std::string> args)
      : shell_(shell), exe_(std::move(exe)), args_(std::move(args)) {}

  std::filesystem::path executable() const override { return exe_; }

  // Main thread (an inline command). The single-instance name is given up first, or the new
  // process would find it taken and hand itself over to this dying one.
  Status restart() override {
    if (exe_.empty()) return AppError::io("the program file is not known");
    if (shell_.gtk_app) {
      GApplication* app = G_APPLICATION(shell_.gtk_app);
      GDBusConnection* bus = g_application_get_dbus_connection(app);
      const char* id = g_application_get_application_id(app);
      if (bus && id) {
        g_autoptr(GVariant) released = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      }
    }
    log::info(kLogTarget, "restarting");
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    if (argv.empty()) argv.push_back(const_cast<char*>(exe_.c_str()));
    argv.push_back(nullptr);
    // The new process opens the file afresh; this one leaves it whole first.
    close_database_at_quit(shell_.app);
    ::execv(exe_.c_str(), argv.data());
    shell_.app.db.reopen();
    return AppError::io(std::string("the program could not be started again: ") + std::strerror(errno));
  }

private:
  Shell& shell_;
  std::filesystem::path exe_;
  std::vector<std::string> args_;
};

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      out.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

void register_process_control(Shell& shell) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe.clear();
  shell.app.manage<ProcessControl>(std::make_shared<ExecProcessControl>(shell, exe, own_arguments()));
}

}  // namespace quillo::shell
