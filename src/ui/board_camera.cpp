/*
 * Converts between board pixels and the map plane, and moves the view by fitting, zooming or
 * taking over another camera's view. The middle of the board shows cam, so size must be current
 * before a call. A fit also sets the base from which clamp_zoom derives its limits, and take
 * therefore fits first and clamps afterwards.
 */
#include "ui/board_camera.h"

#include <algorithm>
#include <cmath>

#include "rules/hex.h"

QPointF BoardCamera::screen_to_world(QPointF p) const {
  return {(p.x() - size.width() / 2) / zoom + cam.x(),
          (p.y() - size.height() / 2) / zoom + cam.y()};
}

QPointF BoardCamera::world_to_screen(QPointF w) const {
  return {(w.x() - cam.x()) * zoom + size.width() / 2,
          (w.y() - cam.y()) * zoom + size.height() / 2};
}

double BoardCamera::clamp_zoom(double k) const {
  // A fit of 10 allows 8 to 72, a fit of 40 allows 32 to 200.
  return std::clamp(k, fit_zoom * 0.8, std::max(fit_zoom * 5.0, 72.0));
}

void BoardCamera::fit(std::span<const Cell> cells) {
  if (cells.empty() || size.width() < 2 || size.height() < 2) return;
  const Hex::Bounds b = Hex::bounds(cells);
  const double w = (b.max_x - b.min_x) + 2.8;
  const double h = (b.max_y - b.min_y) + 2.8;
  zoom = std::min(size.width() / w, size.height() / h);
  fit_zoom = zoom;
  pinched = false;
  cam = QPointF((b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2);
}

bool BoardCamera::whole(std::span<const Cell> cells) const {
  if (pinched) return false;
  if (cells.empty()) return true;
  const Hex::Bounds b = Hex::bounds(cells);
  // Far below a device pixel: only the fit's own centre counts.
  return std::abs(cam.x() - (b.min_x + b.max_x) / 2) <= 1e-9 &&
         std::abs(cam.y() - (b.min_y + b.max_y) / 2) <= 1e-9;
}

void BoardCamera::take(const BoardCamera& from, std::span<const Cell> cells) {
  // Copied first, because from may be this camera and fit overwrites it.
  const BoardCamera was = from;
  fit(cells);
  if (cells.empty() || size.width() < 2 || size.height() < 2 || was.whole(cells)) return;
  zoom = clamp_zoom(was.zoom);
  pinched = was.pinched;
  // A centre beyond the map's edge would show this board little or nothing of it.
  const Hex::Bounds b = Hex::bounds(cells);
  cam =
      QPointF(std::clamp(was.cam.x(), b.min_x, b.max_x), std::clamp(was.cam.y(), b.min_y, b.max_y));
}

void BoardCamera::zoom_at(QPointF p, double factor) {
  zoom_to(zoom * factor, screen_to_world(p), p);
}

void BoardCamera::zoom_to(double k, QPointF w, QPointF p) {
  pinched = true;
  zoom = clamp_zoom(k);
  // Uses the clamped zoom, so w stays under p even at a limit. On a board 800 wide at zoom 40, w.x
  // 10 under p.x 600 gives cam.x 10 - 200 / 40 = 5.
  cam = w - QPointF((p.x() - size.width() / 2.0) / zoom, (p.y() - size.height() / 2.0) / zoom);
}

int BoardCamera::cell_at(std::span<const Cell> cells, QPointF p) const {
  const QPointF w = screen_to_world(p);
  return Hex::nearest(cells, w.x(), w.y());
}
