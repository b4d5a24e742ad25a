// The window icon as raw RGBA pixels: a pink shooting star on a dark round badge, transparent
// corners. Drawn at compile time with 4x4 supersampling, so the pixels are constant data.
#include <array>
#include <cstdint>

#include "config/app_context.hpp"

namespace config {
namespace {

constexpr int kSize = 32;

struct Point {
  double x, y;
};

constexpr Point kStar[] = {{20.000, 4.500},  {21.881, 9.411},  {27.133, 9.682},  {23.043, 12.989},
                           {24.408, 18.068}, {20.000, 15.200}, {15.592, 18.068}, {16.957, 12.989},
                           {12.867, 9.682},  {18.119, 9.411}};

constexpr bool in_star(double x, double y) {
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++) {
    const Point a = kStar[i], b = kStar[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Distance-squared from (x, y) to the tail segment, and how far along it the point lies.
constexpr double tail_distance2(double x, double y, double& along) {
  const double ax = 5.0, ay = 27.0, bx = 17.0, by = 14.0;
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  along = t;
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return px * px + py * py;
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> draw_icon() {
  std::array<std::uint8_t, kSize * kSize * 4> pixels{};
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
          const double cx = x - 16, cy = y - 16;
          if (cx * cx + cy * cy > 15.5 * 15.5) continue;  // outside the badge: transparent
          double cr = 27, cg = 21, cb = 48;               // the dark badge
          double along = 0;
          if (in_star(x, y)) {
            cr = 255, cg = 95, cb = 183;
          } else if (tail_distance2(x, y, along) < 1.1 * 1.1) {
            const double k = 0.25 + 0.6 * along;  // the tail fades away from the star
            cr = cr + (255 - cr) * k, cg = cg + (122 - cg) * k, cb = cb + (200 - cb) * k;
          }
          r += cr, g += cg, b += cb, a += 1;
        }
      }
      const int i = (py * kSize + px) * 4;
      if (a > 0) {
        pixels[i] = static_cast<std::uint8_t>(r / a);
        pixels[i + 1] = static_cast<std::uint8_t>(g / a);
        pixels[i + 2] = static_cast<std::uint8_t>(b / a);
      }
      pixels[i + 3] = static_cast<std::uint8_t>(a * 255 / 16);
    }
  }
  return pixels;
}

constexpr auto kIconPixels = draw_icon();

}  // namespace

shell::WindowIconImage window_icon() { return {kIconPixels, kSize, kSize}; }

}  // namespace config
