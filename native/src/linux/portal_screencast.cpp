/*
 * Sets up a one-monitor screen cast over D-Bus and gathers what a reader needs: the PipeWire
 * connection, the node id, the monitor's geometry and the next restore token. The steps depend on
 * one another: CreateSession yields the handle that the later calls name, and the cursor mode must
 * be settled before SelectSources. The ScreenCast is built as soon as the session exists, so a
 * failure after that destroys it and its destructor closes the session.
 */
#include "linux/portal_screencast.h"

#include <gio/gio.h>

#include "core/log.h"

namespace velmora::native::linux_platform {
namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// For calls that should not wait on a person; SelectSources and Start take the request's own limit
// instead.
constexpr std::chrono::milliseconds kCallLimit{10'000};

// SelectSources' values.
constexpr std::uint32_t kMonitor = 1;
// The cursor values are single bits: the portal reports a mask of them (7 offers all three), while
// SelectSources is sent exactly one.
constexpr std::uint32_t kCursorHidden = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kCursorMetadata = 4;
constexpr std::uint32_t kPersistUntilRevoked = 2;

// The portal builds the Request object's path from handle_token. The builder is returned still
// open, so a caller can add entries; g_variant_new then ends and clears it.
GVariantBuilder options_with(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return options;
}

// The cursor modes the desktop's portal offers; none when it does not say.
std::uint32_t available_cursor_modes(PortalBus& bus) {
  auto reply = bus.call("/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kScreenCast, "AvailableCursorModes"), G_VARIANT_TYPE("(v)"),
                        kCallLimit);
  if (!reply) return 0;
  // The "v" format gives a new reference, released through `owned`. The property could hold
  // another type, and g_variant_get_uint32 accepts only a uint32, hence the check.
  GVariant* value = nullptr;
  g_variant_get(reply->get(), "(v)", &value);
  VariantPtr owned(value);
  return value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
}

}  // namespace

std::uint32_t screencast_cursor_mode(std::uint32_t available, bool pointer_positions, bool show_pointer) {
  // With `available` 3 and positions wanted, 3 & 4 is 0, so show_pointer picks 2 or 1; with 7 the
  // result is 4 even for a hidden pointer.
  if (pointer_positions && (available & kCursorMetadata) != 0) return kCursorMetadata;
  return show_pointer ? kCursorEmbedded : kCursorHidden;
}

PortalResult<std::unique_ptr<ScreenCast>> ScreenCast::open(const ScreenCastRequest& request) {
  auto bus = PortalBus::open();
  if (!bus) return std::unexpected(bus.error());

  auto created = bus->request(
      kScreenCast, "CreateSession",
      [](const std::string& token) {
        GVariantBuilder options = options_with(token);
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
        return g_variant_new("(a{sv})", &options);
      },
      kCallLimit, request.abandon_fd);
  if (!created) return std::unexpected(created.error());
  // "&s" borrows the string from the reply, so `created` has to outlive its use; the cast keeps
  // its own copy.
  const gchar* handle = nullptr;
  if (!g_variant_lookup(created->get(), "session_handle", "&s", &handle) || !handle)
    return std::unexpected(PortalFailure{PortalError::failed, "CreateSession: no session"});
  std::unique_ptr<ScreenCast> cast(new ScreenCast(std::move(*bus), handle));
  const char* session = cast->session_.c_str();
  // The property is queried only when positions are wanted, since the mask plays no part
  // otherwise.
  const std::uint32_t modes = request.pointer_positions ? available_cursor_modes(cast->bus_) : 0;
  const std::uint32_t cursor_mode = screencast_cursor_mode(modes, request.pointer_positions, request.show_pointer);
  cast->pointer_metadata_ = cursor_mode == kCursorMetadata;
  // Without the metadata mode the recording goes on without the pointer's positions.
  if (request.pointer_positions)
    core::log::line("screencast-cursor", {{"modes", std::to_string(modes)},
                                          {"positions", cast->pointer_metadata_ ? "metadata" : "none"}});

  auto selected = cast->bus_.request(
      kScreenCast, "SelectSources",
      [&](const std::string& token) {
        GVariantBuilder options = options_with(token);
        g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kMonitor));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        g_variant_builder_add(&options, "{sv}", "cursor_mode",
                              g_variant_new_uint32(cursor_mode));
        g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
        // Left out when there is no token, which is how open_cast has the person asked again after
        // clearing it.
        if (!request.restore_token.empty())
          g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(request.restore_token.c_str()));
        return g_variant_new("(oa{sv})", session, &options);
      },
      // xdg-desktop-portal-wlr asks the person which output to share here,
      // not in Start.
      request.limit, request.abandon_fd);
  if (!selected) {
    // Set before returning, because the return destroys the cast and its destructor reads this
    // flag.
    cast->abandoned_ = selected.error().error == PortalError::abandoned;
    return std::unexpected(selected.error());
  }

  // Start gets a full limit of its own, so with the default 120 seconds the two dialog steps may
  // together wait 240.
  auto started = cast->bus_.request(
      kScreenCast, "Start",
      [&](const std::string& token) {
        GVariantBuilder options = options_with(token);
        return g_variant_new("(osa{sv})", session, "", &options);
      },
      request.limit, request.abandon_fd);
  if (!started) {
    cast->abandoned_ = started.error().error == PortalError::abandoned;
    return std::unexpected(started.error());
  }
  const gchar* restore = nullptr;
  if (g_variant_lookup(started->get(), "restore_token", "&s", &restore) && restore) cast->restore_token_ = restore;
  // The lookup gives null for a missing key and for a wrong type alike, so one check covers both.
  VariantPtr streams(g_variant_lookup_value(started->get(), "streams", G_VARIANT_TYPE("a(ua{sv})")));
  if (!streams || g_variant_n_children(streams.get()) == 0)
    return std::unexpected(PortalFailure{PortalError::failed, "Start: no stream"});
  GVariant* properties = nullptr;
  // Only the first stream is read, as "multiple" was FALSE. "@a{sv}" gives a new reference that
  // `owned` releases.
  g_variant_get_child(streams.get(), 0, "(u@a{sv})", &cast->node_, &properties);
  VariantPtr owned(properties);
  gint32 x = 0;
  gint32 y = 0;
  // Position and size are looked up separately, and an absent one stays unset, distinct from a
  // real 0,0.
  if (g_variant_lookup(properties, "position", "(ii)", &x, &y)) cast->geometry_.position = {{x, y}};
  gint32 width = 0;
  gint32 height = 0;
  if (g_variant_lookup(properties, "size", "(ii)", &width, &height)) cast->geometry_.size = {{width, height}};

  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  auto remote = cast->bus_.call_for_fd(kScreenCast, "OpenPipeWireRemote", g_variant_new("(oa{sv})", session, &none),
                                       kCallLimit);
  if (!remote) return std::unexpected(remote.error());
  cast->remote_ = std::move(*remote);
  const auto& at = cast->geometry_;
  core::log::line("screencast-started",
                  {{"node", std::to_string(cast->node_)},
                   {"restored", request.restore_token.empty() ? "no" : "yes"},
                   {"position", at.position ? std::to_string(at.position->x) + "," + std::to_string(at.position->y) : "-"},
                   {"size", at.size ? std::to_string(at.size->width) + "x" + std::to_string(at.size->height) : "-"}});
  return cast;
}

// Also runs when open fails midway. The waiting Close is bounded by kCallLimit, and its result is
// dropped because nothing remains to act on it.
ScreenCast::~ScreenCast() {
  // The portal ends the stream with its session; a portal gone already has
  // ended it too. One still busy with the dialog given up answers late.
  if (abandoned_) bus_.send(session_.c_str(), "org.freedesktop.portal.Session", "Close");
  else (void)bus_.call(session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr, kCallLimit);
}

}  // namespace velmora::native::linux_platform
