#pragma once
// The application handle every command and background task receives: the database, the event
// sink, the clock, the data folder and the shared state objects registered at set-up.
#include <any>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "app/events.hpp"
#include "db/db.hpp"
#include "model/clock.hpp"

namespace quillo {

struct App {
  App() = default;
  // The state goes first, while the database, the sink and the clock are whole: threads that its
  // objects stop on the way (the timer's ticks) may still use them, and find no state meanwhile.
  ~App() {
    std::unordered_map<std::type_index, std::any> leaving;
    {
      std::lock_guard lock(*state_mu_);
      leaving.swap(state_);
    }
    leaving.clear();
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Db db;
  std::shared_ptr<EventSink> events = std::make_shared<NullEventSink>();
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::filesystem::path data_dir;

  std::chrono::system_clock::time_point now() const { return clock->now(); }

  // Shared state objects, registered once and fetched by type.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(*state_mu_);
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(*state_mu_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }
  // The registered object, or a default-made one registered now (one even when called at once).
  template <class T>
  std::shared_ptr<T> state_or_make() {
    std::lock_guard lock(*state_mu_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) it = state_.emplace(std::type_index(typeid(T)), std::make_shared<T>()).first;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

private:
  std::shared_ptr<std::mutex> state_mu_ = std::make_shared<std::mutex>();
  std::unordered_map<std::type_index, std::any> state_;
};

}  // namespace quillo
