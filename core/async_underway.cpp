/*
 * Keeps one process-wide tally of live Underway objects per source file and line: construction
 * adds one, destruction takes it away, and work_underway prints what is left, with one mutex
 * guarding all three.
 */
#include "core/async_underway.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace velmora::core::async {
namespace {

using Site = std::pair<std::string_view, unsigned>;

struct Listed {
  std::mutex mutex;
  std::map<Site, int> count;  // guarded by mutex
};

Listed& listed() {
  static Listed* const all = new Listed;  // outlives every pool thread
  return *all;
}

// The folders are cut off, so "src/core/async.cpp" is listed as "async.cpp", and equally named
// files in different folders share a count at equal lines.
Site site_of(const std::source_location& from) {
  std::string_view file = from.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return {file, static_cast<unsigned>(from.line())};
}

}  // namespace

Underway::Underway(std::source_location from) : from_(from) {
  Listed& all = listed();
  std::lock_guard lock(all.mutex);
  ++all.count[site_of(from_)];
}

Underway::~Underway() {
  Listed& all = listed();
  std::lock_guard lock(all.mutex);
  auto found = all.count.find(site_of(from_));
  // Erasing at zero keeps finished sites out of the text.
  if (found != all.count.end() && --found->second == 0) all.count.erase(found);
}

std::string work_underway() {
  Listed& all = listed();
  std::lock_guard lock(all.mutex);
  std::string text;
  for (const auto& [site, count] : all.count) {
    if (!text.empty()) text += ',';
    text.append(site.first).append(":").append(std::to_string(site.second));
    if (count > 1) text.append("x").append(std::to_string(count));
  }
  return text;
}

}  // namespace velmora::core::async
