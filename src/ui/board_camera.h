#pragma once
// The board's camera as a plain value: the point of the map plane at the centre of the board,
// the pixels per board unit, and the zoom limits that follow the last fit. The board owns one,
// its gestures move it, its drawing reads it.
#include <QPointF>
#include <QSizeF>
#include <span>

#include "rules/sim.h"

struct BoardCamera {
  QPointF cam{0, 0};
  double zoom = 40.0;
  double fit_zoom = 40.0;  // the base of the zoom limits
  bool pinched = false;    // zoomed by the user since the last fit; a pan alone does not count
  QSizeF size{0, 0};       // the board's size in pixels

  QPointF screen_to_world(QPointF p) const;
  QPointF world_to_screen(QPointF w) const;
  // From 0.8 × the fit to 5 × the fit, and never capped below 72 px per unit.
  double clamp_zoom(double k) const;

  // The whole map with a margin of 1.4 units on the tighter axis, centred. A board below 2 px
  // either way, or a map without cells, leaves it as it is.
  void fit(std::span<const Cell> cells);
  // Whether it is as a fit left it, at whatever size it had then: not zoomed by the user and
  // centred on the map.
  bool whole(std::span<const Cell> cells) const;
  // Another board's view of the same map, at this board's size: its centre and zoom, the zoom
  // within this board's limits and the centre over the map; one that showed the whole map
  // there shows it whole here. `from` may be this camera itself, as after a resize.
  void take(const BoardCamera& from, std::span<const Cell> cells);
  // Zooms by `factor` about the screen point p, which keeps its point of the plane.
  void zoom_at(QPointF p, double factor);
  // Zooms to k (within the limits) with the plane's point w under the screen point p.
  void zoom_to(double k, QPointF w, QPointF p);
  // The cell whose centre is nearest to p within a cell's reach, or -1.
  int cell_at(std::span<const Cell> cells, QPointF p) const;

  bool operator==(const BoardCamera&) const = default;
};
