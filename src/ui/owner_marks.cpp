#include "ui/owner_marks.h"

#include <QFontInfo>
#include <QPaintEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/game_colors.h"

namespace owner_marks {

namespace {

constexpr double SQRT3 = 1.7320508075688772;

// By colour id. Ирис and Лазурь merge under red and green blindness, Малахит and Бирюза under
// blue blindness, and Малахит and Киноварь come next under green blindness: the first pair
// takes a triangle and a diamond, the second a disc and a cross, the third a disc and a square.
constexpr std::array<Shape, GameColors::COUNT> SHAPES = {Shape::disc, Shape::square, Shape::plus,
                                                         Shape::triangle, Shape::diamond};

double linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

Shape shape_of(int owner) {
  return SHAPES[static_cast<std::size_t>(std::clamp(owner, 0, GameColors::COUNT - 1))];
}

QPainterPath path(Shape shape, QPointF c, double size) {
  // Each fills its box as far as keeps it apart from the others when small: the disc stays well
  // inside the square, the diamond is slim with its tips past the disc, the cross's arms thin.
  const double h = size / 2;
  QPainterPath out;
  switch (shape) {
    case Shape::disc:
      out.addEllipse(c, h * 0.84, h * 0.84);
      break;
    case Shape::square:
      out.addRect(QRectF(c.x() - h * 0.92, c.y() - h * 0.92, h * 1.84, h * 1.84));
      break;
    case Shape::plus: {
      const double arm = h * 0.3;
      out.addRect(QRectF(c.x() - h, c.y() - arm, 2 * h, 2 * arm));
      out.addRect(QRectF(c.x() - arm, c.y() - h, 2 * arm, 2 * h));
      out.setFillRule(Qt::WindingFill);
      break;
    }
    case Shape::triangle: {
      const double half_height = h * SQRT3 / 2;
      QPolygonF t;
      t << QPointF(c.x(), c.y() - half_height) << QPointF(c.x() + h, c.y() + half_height)
        << QPointF(c.x() - h, c.y() + half_height);
      out.addPolygon(t);
      out.closeSubpath();
      break;
    }
    case Shape::diamond: {
      QPolygonF d;
      d << QPointF(c.x(), c.y() - h) << QPointF(c.x() + h * 0.64, c.y())
        << QPointF(c.x(), c.y() + h) << QPointF(c.x() - h * 0.64, c.y());
      out.addPolygon(d);
      out.closeSubpath();
      break;
    }
  }
  return out;
}

void draw(QPainter& p, Shape shape, QPointF centre, double size, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path(shape, centre, size));
}

Spot spot_in_cell(QPointF c, double r) {
  Spot spot;
  if (r < board_paint::MIN_NUMBER_RADIUS) {
    // No number at this zoom: the mark takes its place.
    spot.centre = c;
    spot.size = r * 0.62;
  } else {
    // Above the number's backing, as large as the cell's top allows: a box of side m whose top
    // corners keep `edge` from the slanted sides, where the outlines run.
    const double bottom = 1.05 * board_paint::number_size(r) / 2 + std::max(0.5, r * 0.03);
    const double edge = 1.0 + r * 0.03;
    const double room = (SQRT3 * (r - bottom) - 2 * edge) / (0.5 + SQRT3);
    spot.size = std::min(room, r * 0.42);
    spot.centre = QPointF(c.x(), c.y() - bottom - spot.size / 2);
  }
  if (spot.size < LEAST_SIZE) spot.size = 0;
  return spot;
}

QColor tone_on(const QColor& fill) {
  const QColor dark = QColor::fromRgb(GameColors::INK_DARK);
  const QColor light = QColor::fromRgb(GameColors::INK_LIGHT);
  const double l = luminance(fill);
  const double against_light = (luminance(light) + 0.05) / (l + 0.05);
  const double against_dark = (l + 0.05) / (luminance(dark) + 0.05);
  return against_dark > against_light ? dark : light;
}

}  // namespace owner_marks

namespace board_paint {

void draw_mark(QPainter& p, const Scene& s, int id, bool visible, QPointF centre, double radius) {
  if (!s.owner_marks || !visible) return;
  const owner_marks::Spot spot = owner_marks::spot_in_cell(centre, radius);
  if (spot.size <= 0) return;
  const int owner = s.state->cells[id].owner;
  owner_marks::draw(p, owner_marks::shape_of(owner), spot.centre, spot.size,
                    owner_marks::tone_on(fill_of(s, id, visible)));
}

}  // namespace board_paint

namespace ui {

namespace {
// The mark's side and the room it takes before the text, for a font of `px` pixels.
double mark_side(int px) {
  return std::max(owner_marks::LEAST_SIZE + 2, px * 0.7);
}
}  // namespace

int MarkLabel::room(int px) {
  return static_cast<int>(std::ceil(mark_side(px))) + std::max(4, px / 3);
}

void MarkLabel::set_mark(int owner) {
  if (owner == owner_) return;
  owner_ = owner;
  const int px = QFontInfo(font()).pixelSize();
  setContentsMargins(owner < 0 ? 0 : room(px), 0, 0, 0);
  update();
}

void MarkLabel::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (owner_ < 0) return;
  const int px = QFontInfo(font()).pixelSize();
  const double side = mark_side(px);
  // Beside the first line of the text, as the label's alignment places it.
  const QFontMetricsF fm(font());
  const QRect inner = contentsRect();
  double mid = inner.center().y() + 0.5;
  if (alignment() & Qt::AlignTop) mid = inner.top() + fm.height() / 2;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  owner_marks::draw(p, owner_marks::shape_of(owner_), QPointF(side / 2 + 1, mid), side,
                    GameColors::color(owner_));
}

}  // namespace ui
