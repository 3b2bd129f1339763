/*
 * Draws a scene from nothing on each call and keeps nothing between calls, laying down background,
 * fills, marks, outlines and numbers in separate passes over the cells so that a later layer
 * covers the earlier ones of neighbouring cells too.
 */
#include "reference.h"

#include "rules/hex.h"
#include "ui/owner_marks.h"

namespace bp = board_paint;

void reference_draw(QPainter& p, const bp::Scene& s, const QFont& font, std::int64_t t_ms) {
  p.fillRect(QRectF(QPointF(0, 0), s.camera.size), QColor::fromRgb(bp::BACKGROUND));
  if (!s.state) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  const MatchState& st = *s.state;
  const auto targets = bp::targets(s);
  // Taken once per call, so every outline in the frame shares one moment of the pulse.
  const double pulse = bp::pulse(t_ms);
  const double r = bp::radius(s);
  const int n = static_cast<int>(st.cells.size());
  auto centre = [&](int i) {
    const Hex::Point c = Hex::center(st.cells[i].q, st.cells[i].r);
    return s.camera.world_to_screen({c.x, c.y});
  };
  auto visible = [&](int i) { return Sim::known(st, i, s.holder); };
  for (int i = 0; i < n; ++i)
    bp::draw_fill(p, bp::hex(centre(i), r), bp::fill_of(s, i, visible(i)));
  if (s.owner_marks)
    for (int i = 0; i < n; ++i) bp::draw_mark(p, s, i, visible(i), centre(i), r);
  for (int i = 0; i < n; ++i)
    bp::draw_outline(p, bp::hex(centre(i), r), bp::outline_of(s, i, targets, visible(i), r), pulse);
  // Cells this small get no numbers, and the number font is not built either.
  if (r < bp::MIN_NUMBER_RADIUS) return;
  const bp::NumberStyle style(font, bp::number_size(r));
  p.setFont(style.font);
  for (int i = 0; i < n; ++i)
    if (visible(i)) bp::draw_number(p, style, centre(i), st.cells[i].dice);
}
