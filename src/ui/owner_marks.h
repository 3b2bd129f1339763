#pragma once
// The owners' marks: one small shape per colour, so that a player who cannot tell the fills
// apart still tells the owners apart. The shapes differ in outline (a disc, a square, a plus, a
// triangle, a diamond), not only in size; the two pairs of colours that colour blindness merges
// most (Ирис and Лазурь, Малахит and Бирюза) carry shapes furthest apart. In a cell the mark
// stands above the number, in whichever of the two inks reads better on the cell's fill.
#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include "ui/board_paint.h"

namespace owner_marks {

enum class Shape { disc, square, plus, triangle, diamond };
inline constexpr int SHAPE_COUNT = 5;

// The shape of a colour id, clamped to the palette as the colours are.
Shape shape_of(int owner);

// The shape filling a box of side `size` around `centre`.
QPainterPath path(Shape shape, QPointF centre, double size);
void draw(QPainter& p, Shape shape, QPointF centre, double size, const QColor& color);

// Below this side a mark is too small to tell its outline: none is drawn.
inline constexpr double LEAST_SIZE = 4.5;

// Where a cell's mark stands and how large it is: above the number's backing when the cell is
// large enough to hold both, in the middle when the cell is too small for a number. A size of 0:
// the cell has no room for one.
struct Spot {
  QPointF centre;
  double size = 0;
};
Spot spot_in_cell(QPointF cell_centre, double radius);

// The ink, dark or light, with the higher contrast against `fill`.
QColor tone_on(const QColor& fill);

}  // namespace owner_marks

namespace board_paint {
// A cell's mark when the scene asks for marks and the holder's side knows the owner; drawn with
// the fills, before every outline and number.
void draw_mark(QPainter& p, const Scene& s, int id, bool visible, QPointF centre, double radius);
}  // namespace board_paint

namespace ui {

// A label that shows its colour's mark before its text, in the text's colour (the pips and the
// player cards of the game screen).
class MarkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The colour whose mark shows, or -1 for none.
  void set_mark(int owner);
  int mark() const { return owner_; }
  // The room a mark takes before the text, for a font of `px` pixels.
  static int room(int px);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int owner_ = -1;
};

}  // namespace ui
