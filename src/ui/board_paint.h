#pragma once
// The board's drawing, piece by piece: what colour a cell is filled with, which outline it gets,
// where its corners are and how its number is drawn. The board's layer (board_layer.h) composes
// these into a cached image plus the pulsing outlines; draw_all and the benchmark compose them
// the straightforward way, every frame, to prove both give the same pixels.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/match_view.h"
#include "rules/sim.h"
#include "ui/board_camera.h"

namespace board_paint {

inline constexpr QRgb BACKGROUND = 0x0c1016;
inline constexpr QRgb FOG_FILL = 0x1a2130;
inline constexpr QRgb WARM_WHITE = 0xfff4dc;
inline constexpr QRgb SELECTION = 0xf7f3ea;
inline constexpr QRgb SPEND_GOLD = 0xe4b15a;
inline constexpr QRgb HIDDEN_OUTLINE = 0x2a3344;
inline constexpr QRgb NUMBER_LIGHT = 0xf7f3ea;
inline constexpr QRgb NUMBER_GOLD = 0xf0d48a;
inline constexpr double CELL_SCALE = 0.9;       // a drawn cell is 0.9 of its full size
inline constexpr double MIN_NUMBER_RADIUS = 9;  // below this radius no numbers are drawn

// Everything one drawing depends on: the controller's values and the camera with the board's
// size.
struct Scene {
  const MatchState* state = nullptr;
  Phase phase = Phase::menu;
  int selection = -1;
  int points = 0;
  int holder = 0;
  BoardCamera camera;
  // The view's facts of the cells (MatchView); a scene made without a view leaves them empty
  // and has them worked out by the view's own rules.
  std::vector<char> targets;
  std::vector<char> placeable;
  std::vector<char> visible;
  // Each cell whose owner the holder's side sees carries its owner's mark (owner_marks.h).
  bool owner_marks = false;
};

// The scene's facts taken from a view (its camera and marks stay as they were).
void take_view(Scene& s, const MatchView& view);

// Where each cell's centre lies on the board.
std::vector<QPointF> centres(const Scene& s);

// 0.45 .. 1.0, period 2π × 260 ms.
double pulse(std::int64_t t_ms);
double radius(const Scene& s);

// One flag per cell: the cell is a strike target of the selection.
std::vector<char> targets(const Scene& s);
// One flag per cell: the holder's side sees the cell.
std::vector<char> visibility(const Scene& s);
// Whether a point may go to the cell now.
bool placeable(const Scene& s, int id);

// The six corners of a pointy-top hexagon around `c`.
QPolygonF hex(QPointF c, double radius);

QColor mix(const QColor& c, const QColor& target, double share);
QColor fill_of(const Scene& s, int id, bool visible);

struct Outline {
  QColor color;  // for a pulsing outline, the colour at full opacity
  double width = 1.0;
  bool pulses = false;  // drawn at opacity `pulse` this frame
};
Outline outline_of(const Scene& s, int id, const std::vector<char>& targets, bool visible,
                   double radius);

// A closed antialiased line through the corners. `pulse` is the opacity of a pulsing outline.
void draw_outline(QPainter& p, const QPolygonF& corners, const Outline& o, double pulse);
void draw_fill(QPainter& p, const QPolygonF& corners, const QColor& fill);

// Font size of the numbers: radius × 0.72 clamped to 11..28, truncated.
int number_size(double radius);

// The numbers are drawn with one font per drawing; this keeps it and its metrics.
struct NumberStyle {
  QFont font;
  double line_height = 0;
  double digit_width[10] = {};
  int size = 0;
  NumberStyle(const QFont& base, int size);
  double width_of(int dice) const;
};
// The translucent dark rectangle under a number, and where it lies; the left end of the
// number's baseline.
QColor number_backing();
QRectF number_box(const NumberStyle& style, QPointF centre, int dice);
QPointF number_origin(const NumberStyle& style, QPointF centre, int dice);
void draw_number(QPainter& p, const NumberStyle& style, QPointF centre, int dice);
// The number's digits alone, over a backing already there.
void draw_number_glyphs(QPainter& p, const NumberStyle& style, QPointF centre, int dice);

// What the painter does to a premultiplied pixel when it strokes or fills over it in the
// premultiplied colour `pen` with antialiasing coverage `cover` (0..255), to the last bit.
inline QRgb byte_mul(QRgb x, unsigned a) {
  unsigned t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}
inline QRgb blend_over(QRgb under, QRgb pen, unsigned cover) {
  if (cover == 0) return under;
  const QRgb s = cover == 255 ? pen : byte_mul(pen, cover);
  const unsigned a = qAlpha(s);
  if (a == 255) return s;
  return s + byte_mul(under, 255 - a);
}

// The mark of a followed strike on one cell: the striking colour on a dark band, just outside
// the cell's drawn edge (`zoom` is the cell's full radius), so that it reads on a cell of the
// same colour and over every outline. No part of the scene draws it: the board puts it on top.
void draw_strike_mark(QPainter& p, QPointF centre, double zoom, const QColor& color);

// The straightforward drawing of a whole frame: background, fills, outlines, numbers. Without
// `with_pulsing` the pulsing outlines are left out (the board's cached layer).
void draw_all(QPainter& p, const Scene& s, const QFont& base, double pulse,
              bool with_pulsing = true);

}  // namespace board_paint
