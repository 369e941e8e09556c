/*
 * Turns one Query into a D-Bus method call, sends it at once and later decodes the answer into a
 * plain Reply. The PendingReply constructor builds the message with method_call and flushes it
 * out, receive_replies reads and dispatches the connections so that libdbus completes the pending
 * calls, and take unpacks the finished reply with read_body. The query stays beside its call
 * because its kind decides how the reply is read. take does not wait, so receive_replies has to
 * run until the reply has arrived.
 */
#include "capture/accessibility/linux/atspi_calls.h"

#include <atspi/atspi.h>

#include <cstring>
#include <functional>
#include <utility>

namespace velmora::capture::accessibility::linux {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
// Variables of exactly 32 bits, because dbus_message_append_args is given the address of each
// argument and reads a UINT32 from there.
constexpr dbus_uint32_t kScreenCoordinates = ATSPI_COORD_TYPE_SCREEN;
constexpr dbus_uint32_t kWindowCoordinates = ATSPI_COORD_TYPE_WINDOW;

struct UnrefMessage {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

// Null when libdbus cannot allocate the message; PendingReply then sends nothing and its take
// reports failed.
Message method_call(const Query& q) {
  const char* bus = q.object.bus.c_str();
  const char* path = q.object.path.c_str();
  auto call = [&](const char* interface, const char* method) {
    return Message(dbus_message_new_method_call(bus, path, interface, method));
  };
  // Get takes the interface name first and the property name second, each passed as the address of
  // a string pointer.
  auto property = [&](const char* name) {
    Message m = call(kProperties, "Get");
    if (m) dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &kAccessible, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return m;
  };
  auto at = [&](const char* method) {
    Message m = call(kComponent, method);
    dbus_int32_t x = q.a;
    dbus_int32_t y = q.b;
    if (m)
      dbus_message_append_args(m.get(), DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &kScreenCoordinates,
                               DBUS_TYPE_INVALID);
    return m;
  };
  switch (q.ask) {
    case Ask::role:
      return call(kAccessible, "GetRole");
    case Ask::states:
      return call(kAccessible, "GetState");
    case Ask::extents:
    case Ask::window_extents: {
      Message m = call(kComponent, "GetExtents");
      const dbus_uint32_t* kind = q.ask == Ask::extents ? &kScreenCoordinates : &kWindowCoordinates;
      if (m) dbus_message_append_args(m.get(), DBUS_TYPE_UINT32, kind, DBUS_TYPE_INVALID);
      return m;
    }
    case Ask::parent:
      return property("Parent");
    case Ask::child_count:
      return property("ChildCount");
    case Ask::child_at: {
      Message m = call(kAccessible, "GetChildAtIndex");
      dbus_int32_t index = q.a;
      if (m) dbus_message_append_args(m.get(), DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
      return m;
    }
    case Ask::children:
      return call(kAccessible, "GetChildren");
    case Ask::at_point:
      return at("GetAccessibleAtPoint");
    case Ask::contains:
      return at("Contains");
  }
  return nullptr;
}

// Reads `(so)`: none for the null object. A reference into the asked
// application keeps the asked object's connection.
bool read_reference(DBusMessageIter* it, const BusObject& asked, Reply& out) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter fields;
  dbus_message_iter_recurse(it, &fields);
  const char* bus = nullptr;
  const char* path = nullptr;
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return false;
  dbus_message_iter_get_basic(&fields, &bus);
  dbus_message_iter_next(&fields);
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return false;
  dbus_message_iter_get_basic(&fields, &path);
  // The null object is an answer in its own right: true with no object, where false marks a reply
  // of the wrong shape.
  if (bus == nullptr || path == nullptr || bus[0] == '\0' || std::strcmp(path, kNullPath) == 0) {
    out.object.reset();
    return true;
  }
  // BusObject copies both strings, since the pointers lead into the message, which take frees on
  // return. Under another bus name `application` stays null, so later queries to the object go
  // over the shared accessibility bus.
  BusObject object{nullptr, bus, path};
  if (object.bus == asked.bus) object.application = asked.application;
  out.object = std::move(object);
  return true;
}

// The type has to match before get_basic, which writes as many bytes as the message's own type
// has. The iterator is not advanced; callers reading several values do that themselves.
bool read_int(DBusMessageIter* it, int type, std::int64_t& out) {
  if (dbus_message_iter_get_arg_type(it) != type) return false;
  if (type == DBUS_TYPE_INT32) {
    dbus_int32_t v = 0;
    dbus_message_iter_get_basic(it, &v);
    out = v;
  } else if (type == DBUS_TYPE_UINT32) {
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(it, &v);
    out = v;
  } else {
    dbus_bool_t v = FALSE;
    dbus_message_iter_get_basic(it, &v);
    out = v ? 1 : 0;
  }
  return true;
}

// False when the reply does not have the shape the question calls for; `out` may then be partly
// filled.
bool read_body(DBusMessage* message, const Query& q, Reply& out) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(message, &it)) return false;
  DBusMessageIter inner;
  if (q.ask == Ask::parent || q.ask == Ask::child_count) {
    // Properties.Get answers a variant.
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return false;
    dbus_message_iter_recurse(&it, &inner);
    // With the iterator moved into the variant, the cases below read a property just like a direct
    // answer.
    it = inner;
  }
  switch (q.ask) {
    case Ask::role:
      return read_int(&it, DBUS_TYPE_UINT32, out.numbers[0]);
    case Ask::child_count:
      return read_int(&it, DBUS_TYPE_INT32, out.numbers[0]);
    case Ask::contains:
      return read_int(&it, DBUS_TYPE_BOOLEAN, out.numbers[0]);
    case Ask::states: {
      if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return false;
      dbus_message_iter_recurse(&it, &inner);
      std::uint64_t bits = 0;
      // The low word comes first: words 0x40000000 and 0x1 give 0x140000000. Words that are absent
      // leave their bits zero, and words after the second are ignored.
      for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t v = 0;
        dbus_message_iter_get_basic(&inner, &v);
        bits |= std::uint64_t{v} << (32 * word);
        dbus_message_iter_next(&inner);
      }
      out.numbers[0] = static_cast<std::int64_t>(bits);
      return true;
    }
    case Ask::extents:
    case Ask::window_extents: {
      if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return false;
      dbus_message_iter_recurse(&it, &inner);
      // Four fields in the order x, y, width, height. A shorter struct fails, because the iterator
      // then reports no type where an INT32 is due.
      for (auto& n : out.numbers) {
        if (!read_int(&inner, DBUS_TYPE_INT32, n)) return false;
        dbus_message_iter_next(&inner);
      }
      return true;
    }
    case Ask::parent:
    case Ask::child_at:
    case Ask::at_point:
      return read_reference(&it, q.object, out);
    case Ask::children: {
      if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return false;
      dbus_message_iter_recurse(&it, &inner);
      while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
        Reply child;
        if (!read_reference(&inner, q.object, child)) return false;
        // Null objects are pushed as empty entries, so a position in the list remains the child
        // index that WalkLookahead builds places from.
        out.children.push_back(std::move(child.object));
        dbus_message_iter_next(&inner);
      }
      return true;
    }
  }
  return false;
}

// Reading a connection only queues messages; a pending call completes when its reply is
// dispatched, and one dispatch call handles at most one message, hence the loop.
void dispatch_all(DBusConnection* connection) {
  while (dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_DATA_REMAINS)
    dbus_connection_dispatch(connection);
}

}  // namespace

// The result can be null, which PendingReply and receive_replies both check for.
DBusConnection* BusObject::connection() const {
  if (application && application->bus) return application->bus;
  return atspi_get_a11y_bus();
}

// Adds a reference of its own, dropped with the last copy of the shared pointer; the caller's
// reference is untouched. Null stays null, which connection() takes to mean the shared bus.
std::shared_ptr<AtspiApplication> keep_application(AtspiApplication* application) {
  if (application == nullptr) return nullptr;
  g_object_ref(application);
  return std::shared_ptr<AtspiApplication>(application, [](AtspiApplication* a) { g_object_unref(a); });
}

// Leaves out `application`, as same() does: objects that compare equal must hash alike even when
// only one of them carries it.
std::size_t ObjectHash::operator()(const BusObject& o) const {
  return std::hash<std::string>{}(o.path) * 1'000'003 ^ std::hash<std::string>{}(o.bus);
}

// Covers just the fields Query::same compares. Each step multiplies before mixing in the next
// value, so swapping `a` and `b` normally changes the hash.
std::size_t QueryHash::operator()(const Query& q) const {
  std::size_t h = ObjectHash{}(q.object);
  for (std::size_t v : {static_cast<std::size_t>(q.ask),
                        static_cast<std::size_t>(static_cast<std::uint32_t>(q.a)),
                        static_cast<std::size_t>(static_cast<std::uint32_t>(q.b))})
    h = h * 1'000'003 ^ v;
  return h;
}

// Unref alone would not withdraw an unfinished call, because the connection keeps a reference of
// its own while it awaits the reply.
void PendingReply::Drop::operator()(DBusPendingCall* call) const {
  if (!dbus_pending_call_get_completed(call)) dbus_pending_call_cancel(call);
  dbus_pending_call_unref(call);
}

// connection_ is read from query_, not from the moved-from parameter, and so relies on query_
// being declared first.
PendingReply::PendingReply(Query query, int timeout_ms)
    : query_(std::move(query)),
      connection_(query_.object.connection()),
      expires_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)) {
  Message message = method_call(query_);
  // With call_ empty, arrived() is true and nobody waits for a query that never went out.
  if (connection_ == nullptr || !message) return;
  DBusPendingCall* call = nullptr;
  // libdbus can report success and still hand back no call, when the connection is already closed,
  // so both are checked.
  if (dbus_connection_send_with_reply(connection_, message.get(), &call, timeout_ms) && call != nullptr)
    call_.reset(call);
  // Sent now rather than when the first reply is waited for.
  dbus_connection_flush(connection_);
}

bool PendingReply::arrived() const { return !call_ || dbus_pending_call_get_completed(call_.get()); }

// Works once: call_ is emptied on each path, so a second take gives failed, the status a fresh
// Reply starts with.
Reply PendingReply::take() {
  Reply out;
  if (!call_ || !dbus_pending_call_get_completed(call_.get())) {
    call_.reset();
    return out;
  }
  // Stealing passes the reply's ownership to Message. The call is complete by now, so resetting it
  // only drops the reference.
  Message reply(dbus_pending_call_steal_reply(call_.get()));
  call_.reset();
  if (!reply) return out;
  if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = dbus_message_get_error_name(reply.get());
    // Just these two errors say that the object cannot answer this kind of question; others, such
    // as a missing reply, count as failed.
    bool missing = name != nullptr && (std::strcmp(name, DBUS_ERROR_UNKNOWN_METHOD) == 0 ||
                                       std::strcmp(name, DBUS_ERROR_UNKNOWN_INTERFACE) == 0);
    out.status = missing ? Reply::Status::unsupported : Reply::Status::failed;
    return out;
  }
  out.status = read_body(reply.get(), query_, out) ? Reply::Status::answered : Reply::Status::failed;
  // read_body may stop midway, say at the third child with two already listed, and a failed reply
  // must not pass on part of a list. `numbers` is not reset, so it means something only when
  // answered.
  if (!out.answered()) {
    out.object.reset();
    out.children.clear();
  }
  return out;
}

void receive_replies(const PendingReply& awaited, std::chrono::steady_clock::time_point until,
                     const std::vector<DBusConnection*>& others) {
  using namespace std::chrono;
  // A timeout of zero takes what is already there, so these connections do not use up the time
  // meant for the awaited one.
  for (DBusConnection* c : others) {
    dbus_connection_read_write(c, 0);
    dispatch_all(c);
  }
  DBusConnection* c = awaited.connection();
  if (c == nullptr) return;
  // The reply may already be queued from an earlier read; blocking first would wait for traffic
  // that has come.
  dispatch_all(c);
  if (awaited.arrived()) return;
  // Whole milliseconds, rounded down: the last part of a millisecond is polled
  // for, so no reply is waited for past `until`.
  const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
  // Returns at the first traffic of any kind, so the caller has to look at arrived() again. With
  // 7.8 ms left it blocks for at most 7, with 0.4 ms not at all; a negative timeout would mean no
  // limit to libdbus.
  dbus_connection_read_write(c, left > 0 ? static_cast<int>(left) : 0);
  dispatch_all(c);
}

}  // namespace velmora::capture::accessibility::linux
