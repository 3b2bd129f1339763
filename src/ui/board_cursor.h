#pragma once
// The keyboard's cell cursor as plain functions of the match: where each key moves it, where
// the jumps to the next cell that can act land, and the ring that marks it on the board.
// Everything here is pure so that every move is tested on a known map without a window.
#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QPointF>
#include <optional>

#include "ui/board_paint.h"

namespace board_cursor {

// A move of the cursor. The six directions are the neighbour slots of the pointed-top rows
// (Hex::EVEN / Hex::ODD); `up` and `down` pick one of the two upper or lower neighbours so that
// repeated presses keep a straight column.
enum class Move { right, upper_right, upper_left, left, lower_left, lower_right, up, down };

// What a key does to the cursor: a move, a jump to the next (`jump_next`) or the previous own
// cell that can act, a tap or a hold of the cursor's cell.
enum class Key { none, move, jump_next, jump_prev, tap, hold };
struct Command {
  Key key = Key::none;
  Move move = Move::right;
};
// Q E A D Z C by their place on the keyboard, whatever the layout: by the key's X keycode where
// the platform gives one (xcb, wayland), else by its name in a Latin or a Cyrillic layout. The
// arrows, PgDn, PgUp, Space and Shift+Space.
Command command_of(const QKeyEvent& e);

// The cell of the map at the neighbour slot `slot` (0..5, Hex's order) of `from`, or -1.
int neighbour(const MatchState& st, int from, int slot);

// Where `move` takes the cursor from `from`; the cursor stays at the map's edge. `column_x` is
// the column an up or down keeps (the centre's x in board units), carried from move to move:
// a sideways move sets it, the vertical ones follow it.
int step(const MatchState& st, int from, Move move, double& column_x);

// Whether the holder's own cell can act now: a striker (two dice or more and a cell to strike)
// while striking, a cell with room while spending.
bool can_act(const board_paint::Scene& s, int id);
// The next (or previous) own cell that can act after `from` in reading order (rows top down,
// each from the left), wrapping around; in any other phase every own cell. -1 when there is
// none; `from` itself when it is the only one.
int jump(const board_paint::Scene& s, int from, bool next);

// Where the cursor first stands: the selection, or the holder's first cell that can act, or
// its first cell, or the map's first cell.
int start(const board_paint::Scene& s);

// The ring of the cursor: a light band edged dark on both sides inside the cell, so it reads on
// every fill and in fog, and beside a strike mark or the selection's outline.
void draw_ring(QPainter& p, QPointF centre, double zoom);
// The box the ring covers, with a pixel to spare.
QRectF ring_box(QPointF centre, double zoom);

}  // namespace board_cursor
