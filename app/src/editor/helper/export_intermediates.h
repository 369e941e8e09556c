#pragma once
// What the helper may leave beside an export's output when it is killed or
// fails half way: its hidden temporary MP4s (".velmora-export-<stem>-<uuid>.mp4")
// and the narration work folder ("<stem>.audio-work"). An ExportIntermediates
// armed for one output removes exactly those when it is dropped, and nothing
// of other outputs in the same folder.

#include <filesystem>
#include <utility>

namespace velmora::editor::helper {

class ExportIntermediates {
 public:
  explicit ExportIntermediates(std::filesystem::path output) : output_(std::move(output)) {}
  ExportIntermediates(const ExportIntermediates&) = delete;
  ExportIntermediates& operator=(const ExportIntermediates&) = delete;
  // Removal failures are ignored: clean-up never changes a job's result.
  ~ExportIntermediates();

 private:
  std::filesystem::path output_;
};

// Whether `name` is one of the helper's temporary files for an output of
// stem `stem` (the UUID in any of its four usual text forms).
bool is_export_temporary_name(std::string_view name, std::string_view stem);

}  // namespace velmora::editor::helper
