/*
 * Lets tests drive code that uses the shell ports without a desktop. Each fake guards its state
 * with its own mutex, so calls may come from several threads; a test sets the answers, runs the
 * code, then reads back what was recorded. Public containers are read without that lock, so read
 * them once the calls that fill them are over.
 */
#pragma once
// Fakes of the shell's capture, connector-window and global-shortcut ports: they record what they
// were asked and answer what a test set.
#include <functional>
#include <map>
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/capture_ports.hpp"

namespace quillo::testing {

class FakeCaptureShell final : public CaptureShell {
public:
  void set_clipboard(std::optional<std::string> text, bool by_app = false) {
    std::lock_guard lock(mu_);
    clip_ = {std::move(text), by_app};
    // Counted even before count_changes is called, so the first number a caller sees may already
    // be above zero; only differences between readings matter.
    ++changes_;
  }
  ClipboardText read_clipboard() override {
    std::lock_guard lock(mu_);
    ++reads_;
    return clip_;
  }
  // Like a shell that cannot tell when the clipboard changed hands, until told it can.
  void count_changes() {
    std::lock_guard lock(mu_);
    counting_ = true;
  }
  std::optional<std::uint64_t> clipboard_changes() override {
    std::lock_guard lock(mu_);
    return counting_ ? std::optional<std::uint64_t>(changes_) : std::nullopt;
  }
  int reads() const {
    std::lock_guard lock(mu_);
    return reads_;
  }
  void show_capture_window() override { record("show capture"); }
  void hide_window(std::string_view label) override { record("hide " + std::string(label)); }
  void show_result_window() override { record("show result"); }
  std::vector<DisplayGeometry> displays() override {
    std::lock_guard lock(mu_);
    return displays_;
  }
  void set_displays(std::vector<DisplayGeometry> d) {
    std::lock_guard lock(mu_);
    displays_ = std::move(d);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  int count(const std::string& call) const {
    std::lock_guard lock(mu_);
    // Matches the whole text, so a hidden window is counted as "hide " followed by its label.
    return int(std::count(calls_.begin(), calls_.end(), call));
  }

private:
  // Takes mu_ itself, and the mutex is not recursive: never call it with the lock held.
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mu_;
  ClipboardText clip_;
  bool counting_ = false;
  std::uint64_t changes_ = 0;
  int reads_ = 0;
  std::vector<std::string> calls_;
  std::vector<DisplayGeometry> displays_;
};

class FakeConnectorWindows final : public ConnectorWindows {
public:
  Status open(const ConnectorWindowRequest& request) override {
    std::lock_guard lock(mu_);
    requests.push_back(request);
    // Labels form a set: opening one label twice leaves two requests but one open window.
    open_.insert(request.label);
    return {};
  }
  void close(std::string_view label) override {
    std::lock_guard lock(mu_);
    // Noted even when no window of that label is open.
    closed.push_back(std::string(label));
    open_.erase(std::string(label));
  }
  bool is_open(std::string_view label) override {
    std::lock_guard lock(mu_);
    return open_.count(std::string(label)) > 0;
  }
  std::size_t open_count() override {
    std::lock_guard lock(mu_);
    return open_.size();
  }
  // The user closed the window: no command was told.
  void vanish(const std::string& label) {
    // Leaves closed untouched, so a test can tell this from a close the code asked for.
    std::lock_guard lock(mu_);
    open_.erase(label);
  }
  std::vector<ConnectorWindowRequest> requests;
  std::vector<std::string> closed;

private:
  std::mutex mu_;
  std::set<std::string> open_;
};

class FakeShortcuts final : public GlobalShortcuts {
public:
  Status bind(const std::string& grab, std::function<void()> on_press) override {
    std::lock_guard lock(mu_);
    // Both refusals come before any change: a failed bind leaves bound and log as they were. With
    // no_display set, taken is not looked at.
    if (no_display) return AppError::unsupported("global shortcuts are not supported on this display");
    if (taken.count(grab)) return AppError::bad_input("held by another program");
    bound[grab] = std::move(on_press);
    log.push_back("bind " + grab);
    return {};
  }
  void unbind(const std::string& grab) override {
    std::lock_guard lock(mu_);
    bound.erase(grab);
    log.push_back("unbind " + grab);
  }
  void press(const std::string& grab) {
    std::function<void()> f;
    {
      std::lock_guard lock(mu_);
      // Copied out so the handler runs without the lock and may itself bind or unbind. A grab that
      // is not bound makes at() throw std::out_of_range.
      f = bound.at(grab);
    }
    f();
  }
  std::map<std::string, std::function<void()>> bound;
  std::set<std::string> taken;
  bool no_display = false;  // a display without a key grabber
  std::vector<std::string> log;

private:
  std::mutex mu_;
};

}  // namespace quillo::testing
