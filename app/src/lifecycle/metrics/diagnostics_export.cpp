/*
 * Turns a metrics summary into JSON text and puts it at a path the user picked, or answers with
 * the reason it was refused. The export runs the destination checks first, builds the whole text
 * in memory, and only then hands the bytes to the atomic writer, so a refused path is never
 * written to. The functions share no state and depend only on their arguments and the file system.
 */
#include "lifecycle/metrics/diagnostics_export.h"

#include <sys/stat.h>

#include <span>
#include <string>

#include "core/atomic_write.h"
#include "core/json.h"

namespace velmora::lifecycle::metrics {

namespace fs = std::filesystem;

namespace {

// The part of the file name after its last dot; a name that only starts with
// a dot (".json") has none.
std::string_view extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // For "report.tar.json" the last dot is at index 10, so the result is "json"; "report." gives an
  // empty view. The view points into `name`, which must outlive it.
  return name.substr(dot + 1);
}

}  // namespace

std::expected<void, ExportRefusal> check_destination(const fs::path& destination) {
  if (!destination.is_absolute()) return std::unexpected(ExportRefusal::not_absolute);
  for (const auto& component : destination) {
    if (component == "..") return std::unexpected(ExportRefusal::parent_component);
  }
  const std::string name = destination.filename().string();
  // The comparison is case-sensitive, so "metrics.JSON" is refused.
  if (extension_of(name) != "json") return std::unexpected(ExportRefusal::not_json);
  struct stat metadata {};
  const std::string parent = destination.parent_path().string();
  // `stat` follows links, so a parent that is a link to a directory is accepted.
  if (::stat(parent.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode)) {
    return std::unexpected(ExportRefusal::no_parent_folder);
  }
  // `lstat` looks at the entry itself rather than its target. When it fails, as for a file that
  // does not exist yet, the path passes.
  if (::lstat(destination.c_str(), &metadata) == 0 && S_ISLNK(metadata.st_mode)) {
    return std::unexpected(ExportRefusal::symbolic_link);
  }
  return {};
}

std::string diagnostics_text(const bridge::DiagnosticsSummary& summary) {
  // The summary holds only integers and nulls, which always write.
  auto text = core::json::write(summary.to_json(), core::json::WriteOptions{.indent = 2});
  return text.value_or("{}") + "\n";
}

namespace blocking {

std::expected<void, ExportRefusal> export_diagnostics(const bridge::DiagnosticsSummary& summary,
                                                      const fs::path& destination) {
  if (auto checked = check_destination(destination); !checked) return checked;
  const std::string text = diagnostics_text(summary);
  // The span borrows `text`, which has to stay alive until the write returns.
  auto bytes = std::as_bytes(std::span(text.data(), text.size()));
  if (!core::atomic_write::write_file(destination.string(), bytes)) {
    return std::unexpected(ExportRefusal::write_failed);
  }
  return {};
}

}  // namespace blocking

}  // namespace velmora::lifecycle::metrics
