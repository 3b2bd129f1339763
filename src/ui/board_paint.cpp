/*
 * Turns a match state and a camera into painter calls for a board of hexagonal cells. Values flow
 * one way: the scene gives centres, a radius and per-cell flags, these choose fills and outlines,
 * and the draw functions put them on the painter. Vectors of centres and flags run parallel to the
 * state's cells, so one index serves them all. The functions keep nothing between calls; what they
 * share is the painter, whose pen, brush and font most of them leave changed.
 */
#include "ui/board_paint.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "app/game_colors.h"
#include "rules/hex.h"
#include "ui/owner_marks.h"

namespace board_paint {

// The scene keeps a pointer to the state, not a copy, so the state must outlive every drawing made
// from the scene.
void take_view(Scene& s, const MatchView& view) {
  s.state = view.state;
  s.phase = view.phase;
  s.selection = view.selection;
  s.points = view.points;
  s.holder = view.holder;
  s.targets = view.targets;
  s.placeable = view.placeable;
  s.visible = view.visible;
}

std::vector<QPointF> centres(const Scene& s) {
  std::vector<QPointF> out;
  if (!s.state) return out;
  out.reserve(s.state->cells.size());
  for (const Cell& cell : s.state->cells) {
    const Hex::Point c = Hex::center(cell.q, cell.r);
    out.push_back(s.camera.world_to_screen({c.x, c.y}));
  }
  return out;
}

// The sine is first mapped to 0..1, then to the opacity range: t = 0 gives 0.45 + 0.55 × 0.5 =
// 0.725, and the peak of 1.0 comes near 408 ms.
double pulse(std::int64_t t_ms) {
  return 0.45 + 0.55 * (0.5 + 0.5 * std::sin(static_cast<double>(t_ms) / 260.0));
}

double radius(const Scene& s) {
  return s.camera.zoom * CELL_SCALE;
}

// Flags stored in the scene count only if there is one per cell; any other size, such as empty,
// has them worked out from the state.
std::vector<char> targets(const Scene& s) {
  if (!s.state) return {};
  if (s.targets.size() == s.state->cells.size()) return s.targets;
  return MatchView::targets_of(*s.state, s.phase, s.selection);
}

std::vector<char> visibility(const Scene& s) {
  if (!s.state) return {};
  if (s.visible.size() == s.state->cells.size()) return s.visible;
  return MatchView::visible_of(*s.state, s.holder);
}

// Needs a state and a valid id: unlike targets and visibility, it does not check for a null state.
bool placeable(const Scene& s, int id) {
  if (s.placeable.size() == s.state->cells.size()) return s.placeable[id];
  return s.phase == Phase::spend && s.points > 0 && MatchView::placeable_cell(*s.state, id);
}

// Corners start at -30° and step by 60°; with radius 10 the first lies about (8.66, -5) from the
// centre.
QPolygonF hex(QPointF c, double radius) {
  QPolygonF poly;
  poly.reserve(6);
  for (int i = 0; i < 6; ++i) {
    const double a = (60.0 * i - 30.0) * M_PI / 180.0;
    poly << QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
  }
  return poly;
}

// Share 0 gives `c` and 1 gives `target`; the alpha of both is dropped, so the result is opaque.
QColor mix(const QColor& c, const QColor& target, double share) {
  return QColor::fromRgbF(static_cast<float>(c.redF() + (target.redF() - c.redF()) * share),
                          static_cast<float>(c.greenF() + (target.greenF() - c.greenF()) * share),
                          static_cast<float>(c.blueF() + (target.blueF() - c.blueF()) * share));
}

QColor fill_of(const Scene& s, int id, bool visible) {
  if (!visible) return QColor::fromRgb(FOG_FILL);
  const Cell& cell = s.state->cells[id];
  const QColor own = GameColors::color(cell.owner);
  const bool over = s.phase == Phase::over;
  // The side to move is lifted towards white and the others sink towards the background; once the
  // match is over, every visible cell takes the dimmed look.
  if (cell.owner == s.state->turn && !over) return mix(own, QColor::fromRgb(WARM_WHITE), 0.14);
  return mix(own, QColor::fromRgb(BACKGROUND), 0.42);
}

// The first match wins: selection, then target, then placeable, then the plain owner or hidden
// line. A target pulses even on a hidden cell, while the placeable outline needs visibility. At
// radius 40 the widths are 3.6, 2.8, 2.8, and 1.8 for the owner's line.
Outline outline_of(const Scene& s, int id, const std::vector<char>& targets, bool visible,
                   double radius) {
  const Cell& cell = s.state->cells[id];
  if (id == s.selection) return {QColor::fromRgb(SELECTION), std::max(2.5, radius * 0.09), false};
  if (targets[id])
    return {QColor::fromRgbF(1.0f, 0.97f, 0.92f), std::max(2.0, radius * 0.07), true};
  if (visible && placeable(s, id))
    return {QColor::fromRgb(SPEND_GOLD), std::max(2.0, radius * 0.07), true};
  if (visible) return {GameColors::color(cell.owner), std::max(1.0, radius * 0.045), false};
  return {QColor::fromRgb(HIDDEN_OUTLINE), 1.0, false};
}

void draw_outline(QPainter& p, const QPolygonF& corners, const Outline& o, double pulse) {
  QColor c = o.color;
  if (o.pulses) c.setAlphaF(static_cast<float>(pulse));
  if (o.width <= 0 || c.alpha() == 0) return;
  QPen pen(c, o.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(corners);
}

void draw_strike_mark(QPainter& p, QPointF centre, double zoom, const QColor& color) {
  // A ring over the gap around the cell, wider than any outline of the scene and edged dark on
  // both sides, so it reads as a mark and not as a larger cell of that colour.
  const double width = std::max(3.0, zoom * 0.18);
  const double edge = std::max(2.0, zoom * 0.08);
  const QPolygonF corners = hex(centre, zoom * 1.02);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  // The dark band goes first and the coloured one covers its middle. At zoom 50 the width is 9 and
  // the edge 4, so a 17 wide band leaves 4 dark on either side.
  p.setPen(QPen(QColor::fromRgb(BACKGROUND), width + 2 * edge, Qt::SolidLine, Qt::FlatCap,
                Qt::RoundJoin));
  p.drawPolygon(corners);
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.drawPolygon(corners);
  p.restore();
}

void draw_fill(QPainter& p, const QPolygonF& corners, const QColor& fill) {
  if (fill.alpha() == 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPolygon(corners);
}

// Radius 20 gives 14.4, cut to 14; radius 10 gives 7.2, raised to 11.
int number_size(double radius) {
  return static_cast<int>(std::clamp(radius * 0.72, 11.0, 28.0));
}

NumberStyle::NumberStyle(const QFont& base, int px) : font(base), size(px) {
  font.setPixelSize(px);
  const QFontMetricsF fm(font);
  line_height = fm.height();
  for (int d = 0; d < 10; ++d) digit_width[d] = fm.horizontalAdvance(QString::number(d));
}

double NumberStyle::width_of(int dice) const {
  // Numbers outside 0..9 miss the cached widths and are measured on each call.
  if (dice >= 0 && dice < 10) return digit_width[dice];
  return QFontMetricsF(font).horizontalAdvance(QString::number(dice));
}

QColor number_backing() {
  return QColor::fromRgbF(0.03f, 0.04f, 0.055f, 0.38f);
}

QRectF number_box(const NumberStyle& style, QPointF centre, int dice) {
  const double s = style.size;
  // The floor keeps narrow digits from getting a thin box: at size 20 a digit 11 wide gets max(17,
  // 20) = 20.
  const double w = std::max(0.85 * s, style.width_of(dice) + 0.45 * s);
  const double h = 1.05 * s;
  return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

QPointF number_origin(const NumberStyle& style, QPointF centre, int dice) {
  // Text is placed by its baseline, so the origin drops below the centre to make the digits look
  // centred.
  return QPointF(centre.x() - style.width_of(dice) / 2, centre.y() + 0.32 * style.line_height);
}

void draw_number(QPainter& p, const NumberStyle& style, QPointF centre, int dice) {
  p.fillRect(number_box(style, centre, dice), number_backing());
  draw_number_glyphs(p, style, centre, dice);
}

// Uses the painter's current font, so the caller must set `style.font` first, or the glyphs will
// not fit the measured box.
void draw_number_glyphs(QPainter& p, const NumberStyle& style, QPointF centre, int dice) {
  p.setPen(QColor::fromRgb(dice >= Sim::MAX_DICE ? NUMBER_GOLD : NUMBER_LIGHT));
  p.drawText(number_origin(style, centre, dice), QString::number(dice));
}

void draw_all(QPainter& p, const Scene& s, const QFont& base, double pulse_value,
              bool with_pulsing) {
  p.fillRect(QRectF(QPointF(0, 0), s.camera.size), QColor::fromRgb(BACKGROUND));
  if (!s.state) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  const MatchState& st = *s.state;
  const auto tg = targets(s);
  const auto vis = visibility(s);
  const double r = radius(s);
  const int n = static_cast<int>(st.cells.size());
  const std::vector<QPointF> at = centres(s);
  // Each layer is a pass of its own over the cells, so a later cell's fill cannot cover an earlier
  // neighbour's outline or number.
  for (int i = 0; i < n; ++i) draw_fill(p, hex(at[i], r), fill_of(s, i, vis[i]));
  if (s.owner_marks)
    for (int i = 0; i < n; ++i) draw_mark(p, s, i, vis[i], at[i], r);
  for (int i = 0; i < n; ++i) {
    const Outline o = outline_of(s, i, tg, vis[i], r);
    if (o.pulses && !with_pulsing) continue;
    draw_outline(p, hex(at[i], r), o, pulse_value);
  }
  if (r < MIN_NUMBER_RADIUS) return;
  const NumberStyle style(base, number_size(r));
  p.setFont(style.font);
  for (int i = 0; i < n; ++i) {
    if (vis[i]) draw_number(p, style, at[i], st.cells[i].dice);
  }
}

}  // namespace board_paint
