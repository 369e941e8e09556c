#pragma once
// The diagnostics file: the metric summary, pretty-printed, at a place the user
// chose in the settings window.

#include <expected>
#include <filesystem>

#include "bridge/metrics_service.h"

namespace velmora::lifecycle::metrics {

enum class ExportRefusal {
  not_absolute,
  parent_component,   // ".." anywhere in the path
  not_json,           // the extension is not exactly "json"
  no_parent_folder,   // the parent is missing or not a directory
  symbolic_link,      // a link stands at the destination
  write_failed,       // the atomic replacement failed (at any step)
};

// The destination checks, in order, touching only the parent and the
// destination's own metadata.
std::expected<void, ExportRefusal> check_destination(const std::filesystem::path& destination);

// Two-space indented JSON, keys in declaration order, then one line feed.
std::string diagnostics_text(const bridge::DiagnosticsSummary& summary);

namespace blocking {

// Checks the destination, then replaces it atomically (temporary ".tmp" + six
// characters beside it, mode 0600, synced, renamed, folder synced). Nothing at
// the destination changes unless the rename happened.
std::expected<void, ExportRefusal> export_diagnostics(const bridge::DiagnosticsSummary& summary,
                                                      const std::filesystem::path& destination);

}  // namespace blocking

}  // namespace velmora::lifecycle::metrics
