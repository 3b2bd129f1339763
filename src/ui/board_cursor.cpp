#include "ui/board_cursor.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "rules/hex.h"

namespace board_cursor {

namespace {

constexpr int CYRILLIC_SHORT_I = 0x0419;  // «Й», where Q is on a Latin layout
constexpr int CYRILLIC_U = 0x0423;        // «У» on E
constexpr int CYRILLIC_EF = 0x0424;       // «Ф» on A
constexpr int CYRILLIC_VE = 0x0412;       // «В» on D
constexpr int CYRILLIC_YA = 0x042F;       // «Я» on Z
constexpr int CYRILLIC_ES = 0x0421;       // «С» on C

// The X keycodes of the six letters' places (evdev's codes plus 8), the same on every layout.
std::optional<Move> move_at_place(quint32 code) {
  switch (code) {
    case 24:
      return Move::upper_left;
    case 26:
      return Move::upper_right;
    case 38:
      return Move::left;
    case 40:
      return Move::right;
    case 52:
      return Move::lower_left;
    case 54:
      return Move::lower_right;
    default:
      return std::nullopt;
  }
}

std::optional<Move> move_named(int key) {
  switch (key) {
    case Qt::Key_Q:
    case CYRILLIC_SHORT_I:
      return Move::upper_left;
    case Qt::Key_E:
    case CYRILLIC_U:
      return Move::upper_right;
    case Qt::Key_A:
    case CYRILLIC_EF:
      return Move::left;
    case Qt::Key_D:
    case CYRILLIC_VE:
      return Move::right;
    case Qt::Key_Z:
    case CYRILLIC_YA:
      return Move::lower_left;
    case Qt::Key_C:
    case CYRILLIC_ES:
      return Move::lower_right;
    case Qt::Key_Left:
      return Move::left;
    case Qt::Key_Right:
      return Move::right;
    case Qt::Key_Up:
      return Move::up;
    case Qt::Key_Down:
      return Move::down;
    default:
      return std::nullopt;
  }
}

bool keycodes_by_place() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

std::vector<int> reading_order(const MatchState& st) {
  std::vector<int> ids(st.cells.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int(i);
  std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
    const Cell& x = st.cells[std::size_t(a)];
    const Cell& y = st.cells[std::size_t(b)];
    return x.r != y.r ? x.r < y.r : x.q < y.q;
  });
  return ids;
}

double centre_x(const Cell& c) {
  return Hex::center(c.q, c.r).x;
}

}  // namespace

Command command_of(const QKeyEvent& e) {
  if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  switch (e.key()) {
    case Qt::Key_Space:
      return {(e.modifiers() & Qt::ShiftModifier) ? Key::hold : Key::tap};
    case Qt::Key_PageDown:
      return {Key::jump_next};
    case Qt::Key_PageUp:
      return {Key::jump_prev};
    default:
      break;
  }
  if (keycodes_by_place() && e.nativeScanCode() != 0) {
    if (const auto m = move_at_place(e.nativeScanCode())) return {Key::move, *m};
    // A letter elsewhere on the keyboard moves nothing, even where a layout names it Q.
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) return {};
  }
  if (const auto m = move_named(e.key())) return {Key::move, *m};
  return {};
}

int neighbour(const MatchState& st, int from, int slot) {
  const int n = int(st.cells.size());
  if (from < 0 || from >= n || slot < 0 || slot > 5) return -1;
  const Cell& c = st.cells[std::size_t(from)];
  const Hex::Address to = Hex::neighbors(c.q, c.r)[std::size_t(slot)];
  for (const Cell& other : st.cells)
    if (other.q == to.q && other.r == to.r) return other.id;
  return -1;
}

int step(const MatchState& st, int from, Move move, double& column_x) {
  const int n = int(st.cells.size());
  if (from < 0 || from >= n) return from;
  if (move != Move::up && move != Move::down) {
    const int to = neighbour(st, from, int(move));
    if (to < 0) return from;
    column_x = centre_x(st.cells[std::size_t(to)]);
    return to;
  }
  if (!std::isfinite(column_x)) column_x = centre_x(st.cells[std::size_t(from)]);
  // Of the two neighbours above (or below), the one nearer the kept column; from a cell right
  // on the column the two are equally near and the left one goes first, after which the right
  // one is the nearer: the presses alternate.
  const int a = neighbour(st, from, move == Move::up ? 2 : 4);  // the left one
  const int b = neighbour(st, from, move == Move::up ? 1 : 5);  // the right one
  if (a < 0 && b < 0) return from;
  if (a < 0) return b;
  if (b < 0) return a;
  const double da = std::abs(centre_x(st.cells[std::size_t(a)]) - column_x);
  const double db = std::abs(centre_x(st.cells[std::size_t(b)]) - column_x);
  return db < da - 1e-9 ? b : a;
}

bool can_act(const board_paint::Scene& s, int id) {
  const MatchState* st = s.state;
  if (!st || id < 0 || id >= int(st->cells.size())) return false;
  const Cell& c = st->cells[std::size_t(id)];
  if (c.owner != s.holder) return false;
  if (s.phase == Phase::play) {
    if (st->turn != s.holder || c.dice < 2) return false;
    const std::vector<char> t = MatchView::targets_of(*st, Phase::play, id);
    return std::any_of(t.begin(), t.end(), [](char x) { return x != 0; });
  }
  if (s.phase == Phase::spend) return board_paint::placeable(s, id);
  return true;
}

int jump(const board_paint::Scene& s, int from, bool next) {
  if (!s.state || s.state->cells.empty()) return -1;
  const std::vector<int> order = reading_order(*s.state);
  const int n = int(order.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (order[std::size_t(i)] == from) at = i;
  // From no cursor, the first of the order (or the last, going back).
  if (at < 0) at = next ? n - 1 : 0;
  for (int k = 1; k <= n; ++k) {
    const int i = ((at + (next ? k : -k)) % n + n) % n;
    if (can_act(s, order[std::size_t(i)])) return order[std::size_t(i)];
  }
  return -1;
}

int start(const board_paint::Scene& s) {
  const MatchState* st = s.state;
  if (!st || st->cells.empty()) return -1;
  if (s.selection >= 0 && s.selection < int(st->cells.size())) return s.selection;
  const int acting = jump(s, -1, true);
  if (acting >= 0) return acting;
  for (const int id : reading_order(*st))
    if (st->cells[std::size_t(id)].owner == s.holder) return id;
  return reading_order(*st).front();
}

void draw_ring(QPainter& p, QPointF centre, double zoom) {
  // Inside the drawn cell (0.9 of it), clear of its outline and of a strike mark outside it,
  // and wide of the number in the middle.
  const double width = std::max(2.5, zoom * 0.11);
  const double edge = std::max(1.5, zoom * 0.05);
  const QPolygonF corners = board_paint::hex(centre, zoom * 0.66);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor::fromRgb(board_paint::BACKGROUND), width + 2 * edge, Qt::SolidLine,
                Qt::FlatCap, Qt::MiterJoin));
  p.drawPolygon(corners);
  p.setPen(QPen(QColor::fromRgb(board_paint::WARM_WHITE), width, Qt::SolidLine, Qt::FlatCap,
                Qt::MiterJoin));
  p.drawPolygon(corners);
  p.restore();
}

QRectF ring_box(QPointF centre, double zoom) {
  const double width = std::max(2.5, zoom * 0.11);
  const double edge = std::max(1.5, zoom * 0.05);
  // The mitred corners reach beyond the polygon by up to twice the pen's half width.
  const double out = zoom * 0.66 + width + 2 * edge + 2.0;
  return {centre.x() - out, centre.y() - out, 2 * out, 2 * out};
}

}  // namespace board_cursor
