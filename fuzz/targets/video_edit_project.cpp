// A stored video edit project as the editor reads it (the later of two
// members kept), then written again.
#include "core/json.h"
#include "editor/types/project.h"
#include "fuzz_target.h"

VELMORA_FUZZ_TARGET(video_edit_project) {
  auto value = velmora::core::json::parse(velmora::fuzz::as_text(input), velmora::core::json::Duplicates::keep_last);
  if (!value) return;
  auto project = velmora::editor::types::read_project(*value);
  if (!project) return;
  (void)velmora::editor::types::write_project(*project);
}
