/*
 * Draws both tray icons by testing points against simple shapes, into buffers that start fully
 * transparent. The idle icon samples each pixel 16 times for soft edges, while the recording icon
 * tests each pixel once and so has hard ones.
 */
#include "overlay/tray_icons.h"

#include <algorithm>
#include <array>

namespace velmora::overlay {

namespace {

struct Segment {
  double x0, y0, x1, y1;
};

constexpr std::array<Segment, 8> kBrackets{{
    {7, 7, 14, 7},
    {7, 7, 7, 14},
    {22, 7, 29, 7},
    {29, 7, 29, 14},
    {7, 22, 7, 29},
    {7, 29, 14, 29},
    {29, 22, 29, 29},
    {22, 29, 29, 29},
}};
constexpr std::array<Segment, 2> kDiagonals{{{12.5, 12.5, 23.5, 23.5}, {23.5, 12.5, 12.5, 23.5}}};

// Clamping t keeps the nearest point on the segment, which gives strokes round ends. A segment of
// zero length would divide by zero; the tables hold none.
double squared_distance(double x, double y, const Segment& s) {
  const double dx = s.x1 - s.x0;
  const double dy = s.y1 - s.y0;
  double t = ((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  const double px = s.x0 + t * dx - x;
  const double py = s.y0 + t * dy - y;
  return px * px + py * py;
}

// The limits are squared half-widths: 1.6 for the brackets and 2.1 for the diagonals.
bool covered(double x, double y) {
  for (const auto& s : kBrackets) {
    if (squared_distance(x, y, s) <= 2.56) return true;
  }
  for (const auto& s : kDiagonals) {
    if (squared_distance(x, y, s) <= 4.41) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> idle_status_icon() {
  std::vector<std::uint8_t> pixels(kTrayIconSize * kTrayIconSize * 4, 0);
  for (int r = 0; r < kTrayIconSize; ++r) {
    for (int c = 0; c < kTrayIconSize; ++c) {
      int samples = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) samples += covered(c + (i + 0.5) / 4, r + (j + 0.5) / 4) ? 1 : 0;
      }
      // Only alpha is written, leaving the colour black: 8 hits of 16 give 127, all 16 give 255.
      pixels[(r * kTrayIconSize + c) * 4 + 3] = static_cast<std::uint8_t>(samples * 255 / 16);
    }
  }
  return pixels;
}

std::vector<std::uint8_t> recording_status_icon() {
  std::vector<std::uint8_t> pixels(kTrayIconSize * kTrayIconSize * 4, 0);
  for (int r = 0; r < kTrayIconSize; ++r) {
    for (int c = 0; c < kTrayIconSize; ++c) {
      // 17.5 is the middle of indexes 0 to 35. In row 17, column 30 is inside (156.5) and column
      // 31 outside (182.5).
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

}  // namespace velmora::overlay
