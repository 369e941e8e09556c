// The helper with the pattern camera beside the real ones, for tests only.
#include "cli/native_main.h"
#include "linux/v4l2_cameras.h"
#include "testcam/pattern_camera.h"

int main(int argc, char** argv) {
  using namespace velmora::native;
  cli::native_main(argc, argv, [] {
    return cli::NativeCli::with_defaults(
        std::make_shared<const testcam::PatternCameras>(std::make_shared<const linux_platform::V4l2Cameras>()));
  });
}
