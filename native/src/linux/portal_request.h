#pragma once
// One connection to the desktop portal (org.freedesktop.portal.Desktop on the
// session bus) and the exchange most of its methods answer by: a call that
// names a Request object, whose Response signal carries the result. GIO (with
// GObject, libmount and libselinux beneath it) is opened on the first use,
// since only a Wayland session needs the portal.
//
// A PortalBus is used on one thread at a time; each exchange runs a GLib
// context of its own on the calling thread, so the caller's main loop (the
// main thread's included) never dispatches the portal's signals.

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/unique_fd.h"

typedef struct _GDBusConnection GDBusConnection;

namespace velmora::native::linux_platform {

enum class PortalError {
  unavailable,  // no session bus, or no such portal on it
  refused,      // the person or the desktop said no
  failed,       // the portal answered, but not with what was asked for
  timed_out,
  abandoned,    // the caller gave up before the portal answered
};

struct PortalFailure {
  PortalError error;
  std::string detail;  // for the log
};

struct VariantFree {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantFree>;

template <class T>
using PortalResult = std::expected<T, PortalFailure>;

class PortalBus {
 public:
  static PortalResult<PortalBus> open();
  PortalBus(PortalBus&&) noexcept;
  PortalBus& operator=(PortalBus&&) noexcept;
  ~PortalBus();

  // Calls `method` of `interface` with the parameters `arguments(token)`
  // builds, whose options must carry `handle_token` = token, and waits up to
  // `limit` for its Response. Answers the response's results (a{sv}).
  //
  // `abandon_fd` (not owned; -1 for none) readable ends the wait at once: the
  // pending Request is closed, so the portal may take its dialog down, and
  // the answer is `abandoned`. A Response that came first still wins. A
  // readable `abandon_fd` before the call makes no call at all.
  PortalResult<VariantPtr> request(const char* interface, const char* method,
                                   const std::function<GVariant*(const std::string& token)>& arguments,
                                   std::chrono::milliseconds limit, int abandon_fd = -1);
  // A plain method call with its reply, e.g. Session.Close.
  PortalResult<VariantPtr> call(const char* path, const char* interface, const char* method, GVariant* parameters,
                                const GVariantType* reply, std::chrono::milliseconds limit);
  // A call without parameters whose reply nobody waits for, e.g. a Close
  // given up on: it goes out in order with the calls before it.
  void send(const char* path, const char* interface, const char* method);
  // A call whose reply hands over one file descriptor, answered as owned.
  PortalResult<core::UniqueFd> call_for_fd(const char* interface, const char* method, GVariant* parameters,
                                           std::chrono::milliseconds limit);

  // Where `token`'s Request lives, named after this connection.
  std::string request_path(const std::string& token) const;
  static std::string fresh_token();

 private:
  explicit PortalBus(GDBusConnection* bus) : bus_(bus) {}
  GDBusConnection* bus_ = nullptr;
};

}  // namespace velmora::native::linux_platform
