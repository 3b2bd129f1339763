#include "ui/layout.h"

#include <algorithm>

namespace Layout {

namespace {
// Between the pinned part of a phone's menu and its scrolling settings.
constexpr int MENU_GAP = 16;
}  // namespace

QString classify(double w, double h) {
  return (w < 700 || h < 500) ? QStringLiteral("phone") : QStringLiteral("tablet");
}

Arrangement arrangement(double w, double h) {
  if (classify(w, h) == QLatin1String("tablet")) return Arrangement::tablet;
  return w > h ? Arrangement::landscape : Arrangement::phone;
}

QString default_size(const QString& kind, double width) {
  if (kind == QLatin1String("phone")) return QStringLiteral("S");
  return width < 1000 ? QStringLiteral("M") : QStringLiteral("L");
}

Insets chrome_insets(const QString& os, QSizeF layout, QRectF safe, QSizeF screen) {
  const Insets base = BASE_INSETS;
  if (os != QLatin1String("android") && os != QLatin1String("ios")) return base;
  if (screen.width() < 2 || screen.height() < 2) return base;
  // No safe area is no cut-out, not a zero-sized visible part: its far edges would become
  // insets as wide as the screen.
  if (safe.isEmpty()) return base;
  const double sx = layout.width() / screen.width();
  const double sy = layout.height() / screen.height();
  // The safe area's edges as distances from the screen's edges; right and bottom are the
  // rectangle's far edges (x + width), not QRect's last pixel.
  const double right_edge = safe.x() + safe.width();
  const double bottom_edge = safe.y() + safe.height();
  return {std::max(base.left, safe.x() * sx), std::max(base.top, safe.y() * sy),
          std::max(base.right, (screen.width() - right_edge) * sx),
          std::max(base.bottom, (screen.height() - bottom_edge) * sy)};
}

QMargins pad(double left, double top, double right, double bottom) {
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
          static_cast<int>(bottom)};
}

QMargins menu_margins(const QString& kind, double width, const Insets& in) {
  double extra = 0;
  if (kind != QLatin1String("phone"))
    extra = static_cast<int>(std::max(0.0, (width - 680) / 2 - in.left));
  return pad(in.left + extra, in.top + 8, in.right + extra, in.bottom + 8);
}

MenuPlan menu_plan(double w, double h, const Insets& in) {
  const QString kind = classify(w, h);
  if (kind != QLatin1String("phone"))
    return {MenuArrangement::column, menu_margins(kind, w, in), {}, 0};
  if (w <= h) {
    return {MenuArrangement::bar, menu_margins(kind, w, in),
            pad(in.left, MENU_GAP / 2, in.right, in.bottom + 8), 0};
  }
  // Wide enough for the longest start caption at the pinned column's narrowest, and never so
  // wide that the settings beside it get less than the pinned column.
  const int side = std::clamp(static_cast<int>(w * 0.42), 280, 400);
  return {MenuArrangement::side, pad(MENU_GAP / 2, in.top + 8, in.right, in.bottom + 8),
          pad(in.left, in.top + 8, MENU_GAP / 2, in.bottom + 8), side};
}

int menu_bar_height(int wanted, double window_h) {
  return std::max(0, std::min(wanted, static_cast<int>(window_h / 2)));
}

int sheet_button_columns(int width, int height, int count, int widest) {
  constexpr int button_h = 52;
  constexpr int spacing = 8;
  if (count < 2) return 1;
  const int column = count * button_h + (count - 1) * spacing;
  if (2 * column <= height) return 1;
  return side_by_side(width, 2, widest) ? 2 : 1;
}

bool side_by_side(int room, int count, int widest) {
  return count * widest + (count - 1) * 8 <= room;
}

QMargins game_margins(const Insets& in) {
  return pad(in.left, in.top, in.right, in.bottom);
}

QSize sheet_size(QSizeF layout, const Insets& in) {
  const double w = std::clamp(layout.width() - in.left - in.right - 24, 260.0, 460.0);
  const double h = std::clamp(layout.height() - in.top - in.bottom - 48, 220.0, 640.0);
  return {static_cast<int>(w), static_cast<int>(h)};
}

bool handheld(const QString& os) {
  return os == QLatin1String("android") || os == QLatin1String("ios");
}

int rail_width(double layout_width) {
  return layout_width < 1100 ? 300 : 340;
}

}  // namespace Layout
