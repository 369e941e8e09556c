/*
 * Talks to the desktop portal over the session bus through GIO functions taken from a table at run
 * time. request() foretells the path of its Request from a fresh token, subscribes to the Response
 * there, makes the call and then turns a private main context until an answer, the time limit or
 * the caller's descriptor ends the wait. Its callbacks merely fill in an Answer on request()'s
 * stack. call() and call_for_fd() block for a direct reply instead. open() is where a missing GIO
 * is caught; the other methods rely on a bus that came from it.
 */
#include "linux/portal_request.h"

#include <gio/gio.h>

#include <glib-unix.h>
#include <poll.h>

#include <random>

#include "core/desktop_portal.h"
#include "core/library_calls.h"

// In gio-unix-2.0's headers, which the build does not reach for this one call.
extern "C" gint g_unix_fd_list_get(GUnixFDList* list, gint index, GError** error);

namespace velmora::native::linux_platform {
namespace {

// GIO is called through this table, so a further function has to be added here before `g->` can
// reach it. The GLib functions below are called directly.
#define VELMORA_GIO_CALLS(X)                                                                                 \
  X(g_bus_get_sync) X(g_dbus_connection_call) X(g_dbus_connection_call_sync) X(g_dbus_connection_flush_sync) \
  X(g_dbus_connection_call_with_unix_fd_list_sync) X(g_dbus_connection_get_unique_name)                      \
  X(g_dbus_connection_signal_subscribe) X(g_dbus_connection_signal_unsubscribe) X(g_dbus_error_quark)        \
  X(g_unix_fd_list_get) X(g_object_unref)
VELMORA_LIBRARY_CALLS(GioCalls, gio, VELMORA_GIO_CALLS, VELMORA_SONAME_GIO)

constexpr const char* kPortal = core::desktop_portal::kService;
constexpr const char* kPortalPath = core::desktop_portal::kPath;

// The freeing function is a template argument, so the deleter holds no state and a null pointer
// does no harm.
template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using Error = std::unique_ptr<GError, GFree<GError, g_error_free>>;
using Context = std::unique_ptr<GMainContext, GFree<GMainContext, g_main_context_unref>>;
using Source = std::unique_ptr<GSource, GFree<GSource, g_source_unref>>;

// GFree does not fit here: g_object_unref comes from the table at run time and is no constant to
// use as a template argument.
struct ObjectFree {
  void operator()(gpointer p) const {
    if (p) gio()->g_object_unref(p);
  }
};
using FdList = std::unique_ptr<GUnixFDList, ObjectFree>;

// Written by the callbacks and read by request()'s loop on the same thread, so it needs no lock.
// `response` starts at a value other than 0, so an unfilled answer does not pass for consent.
struct Answer {
  bool done = false;
  bool timed_out = false;
  bool abandoned = false;
  std::uint32_t response = 2;
  VariantPtr results;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  // "@" hands out the dictionary as a variant with its own reference, which `results` then
  // releases; it outlives the signal's parameters.
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  answer->results.reset(results);
  answer->response = response;
  answer->done = true;
}

gboolean on_timeout(gpointer data) {
  static_cast<Answer*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

// The descriptor is not read, so it stays readable for the caller; a source left in place would
// fire on every turn.
gboolean on_abandon(gint, GIOCondition, gpointer data) {
  static_cast<Answer*>(data)->abandoned = true;
  return G_SOURCE_REMOVE;
}

bool readable(int fd) {
  if (fd < 0) return false;
  pollfd ready{fd, POLLIN, 0};
  // With a timeout of 0 this looks without waiting. A hangup or an error counts as well, as it
  // does for the source that request() sets up later.
  return ::poll(&ready, 1, 0) > 0 && ready.revents != 0;
}

// A missing portal (or one without the method) is told from one that failed.
PortalFailure call_failure(const GioCalls* g, const Error& error) {
  const GQuark dbus_error = g->g_dbus_error_quark();
  const bool missing = error && (g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                 g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                                 g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_UNKNOWN_INTERFACE));
  return PortalFailure{missing ? PortalError::unavailable : PortalError::failed, error ? error->message : "no reply"};
}

}  // namespace

PortalResult<PortalBus> PortalBus::open() {
  const GioCalls* g = gio();
  if (!g) return std::unexpected(PortalFailure{PortalError::unavailable, "no GIO"});
  GError* raw = nullptr;
  GDBusConnection* bus = g->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  // GLib writes the error through a plain pointer, so it is taken into ownership right after the
  // call, before a return could leak it.
  Error error(raw);
  if (!bus) return std::unexpected(PortalFailure{PortalError::unavailable, error ? error->message : "no bus"});
  return PortalBus(bus);
}

// The source is left with null, so its destructor releases nothing. It may be assigned to or
// destroyed, but has no connection to call with.
PortalBus::PortalBus(PortalBus&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)) {}

PortalBus& PortalBus::operator=(PortalBus&& other) noexcept {
  // Without this test a self-assignment would release the connection and then keep using it.
  if (this != &other) {
    if (bus_) gio()->g_object_unref(bus_);
    bus_ = std::exchange(other.bus_, nullptr);
  }
  return *this;
}

PortalBus::~PortalBus() {
  if (bus_) gio()->g_object_unref(bus_);
}

// The token becomes the last element of an object path, where letters, digits and underscores are
// allowed. The random number keeps requests on one connection apart.
std::string PortalBus::fresh_token() {
  std::random_device device;
  return "velmora" + std::to_string(device());
}

std::string PortalBus::request_path(const std::string& token) const {
  return core::desktop_portal::request_path(gio()->g_dbus_connection_get_unique_name(bus_), token);
}

// The limit is applied twice, to the call's reply and afresh to the Response, so 30 s can become
// nearly 60. `abandon_fd` is not watched while the call itself blocks; if it turns readable then,
// the loop sees it on its first turn.
PortalResult<VariantPtr> PortalBus::request(const char* interface, const char* method,
                                            const std::function<GVariant*(const std::string& token)>& arguments,
                                            std::chrono::milliseconds limit, int abandon_fd) {
  if (readable(abandon_fd)) return std::unexpected(PortalFailure{PortalError::abandoned, std::string(method) + ": abandoned"});
  const GioCalls* g = gio();
  Context context(g_main_context_new());
  // GIO delivers a signal to the context that was the thread's default at the time of subscribing,
  // so this must come before the subscription.
  g_main_context_push_thread_default(context.get());
  struct PopContext {
    GMainContext* c;
    ~PopContext() { g_main_context_pop_thread_default(c); }
  } pop{context.get()};

  // Declared before the subscription's guard: locals go in reverse order, so the signal is
  // unsubscribed while the Answer it points to still exists.
  Answer answer;
  const std::string token = fresh_token();
  const std::string path = request_path(token);
  // Subscribed before the call: a fast portal answers before the call returns.
  const guint subscription =
      g->g_dbus_connection_signal_subscribe(bus_, kPortal, core::desktop_portal::kRequestInterface, "Response", path.c_str(),
                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  struct Unsubscribe {
    const GioCalls* g;
    GDBusConnection* bus;
    guint id;
    ~Unsubscribe() { g->g_dbus_connection_signal_unsubscribe(bus, id); }
  } unsubscribe{g, bus_, subscription};

  GError* raw = nullptr;
  // `arguments` may return a floating variant: the call takes it over, so nothing is released
  // here.
  VariantPtr reply(g->g_dbus_connection_call_sync(bus_, kPortal, kPortalPath, interface, method, arguments(token),
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<gint>(limit.count()), nullptr, &raw));
  Error error(raw);
  if (!reply) return std::unexpected(call_failure(g, error));
  const gchar* handle = nullptr;
  // "&o" borrows the string from `reply`, so `handle` is valid as long as that lives.
  g_variant_get(reply.get(), "(&o)", &handle);
  // An older portal names its request otherwise: its answer would go unheard.
  if (handle && path != handle)
    return std::unexpected(PortalFailure{PortalError::failed, std::string("unexpected request ") + handle});

  // Attached to the private context by hand, since g_timeout_add would put the timer on the
  // default context, which this loop does not turn.
  Source timer(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(timer.get(), on_timeout, &answer, nullptr);
  g_source_attach(timer.get(), context.get());
  Source abandon;
  if (abandon_fd >= 0) {
    abandon.reset(g_unix_fd_source_new(abandon_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)));
    g_source_set_callback(abandon.get(), G_SOURCE_FUNC(on_abandon), &answer, nullptr);
    g_source_attach(abandon.get(), context.get());
  }
  while (!answer.done && !answer.timed_out && !answer.abandoned) g_main_context_iteration(context.get(), TRUE);
  // Dropping our reference would not detach the source, as the context holds one too. Destroying a
  // source that has already removed itself does no harm.
  g_source_destroy(timer.get());
  if (abandon) g_source_destroy(abandon.get());

  // One turn of the context can run several callbacks, so an answer may come together with an
  // abandon or a timeout. `done` is tested first in both cases, so the answer wins.
  if (!answer.done && answer.abandoned) {
    // Closing the Request ends its dialog where the portal's backend can; one
    // whose dialog blocks it (xdg-desktop-portal-wlr's chooser) answers only
    // once that is done, so the answer is not waited for. A portal that
    // answered meanwhile has no such Request left, which is fine.
    send(path.c_str(), core::desktop_portal::kRequestInterface, "Close");
    return std::unexpected(PortalFailure{PortalError::abandoned, std::string(method) + ": abandoned"});
  }
  if (!answer.done) return std::unexpected(PortalFailure{PortalError::timed_out, std::string(method) + ": no response"});
  // Response 1 and the other non-zero ones are both refusals for the caller; they differ in the
  // text for the log.
  if (answer.response == 1) return std::unexpected(PortalFailure{PortalError::refused, std::string(method) + ": cancelled"});
  if (answer.response != 0 || !answer.results)
    return std::unexpected(
        PortalFailure{PortalError::refused, std::string(method) + ": response " + std::to_string(answer.response)});
  // The move is needed: a member of a local is not moved implicitly, and a VariantPtr cannot be
  // copied.
  return std::move(answer.results);
}

// `reply` is the type the answer must have, and another type comes back as a failure; null accepts
// any. Floating `parameters` are taken over by the call.
PortalResult<VariantPtr> PortalBus::call(const char* path, const char* interface, const char* method,
                                         GVariant* parameters, const GVariantType* reply,
                                         std::chrono::milliseconds limit) {
  const GioCalls* g = gio();
  GError* raw = nullptr;
  VariantPtr answer(g->g_dbus_connection_call_sync(bus_, kPortal, path, interface, method, parameters, reply,
                                                   G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(limit.count()), nullptr,
                                                   &raw));
  Error error(raw);
  if (!answer) return std::unexpected(call_failure(g, error));
  return answer;
}

void PortalBus::send(const char* path, const char* interface, const char* method) {
  const GioCalls* g = gio();
  // Without a callback GIO marks the message as expecting no reply, so a failure at the portal
  // goes unnoticed here.
  g->g_dbus_connection_call(bus_, kPortal, path, interface, method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                            nullptr, nullptr, nullptr);
  // Written out now: the connection may go with its last user right after.
  // Only the writing is waited for, never the portal.
  (void)g->g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

PortalResult<core::UniqueFd> PortalBus::call_for_fd(const char* interface, const char* method, GVariant* parameters,
                                                    std::chrono::milliseconds limit) {
  const GioCalls* g = gio();
  GError* raw = nullptr;
  GUnixFDList* out = nullptr;
  VariantPtr answer(g->g_dbus_connection_call_with_unix_fd_list_sync(
      bus_, kPortal, kPortalPath, interface, method, parameters, G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(limit.count()), nullptr, &out, nullptr, &raw));
  // Owned before the reply is checked, so that the returns below release the list.
  FdList fds(out);
  Error error(raw);
  if (!answer) return std::unexpected(call_failure(g, error));
  gint32 index = -1;
  // "h" carries an index into the descriptor list that came with the message, not a descriptor: a
  // reply of 0 means the list's first entry.
  g_variant_get(answer.get(), "(h)", &index);
  if (!fds) return std::unexpected(PortalFailure{PortalError::failed, std::string(method) + ": no descriptor"});
  // A duplicate the caller owns; the list closes its own with itself.
  raw = nullptr;
  const gint fd = g->g_unix_fd_list_get(fds.get(), index, &raw);
  error.reset(raw);
  if (fd < 0) return std::unexpected(PortalFailure{PortalError::failed, error ? error->message : "no descriptor"});
  return core::UniqueFd(fd);
}

}  // namespace velmora::native::linux_platform
