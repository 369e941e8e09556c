// A screenshot edit project as history reads it, then checked and written again.
#include <cstdlib>

#include "fuzz_target.h"
#include "history/screenshot_project.h"

VELMORA_FUZZ_TARGET(screenshot_project) {
  using namespace velmora::history::screenshot_project;
  auto project = decode_screenshot_project(velmora::fuzz::as_text(input));
  if (!project) return;
  (void)validate_screenshot_project(*project);
  (void)encode_screenshot_project(*project);
}
