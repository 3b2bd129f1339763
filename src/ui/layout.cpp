#include "ui/layout.h"

#include <algorithm>

namespace Layout {

QString classify(double w, double h) {
  return (w < 700 || h < 500) ? QStringLiteral("phone") : QStringLiteral("tablet");
}

QString arrangement(double w, double h) {
  if (classify(w, h) == QLatin1String("tablet")) return QStringLiteral("tablet");
  return w > h ? QStringLiteral("landscape") : QStringLiteral("phone");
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
