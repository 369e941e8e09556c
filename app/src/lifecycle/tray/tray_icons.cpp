/*
 * Supplies the tray's two pixel buffers: the idle one comes from the application icon renderer,
 * the recording one is drawn here on a transparent ground.
 */
#include "lifecycle/tray/tray_icons.h"

#include "shell/app_icon/app_icon.h"

namespace velmora::lifecycle::tray {

std::vector<std::uint8_t> idle_status_icon() { return shell::app_icon::rgba(kTrayIconSize); }

std::vector<std::uint8_t> recording_status_icon() {
  std::vector<std::uint8_t> pixels(kTrayIconSize * kTrayIconSize * 4, 0);
  for (int r = 0; r < kTrayIconSize; ++r) {
    for (int c = 0; c < kTrayIconSize; ++c) {
      // The centre falls between pixels 17 and 18, which keeps the disc symmetric: row 17 fills
      // columns 5 to 30.
      const double dr = r - 17.5;
      const double dc = c - 17.5;
      if (dr * dr + dc * dc > 169) continue;
      std::uint8_t* p = &pixels[(r * kTrayIconSize + c) * 4];
      p[0] = 0xFF;
      p[1] = 0x4A;
      p[2] = 0x5E;
      p[3] = 0xFF;
    }
  }
  return pixels;
}

}  // namespace velmora::lifecycle::tray
