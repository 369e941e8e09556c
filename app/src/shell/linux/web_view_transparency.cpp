/*
 * Reads WebKit's default acceleration policy on the main thread and caches the verdict in one
 * atomic, which other threads can query without touching WebKit.
 */
#include "shell/linux/web_view_transparency.h"

#include <webkit2/webkit2.h>

#include <atomic>

#include "core/log.h"
#include "shell/linux/web_view_library.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

enum class Answer { unknown, clear, opaque };
std::atomic<Answer> answer{Answer::unknown};

}  // namespace

bool web_views_draw_transparency() {
  main_thread::assert_current();
  if (auto known = known_web_views_draw_transparency()) return *known;
  // Must come before the first WebKit call, whose stub aborts the process when the library cannot
  // be opened. This false is not cached, so the known answer stays empty.
  if (!open_web_view_library()) return false;
  WebKitSettings* settings = webkit_settings_new();
  const bool clear =
      webkit_settings_get_hardware_acceleration_policy(settings) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  g_object_unref(settings);
  if (!clear) core::log::line("web-views-opaque", {{"reason", "WebKit composites nothing"}});
  answer.store(clear ? Answer::clear : Answer::opaque);
  return clear;
}

std::optional<bool> known_web_views_draw_transparency() {
  switch (answer.load()) {
    case Answer::clear:
      return true;
    case Answer::opaque:
      return false;
    case Answer::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace velmora::shell
