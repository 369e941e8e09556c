#include "models/text_equality.h"

#include <glib.h>

#include <memory>

namespace velmora::native::models {
namespace {

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool same_text(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // ASCII text is its own canonical form: listings of hundreds of windows are
  // compared without normalising every id.
  if (is_ascii(a) && is_ascii(b)) return false;
  GString_ na(g_utf8_normalize(a.data(), static_cast<gssize>(a.size()), G_NORMALIZE_NFD));
  GString_ nb(g_utf8_normalize(b.data(), static_cast<gssize>(b.size()), G_NORMALIZE_NFD));
  // Text that is not UTF-8 has no canonical form; only identical bytes match.
  if (!na || !nb) return false;
  return std::string_view(na.get()) == std::string_view(nb.get());
}

}  // namespace velmora::native::models
