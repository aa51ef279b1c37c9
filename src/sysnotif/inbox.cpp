/*
 * Stores notifications in arrival order behind one mutex, and turns a notification body with
 * markup into plain text. An entry gets its local number on arrival; the server's number can be
 * attached later through that local number, and a replacement finds the old entry by the server's.
 * Replacing appends at the back, so an updated notification counts as the newest. Old entries are
 * dropped only when one is added, so reading checks the age again.
 */
#include "sysnotif/inbox.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "model/json_forms.hpp"
#include "model/utf8.hpp"

namespace quillo::sysnotif {

namespace {


// The entity at s[i] ('&'), decoded into `out`; its length, or 0 when it is not one.
std::size_t decode_entity(std::string_view s, std::size_t i, std::string& out) {
  auto semi = s.find(';', i);
  // The ';' may stand at most 10 past the '&', so a stray '&' in a sentence stays text.
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (auto [n, c] : kNamed) {
    if (name == n) {
      out += c;
      return semi - i + 1;
    }
  }
  if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string digits(name.substr(hex ? 2 : 1));
    // Eight digits fit even a 32-bit unsigned long, so stoul below cannot throw.
    if (digits.empty() || digits.size() > 8) return 0;
    for (char c : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) return 0;
    // A reference to no character (NUL, a surrogate, past U+10FFFF) stands for nothing.
    const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
    if (cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) utf8::append(out, static_cast<std::uint32_t>(cp));
    // Not 0 even when nothing was appended, so the caller skips "&#0;" instead of copying it as
    // text.
    return semi - i + 1;
  }
  return 0;
}

}  // namespace

SystemNotification system_notification_of(const Notification& n) {
  return {n.source_app_id, n.source_app_name, n.title, n.subtitle, n.body, format_rfc3339(n.delivered_at)};
}

Json notification_json(const Notification& n) { return answer_json(system_notification_of(n)); }

std::uint64_t Inbox::add(Notification n) {
  std::lock_guard lock(mu_);
  // Read before `n` is moved from; pruning measures age from this delivery time, not from a clock.
  Instant at = n.delivered_at;
  std::uint64_t local = next_++;
  entries_.push_back({local, std::nullopt, std::move(n)});
  prune(at);
  return local;
}

std::uint64_t Inbox::replace(std::uint32_t server_id, Notification n) {
  std::lock_guard lock(mu_);
  // Entries still without a server number never match, since an empty optional equals no value.
  std::erase_if(entries_, [&](const Entry& e) { return e.server_id == server_id; });
  Instant at = n.delivered_at;
  std::uint64_t local = next_++;
  entries_.push_back({local, server_id, std::move(n)});
  prune(at);
  return local;
}

// Does nothing when the entry is already pruned or replaced.
void Inbox::set_server_id(std::uint64_t local, std::uint32_t server_id) {
  std::lock_guard lock(mu_);
  for (auto& e : entries_)
    if (e.local == local) e.server_id = server_id;
}

// Call with mu_ held. The age check stops at the first entry young enough, so an older one that
// arrived later stays behind it.
void Inbox::prune(Instant now) {
  while (entries_.size() > limits_.max_count) entries_.pop_front();
  while (!entries_.empty() && entries_.front().n.delivered_at < now - limits_.max_age) entries_.pop_front();
}

std::vector<Notification> Inbox::recent(Instant now, std::chrono::seconds within, std::size_t limit) const {
  std::lock_guard lock(mu_);
  std::vector<Notification> out;
  const Instant since = now - within;
  const Instant oldest_kept = now - limits_.max_age;
  for (auto it = entries_.rbegin(); it != entries_.rend() && out.size() < limit; ++it) {
    // Skips rather than stops: arrival order need not be delivery order.
    if (it->n.delivered_at < since || it->n.delivered_at < oldest_kept) continue;
    out.push_back(it->n);
  }
  return out;
}

void Inbox::set_running() {
  std::lock_guard lock(mu_);
  state_ = State::Running;
  reason_.clear();
}

void Inbox::set_unsupported(std::string reason) {
  std::lock_guard lock(mu_);
  state_ = State::Unsupported;
  reason_ = std::move(reason);
}

Inbox::State Inbox::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::string Inbox::reason() const {
  std::lock_guard lock(mu_);
  return reason_;
}

// Decoded characters go straight to `out` and are not scanned again: "&lt;b&gt; <i>c</i>" gives
// "<b> c".
std::optional<std::string> plain_body(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    char c = body[i];
    // A tag: '<' then a letter or '/', up to the next '>'. A lone '<' stays text.
    if (c == '<' && i + 1 < body.size() &&
        (std::isalpha(static_cast<unsigned char>(body[i + 1])) || body[i + 1] == '/')) {
      auto end = body.find('>', i);
      if (end != std::string_view::npos) {
        i = end + 1;
        continue;
      }
    }
    if (c == '&') {
      if (std::size_t n = decode_entity(body, i, out)) {
        i += n;
        continue;
      }
    }
    out += c;
    ++i;
  }
  if (std::all_of(out.begin(), out.end(), [](unsigned char ch) { return std::isspace(ch); })) return std::nullopt;
  return out;
}

}  // namespace quillo::sysnotif
