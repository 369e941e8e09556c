#pragma once
// Queries to other applications' AT-SPI objects as D-Bus method calls on
// libatspi's own connections. A query is sent when it is made and its reply is
// read when it is needed, so queries that do not depend on one another travel
// together: a round trip into another process costs far more than the work it
// asks for there, most of all in a web view's web process, which answers on
// its main thread. Used on the tree's thread only.

#include <dbus/dbus.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _AtspiApplication AtspiApplication;

namespace velmora::capture::accessibility::linux {

// An object on the accessibility bus: its bus name and path, with the
// application libatspi keeps for that bus name when there is one (its
// connection may be a direct one to the application).
struct BusObject {
  std::shared_ptr<AtspiApplication> application;  // null: the bus connection
  std::string bus;
  std::string path;

  DBusConnection* connection() const;
  // The same object: bus name and path agree.
  bool same(const BusObject& other) const { return bus == other.bus && path == other.path; }
};

// For maps keyed by object.
struct ObjectHash {
  std::size_t operator()(const BusObject& o) const;
};
struct SameObject {
  bool operator()(const BusObject& a, const BusObject& b) const { return a.same(b); }
};

// Holds a reference on libatspi's application object.
std::shared_ptr<AtspiApplication> keep_application(AtspiApplication* application);

// extents: in screen coordinates; window_extents: in those of the element's
// window (see linux/atspi_window_origin.h). children: all of them at once.
enum class Ask : std::uint8_t {
  role,
  extents,
  window_extents,
  states,
  parent,
  child_count,
  child_at,
  children,
  at_point,
  contains
};

// `a` and `b`: the child index, or the point in root pixels (screen coordinates).
struct Query {
  Ask ask = Ask::role;
  BusObject object;
  std::int32_t a = 0;
  std::int32_t b = 0;

  bool same(const Query& other) const {
    return ask == other.ask && a == other.a && b == other.b && object.same(other.object);
  }
};

struct SameQuery {
  bool operator()(const Query& x, const Query& y) const { return x.same(y); }
};
struct QueryHash {
  std::size_t operator()(const Query& q) const;
};

struct Reply {
  // unsupported: the object lacks the interface or the method.
  enum class Status { answered, failed, unsupported };
  Status status = Status::failed;
  // The role, the count, the truth (0 or 1), the state bits, or x, y, width, height.
  std::array<std::int64_t, 4> numbers{};
  std::optional<BusObject> object;  // parent, child_at and at_point; none for the null object
  std::vector<std::optional<BusObject>> children;  // in order, likewise

  bool answered() const { return status == Status::answered; }
};

// One query on its way. Its reply counts when it arrives at most `timeout_ms`
// after the query was sent; a query dropped before is cancelled with its reply.
// Replies arrive as their connection is read (receive_replies).
class PendingReply {
 public:
  PendingReply(Query query, int timeout_ms);
  PendingReply(PendingReply&&) noexcept = default;
  PendingReply& operator=(PendingReply&&) noexcept = default;

  const Query& query() const { return query_; }
  DBusConnection* connection() const { return connection_; }
  // The latest its reply can come.
  std::chrono::steady_clock::time_point expires() const { return expires_; }
  // Its reply is there, or it never went out.
  bool arrived() const;
  // The reply once it arrived; before, the query is given up (failed).
  Reply take();

 private:
  struct Drop {
    void operator()(DBusPendingCall* call) const;
  };
  Query query_;
  DBusConnection* connection_ = nullptr;
  std::chrono::steady_clock::time_point expires_;
  std::unique_ptr<DBusPendingCall, Drop> call_;
};

// Hands the replies that reached `others` to their pending calls, then, unless
// `awaited` arrived, waits until `until` for traffic on its connection and
// hands over what came. Messages that are not replies go to the connections'
// own handlers (libatspi's and the watch's), as the main context would deliver
// them between jobs.
void receive_replies(const PendingReply& awaited, std::chrono::steady_clock::time_point until,
                     const std::vector<DBusConnection*>& others);

}  // namespace velmora::capture::accessibility::linux
