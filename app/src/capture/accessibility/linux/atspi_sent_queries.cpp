/*
 * Holds one job's D-Bus queries from the moment they are sent until their replies are used. A sent
 * query is its own key in a map; receive() blocks until the awaited reply comes or its time is up,
 * and take() then hands the outcome over and removes the entry. Each connection carries a count of
 * queries still waited for, which tells receive() where else to read, so an entry that leaves
 * singly passes through settle(). Lookahead queries are also listed apart, which lets the caller
 * limit how many are out at once.
 */
#include "capture/accessibility/linux/atspi_sent_queries.h"

#include <algorithm>
#include <chrono>

namespace velmora::capture::accessibility::linux {

SentQueries::Line* SentQueries::line(DBusConnection* c) {
  for (Line& l : lines_)
    if (l.connection.get() == c) return &l;
  return nullptr;
}

// An entry without a pending reply was settled when arrived_lookahead() took its reply; counting
// it again would hide another query still waiting on that connection.
void SentQueries::settle(Entry& e) {
  if (!e.pending) return;
  if (Line* l = line(e.pending->connection()); l != nullptr && l->waiting > 0) --l->waiting;
}

void SentQueries::erase(std::unordered_map<Query, Entry, QueryHash, SameQuery>::iterator it) {
  settle(it->second);
  entries_.erase(it);
}

void SentQueries::send(Query q, int timeout_ms, bool lookahead) {
  if (entries_.contains(q)) return;
  PendingReply pending(q, timeout_ms);
  // A query that got no connection is still entered below, but no line counts it.
  if (DBusConnection* c = pending.connection()) {
    Line* l = line(c);
    if (l == nullptr) l = &lines_.emplace_back(Line{std::unique_ptr<DBusConnection, Unref>(dbus_connection_ref(c))});
    ++l->waiting;
  }
  // Copied here because the next statement moves q into the map.
  if (lookahead) lookahead_on_its_way_.push_back(q);
  entries_.emplace(std::move(q), Entry{std::move(pending), std::nullopt, lookahead});
}

bool SentQueries::ran_out(const Query& q) const {
  auto it = entries_.find(q);
  if (it == entries_.end() || it->second.reply) return false;
  const PendingReply& pending = *it->second.pending;
  return !pending.arrived() && std::chrono::steady_clock::now() >= pending.expires();
}

std::optional<Reply> SentQueries::take(const Query& q) {
  auto it = entries_.find(q);
  if (it == entries_.end()) return std::nullopt;
  Entry& e = it->second;
  std::optional<Reply> out;
  if (e.reply) {
    out = std::move(e.reply);
  } else if (e.pending->arrived() || std::chrono::steady_clock::now() >= e.pending->expires()) {
    out = e.pending->take();
  } else {
    return std::nullopt;
  }
  if (e.lookahead) forget_lookahead(q);
  erase(it);
  return out;
}

void SentQueries::drop(const Query& q) {
  auto it = entries_.find(q);
  if (it == entries_.end()) return;
  if (it->second.lookahead) forget_lookahead(q);
  erase(it);
}

// Returns at once when the reply is already stored in the entry, as there is nothing left to wait
// for.
void SentQueries::receive(const Query& q) {
  auto it = entries_.find(q);
  if (it == entries_.end() || !it->second.pending) return;
  const PendingReply& awaited = *it->second.pending;
  std::vector<DBusConnection*> others;
  // With lines waiting for 2, 0 and 1 replies and the awaited query on the first, just the third
  // is added; the awaited connection is passed through its own reply.
  for (const Line& l : lines_)
    if (l.waiting > 0 && l.connection.get() != awaited.connection()) others.push_back(l.connection.get());
  receive_replies(awaited, awaited.expires(), others);
}

std::vector<std::pair<Query, Reply>> SentQueries::arrived_lookahead() {
  std::vector<std::pair<Query, Reply>> out;
  const auto now = std::chrono::steady_clock::now();
  // Returning true takes the query off the on-its-way list; its entry stays in the map for take().
  std::erase_if(lookahead_on_its_way_, [&](const Query& q) {
    auto it = entries_.find(q);
    if (it == entries_.end() || !it->second.pending) return true;
    Entry& e = it->second;
    if (e.pending->arrived()) {
      Reply reply = e.pending->take();
      settle(e);
      e.pending.reset();
      // Stored as a copy, since the caller gets the reply for planning now and the walk takes it
      // from the entry later.
      e.reply = reply;
      out.emplace_back(q, std::move(reply));
      return true;
    }
    // Out of time: no longer on its way, but held for take() to fail.
    return now >= e.pending->expires();
  });
  return out;
}

void SentQueries::forget_lookahead(const Query& q) {
  auto it = std::find_if(lookahead_on_its_way_.begin(), lookahead_on_its_way_.end(),
                         [&](const Query& other) { return other.same(q); });
  if (it != lookahead_on_its_way_.end()) lookahead_on_its_way_.erase(it);
}

void SentQueries::drop_lookahead() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Fetched before the erase, which invalidates the iterator to the erased entry.
    auto next = std::next(it);
    if (it->second.lookahead) erase(it);
    it = next;
  }
  lookahead_on_its_way_.clear();
}

void SentQueries::clear() {
  // The entries go before the lines, so the connection references are still held while pending
  // replies are destroyed.
  entries_.clear();
  lookahead_on_its_way_.clear();
  lines_.clear();
}

}  // namespace velmora::capture::accessibility::linux
