#pragma once
// The queries one job has sent and not used yet, by query. Each reply is used
// once. Waiting for one reply reads every connection with queries of the job
// on their way, so the replies that arrive meanwhile are kept for when they are
// asked for. A query counts 10 ms (the job's time-out) from the moment it
// leaves: a reply that has not come by then is failed, however long the query
// was queued in the application. So the lookahead's queries (sent before the
// walk asks) are counted while on their way and only a few go out at a time;
// each waits in the application behind no more than those few.

#include <dbus/dbus.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/accessibility/linux/atspi_calls.h"

namespace velmora::capture::accessibility::linux {

class SentQueries {
 public:
  // Sent and not yet used.
  bool holds(const Query& q) const { return entries_.contains(q); }
  // Held, out of time, and no reply came.
  bool ran_out(const Query& q) const;
  // Sends `q` unless it is held.
  void send(Query q, int timeout_ms, bool lookahead = false);
  // A held query's reply once it arrived, or failed once it ran out (either
  // way no longer held); none while it is on its way or when it is not held.
  std::optional<Reply> take(const Query& q);
  void drop(const Query& q);
  // Waits until a held query's reply arrives or the query runs out, and hands
  // over the replies that came for the others.
  void receive(const Query& q);

  // The lookahead's queries whose replies came since the last call, with the
  // replies (still held). Those out of time no longer count as on their way.
  std::vector<std::pair<Query, Reply>> arrived_lookahead();
  std::size_t lookahead_on_its_way() const { return lookahead_on_its_way_.size(); }
  void drop_lookahead();
  void clear();

 private:
  struct Entry {
    std::optional<PendingReply> pending;
    std::optional<Reply> reply;  // once it arrived, for a lookahead query
    bool lookahead = false;
  };
  struct Unref {
    void operator()(DBusConnection* c) const { dbus_connection_unref(c); }
  };
  // A connection the job sent on, with a reference that outlives the queries.
  struct Line {
    std::unique_ptr<DBusConnection, Unref> connection;
    std::size_t waiting = 0;  // queries with no reply taken yet
  };

  Line* line(DBusConnection* c);
  // The entry's query is no longer waited for on its connection.
  void settle(Entry& e);
  void erase(std::unordered_map<Query, Entry, QueryHash, SameQuery>::iterator it);
  void forget_lookahead(const Query& q);

  std::vector<Line> lines_;
  std::unordered_map<Query, Entry, QueryHash, SameQuery> entries_;
  std::vector<Query> lookahead_on_its_way_;
};

}  // namespace velmora::capture::accessibility::linux
