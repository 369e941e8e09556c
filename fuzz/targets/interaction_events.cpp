// A recording's interaction-events.jsonl, read by the helper for an export and
// by the editor for its preview and auto focus.
#include "editor/interactions/interaction_events.h"
#include "fuzz_target.h"
#include "recording/interaction_event_file.h"
#include "scratch_file.h"

VELMORA_FUZZ_TARGET(interaction_events) {
  const auto folder = velmora::fuzz::scratch_folder();
  const auto file = folder / "interaction-events.jsonl";
  velmora::fuzz::rewrite(file, velmora::fuzz::as_text(input));
  (void)velmora::native::recording::blocking::load_interaction_events(file.string());
  (void)velmora::editor::interactions::blocking::load_interaction_events(file, folder, 600'000);
}
