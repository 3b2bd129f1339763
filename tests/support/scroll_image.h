#pragma once
// What a window's backing store does when its widget scrolls: its pixels move by `by` device
// pixels; those that came into view are left for the paint. The board's tests and its benchmark
// move their stand-in for the window with it.
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace test_support {

inline void scroll_image(QImage& img, QPoint by) {
  const int w = img.width(), h = img.height(), dx = by.x(), dy = by.y();
  if (std::abs(dx) >= w || std::abs(dy) >= h) return;
  const int stride = static_cast<int>(img.bytesPerLine() / sizeof(QRgb));
  auto* px = reinterpret_cast<QRgb*>(img.bits());
  const int cols = w - std::abs(dx);
  auto move_row = [&](int to, int from) {
    std::memmove(px + static_cast<std::ptrdiff_t>(to) * stride + std::max(dx, 0),
                 px + static_cast<std::ptrdiff_t>(from) * stride + std::max(-dx, 0),
                 static_cast<std::size_t>(cols) * sizeof(QRgb));
  };
  if (dy > 0)
    for (int y = h - 1; y >= dy; --y) move_row(y, y - dy);
  else
    for (int y = 0; y < h + dy; ++y) move_row(y, y - dy);
}

}  // namespace test_support
