// The cell cursor on known maps: where each key moves it, where the jumps land in each half of
// the turn, which keys by name and by place reach which move, and the words a screen reader
// hears of the cursor's cell and of each render's news.
#include "ui/board_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <limits>

#include "clock/manual_scheduler.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "ui/announcer.h"
#include "ui/board.h"
#include "ui/board_maps.h"

// The words as words in a failure's message.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace bc = board_cursor;
namespace bp = board_paint;
using board_test::grid;

namespace {

constexpr double NO_COLUMN = std::numeric_limits<double>::quiet_NaN();

// The id of the cell at (q, r) of a grid `cols` wide.
int at(int q, int r, int cols = 5) {
  return r * cols + q;
}

// A 5 × 4 grid: the human holds the left three columns, the computer the right two; dice grow
// to the right.
MatchState five_by_four() {
  return grid(
      5, 4, [](int q, int) { return q < 3 ? 0 : 1; }, [](int q, int) { return q + 1; });
}

bp::Scene scene_of(const MatchState& st, Phase phase, int selection = -1) {
  bp::Scene s;
  s.state = &st;
  s.phase = phase;
  s.selection = selection;
  s.holder = 0;
  return s;
}

struct MoveCase {
  int from_q, from_r;
  bc::Move move;
  int to_q, to_r;
};

TEST(BoardCursor, EveryDirectionFromBothRowParitiesAndAtTheEdges) {
  const MatchState st = five_by_four();
  const MoveCase cases[] = {
      // An even row: its upper neighbours lie half a cell to the left.
      {2, 2, bc::Move::right, 3, 2},
      {2, 2, bc::Move::left, 1, 2},
      {2, 2, bc::Move::upper_left, 1, 1},
      {2, 2, bc::Move::upper_right, 2, 1},
      {2, 2, bc::Move::lower_left, 1, 3},
      {2, 2, bc::Move::lower_right, 2, 3},
      // An odd row, shifted right by half a cell.
      {2, 1, bc::Move::right, 3, 1},
      {2, 1, bc::Move::left, 1, 1},
      {2, 1, bc::Move::upper_left, 2, 0},
      {2, 1, bc::Move::upper_right, 3, 0},
      {2, 1, bc::Move::lower_left, 2, 2},
      {2, 1, bc::Move::lower_right, 3, 2},
      // The map's edges: the cursor stays.
      {0, 0, bc::Move::left, 0, 0},
      {0, 0, bc::Move::upper_left, 0, 0},
      {0, 0, bc::Move::upper_right, 0, 0},
      {0, 0, bc::Move::lower_left, 0, 0},
      {4, 1, bc::Move::right, 4, 1},
      {4, 1, bc::Move::upper_right, 4, 1},
      {4, 1, bc::Move::lower_right, 4, 1},
      {2, 3, bc::Move::lower_left, 2, 3},
      {2, 3, bc::Move::down, 2, 3},
      {2, 0, bc::Move::up, 2, 0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "from (" << c.from_q << "," << c.from_r << ") move " << int(c.move));
    double column = NO_COLUMN;
    EXPECT_EQ(bc::step(st, at(c.from_q, c.from_r), c.move, column), at(c.to_q, c.to_r));
  }
}

TEST(BoardCursor, UpAndDownKeepAStraightColumn) {
  const MatchState st = five_by_four();
  // Down from (2, 0): the left one below first, then the right one, then the left again; the
  // centres' x never strays more than half a cell from where it began.
  double column = NO_COLUMN;
  int id = at(2, 0);
  const int down[] = {at(1, 1), at(2, 2), at(1, 3)};
  for (const int expected : down) {
    id = bc::step(st, id, bc::Move::down, column);
    EXPECT_EQ(id, expected);
  }
  // And back up the same column.
  const int up[] = {at(2, 2), at(1, 1), at(2, 0)};
  for (const int expected : up) {
    id = bc::step(st, id, bc::Move::up, column);
    EXPECT_EQ(id, expected);
  }
  // A sideways move starts a new column.
  column = NO_COLUMN;
  id = bc::step(st, at(2, 1), bc::Move::up, column);
  EXPECT_EQ(id, at(2, 0));
  id = bc::step(st, id, bc::Move::right, column);
  EXPECT_EQ(id, at(3, 0));
  id = bc::step(st, id, bc::Move::down, column);
  EXPECT_EQ(id, at(2, 1));  // the left one below (3, 0) is (2, 1)
}

TEST(BoardCursor, UpAndDownTakeTheOtherNeighbourWhereOneIsMissing) {
  // Two rows; the upper row lacks its cell (1, 0).
  PartsSetup ps;
  ps.cells = {{0, 0, 0, 0, 2}, {0, 2, 0, 0, 2}, {0, 0, 1, 0, 2}, {0, 1, 1, 1, 2}};
  ps.player_count = 2;
  const MatchState st = Sim::from_parts(ps);
  double column = NO_COLUMN;
  // From (0, 1) the upper neighbours are (0, 0) and (1, 0); only (0, 0) is there.
  EXPECT_EQ(bc::step(st, 2, bc::Move::up, column), 0);
  column = NO_COLUMN;
  // From (1, 1): (1, 0) is missing, (2, 0) is there.
  EXPECT_EQ(bc::step(st, 3, bc::Move::up, column), 1);
  column = NO_COLUMN;
  EXPECT_EQ(bc::step(st, 3, bc::Move::upper_left, column), 3);  // a hole is an edge too
}

TEST(BoardCursor, JumpsGoRoundTheCellsThatCanActInEachHalf) {
  // Striking: only own cells with two dice or more beside a foreign one, i.e. column 2 (3 dice,
  // beside column 3); column 1 has two dice but only own neighbours.
  MatchState st = five_by_four();
  const bp::Scene play = scene_of(st, Phase::play);
  EXPECT_EQ(bc::jump(play, -1, true), at(2, 0));
  EXPECT_EQ(bc::jump(play, at(2, 0), true), at(2, 1));
  EXPECT_EQ(bc::jump(play, at(2, 3), true), at(2, 0));  // round to the first again
  EXPECT_EQ(bc::jump(play, at(2, 0), false), at(2, 3));
  EXPECT_EQ(bc::jump(play, -1, false), at(2, 3));
  EXPECT_EQ(bc::jump(play, at(0, 0), true), at(2, 0));  // from a cell that cannot act
  // Spending: every own cell with room, in reading order; a full one is passed over.
  st.cells[at(1, 0)].dice = Sim::MAX_DICE;
  bp::Scene spend = scene_of(st, Phase::spend);
  spend.points = 3;
  EXPECT_EQ(bc::jump(spend, -1, true), at(0, 0));
  EXPECT_EQ(bc::jump(spend, at(0, 0), true), at(2, 0));
  EXPECT_EQ(bc::jump(spend, at(0, 1), false), at(2, 0));
  EXPECT_EQ(bc::jump(spend, at(2, 3), true), at(0, 0));
  // With no points left nothing can act.
  spend.points = 0;
  EXPECT_EQ(bc::jump(spend, at(0, 0), true), -1);
  // On the computer's turn nothing of the human's can strike.
  st.turn = 1;
  EXPECT_EQ(bc::jump(scene_of(st, Phase::play), -1, true), -1);
}

TEST(BoardCursor, TheCursorFirstStandsOnTheSelectionOrACellThatCanAct) {
  const MatchState st = five_by_four();
  EXPECT_EQ(bc::start(scene_of(st, Phase::play, at(1, 2))), at(1, 2));
  EXPECT_EQ(bc::start(scene_of(st, Phase::play)), at(2, 0));
  EXPECT_EQ(bc::start(scene_of(st, Phase::ai)), at(0, 0));
}

struct KeyCase {
  int key;
  Qt::KeyboardModifiers mods;
  bc::Key command;
  bc::Move move;
};

TEST(BoardCursor, KeysByNameInALatinAndACyrillicLayout) {
  const KeyCase cases[] = {
      {Qt::Key_Q, {}, bc::Key::move, bc::Move::upper_left},
      {Qt::Key_E, {}, bc::Key::move, bc::Move::upper_right},
      {Qt::Key_A, {}, bc::Key::move, bc::Move::left},
      {Qt::Key_D, {}, bc::Key::move, bc::Move::right},
      {Qt::Key_Z, {}, bc::Key::move, bc::Move::lower_left},
      {Qt::Key_C, {}, bc::Key::move, bc::Move::lower_right},
      {0x0419, {}, bc::Key::move, bc::Move::upper_left},   // Й
      {0x0423, {}, bc::Key::move, bc::Move::upper_right},  // У
      {0x0424, {}, bc::Key::move, bc::Move::left},         // Ф
      {0x0412, {}, bc::Key::move, bc::Move::right},        // В
      {0x042F, {}, bc::Key::move, bc::Move::lower_left},   // Я
      {0x0421, {}, bc::Key::move, bc::Move::lower_right},  // С
      {Qt::Key_Left, {}, bc::Key::move, bc::Move::left},
      {Qt::Key_Right, {}, bc::Key::move, bc::Move::right},
      {Qt::Key_Up, {}, bc::Key::move, bc::Move::up},
      {Qt::Key_Down, {}, bc::Key::move, bc::Move::down},
      {Qt::Key_Q, Qt::ShiftModifier, bc::Key::move, bc::Move::upper_left},
      {Qt::Key_PageDown, {}, bc::Key::jump_next, bc::Move::right},
      {Qt::Key_PageUp, {}, bc::Key::jump_prev, bc::Move::right},
      {Qt::Key_Space, {}, bc::Key::tap, bc::Move::right},
      {Qt::Key_Space, Qt::ShiftModifier, bc::Key::hold, bc::Move::right},
      // What the window's keys and the shortcuts keep.
      {Qt::Key_Space, Qt::ControlModifier, bc::Key::none, bc::Move::right},
      {Qt::Key_Q, Qt::ControlModifier, bc::Key::none, bc::Move::right},
      {Qt::Key_F, {}, bc::Key::none, bc::Move::right},
      {Qt::Key_Return, {}, bc::Key::none, bc::Move::right},
      {Qt::Key_Backspace, {}, bc::Key::none, bc::Move::right},
      {Qt::Key_Escape, {}, bc::Key::none, bc::Move::right},
      {Qt::Key_Tab, {}, bc::Key::none, bc::Move::right},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key);
    const QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
    const bc::Command got = bc::command_of(e);
    EXPECT_EQ(got.key, c.command);
    if (c.command == bc::Key::move) {
      EXPECT_EQ(got.move, c.move);
    }
  }
}

// The ring on the board: on an own cell, on each foreign colour and on a cell the fog hides it
// changes only the pixels around its cell and holds both a light and a dark band; without a
// cursor the paint is what it was, pixel for pixel.
TEST(BoardRing, OnEveryColourAndInFogAndNothingWithoutACursor) {
  clk::ManualScheduler clock;
  Board board(clock);
  // Four colours in blocks, fog on: the human sees its block and the cells beside it.
  MatchState st = grid(
      9, 8, [](int q, int r) { return (q / 3 + r / 4 * 2) % 4; },
      [](int q, int r) { return 1 + (q * 7 + r * 3) % 9; }, true, 4);
  board.set_keys(true);
  board.resize(420, 380);
  board.show();
  MatchView view;
  view.state = &st;
  view.phase = Phase::play;
  view.visible = MatchView::visible_of(st, 0);
  view.targets = MatchView::targets_of(st, Phase::play, -1);
  view.placeable = MatchView::placeable_of(st, false);
  board.set_view(view);
  board.fit();
  clock.advance(0.5);
  const qreal dpr = board.devicePixelRatioF();
  const auto frame = [&] {
    QImage img(board.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    board.paint(p, QRegion(board.rect()));
    return img;
  };
  const QImage plain = frame();
  int hidden = -1;
  for (std::size_t i = 0; i < view.visible.size(); ++i)
    if (!view.visible[i]) hidden = int(i);
  ASSERT_GE(hidden, 0);
  // An own cell, one of each other colour in sight, one in the fog.
  const int cells[] = {at(1, 1, 9), at(4, 1, 9), at(1, 5, 9), at(4, 5, 9), hidden};
  for (const int id : cells) {
    SCOPED_TRACE(id);
    board.set_cursor(id);
    EXPECT_EQ(board.cursor(), id);
    const Hex::Point c = Hex::center(st.cells[std::size_t(id)].q, st.cells[std::size_t(id)].r);
    const QPointF centre = board.camera().world_to_screen({c.x, c.y});
    const QRect box = bc::ring_box(centre, board.zoom()).toAlignedRect();
    EXPECT_TRUE(board.pending().contains(box))
        << "the ring's box is asked for: " << box.x() << "," << box.y() << " " << box.width() << "x"
        << box.height() << " in " << board.pending().boundingRect().x() << ","
        << board.pending().boundingRect().y() << " " << board.pending().boundingRect().width()
        << "x" << board.pending().boundingRect().height();
    const QImage ringed = frame();
    int changed = 0, light = 0, dark = 0;
    for (int y = 0; y < ringed.height(); ++y) {
      for (int x = 0; x < ringed.width(); ++x) {
        const QRgb px = ringed.pixel(x, y);
        if (px == plain.pixel(x, y)) continue;
        ++changed;
        ASSERT_TRUE(box.contains(QPoint(int(x / dpr), int(y / dpr)))) << x << "," << y;
        light += px == QColor::fromRgb(bp::WARM_WHITE).rgb();
        dark += px == QColor::fromRgb(bp::BACKGROUND).rgb();
      }
    }
    EXPECT_GT(light, 40);
    EXPECT_GT(dark, 40);
    if (id == hidden) ringed.save(test_support::artifact_path("keys_ring_in_fog.png"));
  }
  board.set_cursor(-1);
  EXPECT_EQ(frame(), plain);
  EXPECT_FALSE(board.accessibleDescription().startsWith("в тумане"));
}

// ---- The words.

TEST(Speech, TheRussianFormsOfDice) {
  const std::pair<int, const char*> cases[] = {
      {1, "кость"},  {2, "кости"},   {3, "кости"},   {4, "кости"},    {5, "костей"},
      {9, "костей"}, {11, "костей"}, {12, "костей"}, {14, "костей"},  {21, "кость"},
      {22, "кости"}, {25, "костей"}, {0, "костей"},  {111, "костей"}, {101, "кость"},
  };
  for (const auto& [n, word] : cases) EXPECT_EQ(speech::dice_word(n), QString::fromUtf8(word)) << n;
}

struct LineCase {
  const char* what;
  Phase phase;
  int selection;
  int cell;
  const char* line;
};

TEST(Speech, WhatTheCursorsCellSays) {
  // The grid: own columns 0-2 with 1, 2 and 3 dice; the computer's columns 3-4 with 4 and 5.
  MatchState st = five_by_four();
  st.cells[at(2, 1)].dice = 5;
  st.cells[at(3, 1)].dice = 3;
  st.cells[at(2, 2)].dice = Sim::MAX_DICE;
  st.cells[at(3, 2)].owner = 0;  // so that (2, 1) has two foreign neighbours, (3, 0) and (3, 1)
  const LineCase cases[] = {
      {"a striker beside two", Phase::play, -1, at(2, 1),
       "ваша, 5 костей; можно ударить по 2 соседям"},
      {"a striker beside one", Phase::play, -1, at(2, 0),
       "ваша, 3 кости; можно ударить по 1 соседу"},
      {"the selection", Phase::play, at(2, 1), at(2, 1),
       "ваша, 5 костей, выбрана; можно ударить по 2 соседям"},
      {"a lone die", Phase::play, -1, at(0, 0), "ваша, 1 кость; с одной костью ударить нельзя"},
      {"no foreign neighbour", Phase::play, -1, at(1, 0), "ваша, 2 кости; ударить некого"},
      {"a target", Phase::play, at(2, 1), at(3, 1), "Киноварь, 3 кости; удар отсюда: 5 против 3"},
      {"a foreign cell out of reach", Phase::play, at(2, 1), at(4, 1), "Киноварь, 5 костей"},
      {"a foreign cell, nothing selected", Phase::play, -1, at(3, 1), "Киноварь, 3 кости"},
      {"room for a point", Phase::spend, -1, at(2, 1), "ваша, 5 костей; можно положить очко"},
      {"a full cell", Phase::spend, -1, at(2, 2), "ваша, 9 костей; полна"},
      {"a foreign cell while spending", Phase::spend, -1, at(3, 1), "Киноварь, 3 кости"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    bp::Scene s = scene_of(st, c.phase, c.selection);
    s.points = 4;
    EXPECT_EQ(speech::cell_line(s, c.cell), QString::fromUtf8(c.line));
  }
  // On the computer's turn a cell only says whose it is and its dice.
  st.turn = 1;
  EXPECT_EQ(speech::cell_line(scene_of(st, Phase::ai), at(2, 1)), "ваша, 5 костей");
  EXPECT_EQ(speech::cell_line(scene_of(st, Phase::ai), -1), "");
}

TEST(Speech, TheFogHidesWhoseACellIs) {
  // Fog: the human sees its own cells and their neighbours, not the far column.
  const MatchState st = grid(
      5, 1, [](int q, int) { return q < 2 ? 0 : 1; }, [](int, int) { return 4; }, true);
  const bp::Scene s = scene_of(st, Phase::play, 1);
  EXPECT_EQ(speech::cell_line(s, 2), "Киноварь, 4 кости; удар отсюда: 4 против 4");
  EXPECT_EQ(speech::cell_line(s, 4), "в тумане, чья и сколько костей — не видно");
}

MatchView view_of(Phase phase, const QStringList& journal, int turn = 0) {
  static MatchState st;
  st = five_by_four();
  st.turn = turn;
  MatchView v;
  v.state = &st;
  v.phase = phase;
  v.log_lines = journal;
  return v;
}

TEST(Speech, TheNewsOfEachRender) {
  speech::News news;
  // The first render: the map's line, the turn, the stock.
  MatchView v = view_of(Phase::play, {"Карта 1a · Малая"});
  v.stock_shown = true;
  v.stock = 5;
  EXPECT_EQ(news.hear(v, "Ваш ход"),
            (QStringList{"Карта 1a · Малая", "Ваш ход", "К раскладке: 5 очков"}));
  // Nothing changed: nothing is said.
  EXPECT_EQ(news.hear(v, "Ваш ход"), QStringList{});
  // A strike of one's own: its line; the stock grew by a captured cell.
  v.log_lines.prepend("Малахит 5 взял 3: осталось 3");
  v.stock = 6;
  EXPECT_EQ(news.hear(v, "Ваш ход"),
            (QStringList{"Малахит 5 взял 3: осталось 3", "К раскладке: 6 очков"}));
  // Spending: the stock counts down what is free.
  v.phase = Phase::spend;
  v.stock_free = true;
  v.stock = 1;
  EXPECT_EQ(news.hear(v, "Ваш ход"), QStringList{"Свободно: 1 очко"});
  // The computer's turn at the usual pace: each line as the journal writes it, two at once
  // newest last, the same words as an older line too.
  v = view_of(Phase::ai, v.log_lines, 1);
  v.log_lines.prepend("Киноварь 4 по 5: осталось 2");
  v.log_lines.prepend("Малахит 5 взял 3: осталось 3");
  EXPECT_EQ(news.hear(v, "Киноварь"), (QStringList{"Киноварь 4 по 5: осталось 2",
                                                   "Малахит 5 взял 3: осталось 3", "Киноварь"}));
}

TEST(Speech, TheFastPaceSaysOneSummaryPerComputerTurn) {
  speech::News news;
  MatchView v = view_of(Phase::play, {"Карта 1a · Малая"});
  news.hear(v, "Ваш ход");
  v = view_of(Phase::ai, v.log_lines, 1);
  v.speeding = true;
  // The turn label first, and the human's points spread as its turn ended; the computer's
  // strikes are gathered, not said.
  v.log_lines.prepend("Малахит +4");
  EXPECT_EQ(news.hear(v, "Киноварь"), (QStringList{"Малахит +4", "Киноварь"}));
  for (const char* line : {"Киноварь 4 по 5: осталось 2", "Киноварь 6 взял 3: осталось 3",
                           "Киноварь 5 взял 1: осталось 4"}) {
    v.log_lines.prepend(QString::fromUtf8(line));
    EXPECT_EQ(news.hear(v, "Киноварь"), QStringList{});
  }
  // The turn comes back with the computer's points: the summary holds them, then the label.
  v = view_of(Phase::play, v.log_lines, 0);
  v.log_lines.prepend("Киноварь +7");
  EXPECT_EQ(news.hear(v, "Ваш ход"), (QStringList{"Киноварь: 3 удара, 2 захвата, +7", "Ваш ход"}));
}

TEST(Speech, SummariesCountInRussian) {
  EXPECT_EQ(speech::News::summary({"Ирис 2 по 2: оба по 1"}), "Ирис: 1 удар, 0 захватов");
  EXPECT_EQ(speech::News::summary({"Ирис раскладывает очки"}),
            "Ирис: без ударов, раскладывает очки");
  QStringList five;
  for (int i = 0; i < 5; ++i) five << "Лазурь 7 взял 2: осталось 5";
  EXPECT_EQ(speech::News::summary(five), "Лазурь: 5 ударов, 5 захватов");
  EXPECT_EQ(speech::News::summary({}), "без ударов");
}

}  // namespace
