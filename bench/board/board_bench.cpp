// Draws the same scenes two ways in one run: the straightforward every-frame drawing
// (reference.cpp) and the game's layered board, frame by frame with the pulse moving, and checks
// after every frame that both images are identical. Prints one line per scene:
//   scene=<name> reference_ms=<median> board_ms=<median> ratio=<reference/board>
//   same_pixels=<yes|no> [max_channel_diff=<largest difference of a colour channel, when no>]
//
//   tarvel-bench-board            the still scenes, then the frames of a change or a gesture:
//     scene=<size>_<kind>_dpr<n> reference_ms=<median> board_ms=<median> p95_ms=<p95>
//     ratio=<reference/board p95> same_pixels=<yes|no> gate=<pass|fail>
//   where kind is tap, strike, point (one render that changes cells), drag (a step of 7 px),
//   pinch (a step of 3 %), wheel (one notch) or first (the first frame of a match); for the
//   gestures same_pixels is the frame drawn once the camera rests
//   tarvel-bench-board --idle S   shows an XXL board on the real scheduler for S seconds, once
//                                 waiting with nothing selected and once with a selection,
//                                 and then the whole game window with an XXL match of five
//                                 colours waiting for the human's first move; prints the
//                                 process's share of one core for each
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clock/manual_scheduler.h"
#include "clock/qt_scheduler.h"
#include "reference.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"
#include "ui/board.h"
#include "ui/main.h"

namespace {

struct SceneSpec {
  const char* name;
  const char* size;
  int players;
  int w, h;
  Phase phase;
  bool fog;
  bool select;
  int points;
  bool marks = false;  // the owners' marks on
};

MatchState make_state(const SceneSpec& want) {
  MatchSetup setup;
  setup.size = Vocabulary::parse<Size>(want.size).value_or(Size::M);
  setup.player_count = want.players;
  setup.fog = want.fog;
  setup.seed = 20260101;
  return Sim::create(setup);
}

// The human's cell with two dice or more that borders the most foreign cells.
int best_selection(const MatchState& st) {
  int best = -1, most = -1;
  for (const Cell& c : st.cells) {
    if (c.owner != 0 || c.dice < 2) continue;
    int foreign = 0;
    for (int nb : st.adj[c.id]) foreign += st.cells[nb].owner != 0;
    if (foreign > most) most = foreign, best = c.id;
  }
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, (v.size() * 95 + 99) / 100 - 1)];
}

double ms_since(QElapsedTimer& t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void run_scene(const SceneSpec& want, int frames) {
  MatchState st = make_state(want);
  // In "spend" every own cell gets room, so that all of them pulse.
  if (want.phase == Phase::spend)
    for (Cell& c : st.cells)
      if (c.owner == 0) c.dice = std::min(c.dice, Sim::MAX_DICE - 1);
  const int selection = want.select ? best_selection(st) : -1;

  clk::ManualScheduler clock;
  Board board(clock);
  board.resize(want.w, want.h);
  board.set_view(&st, want.phase, selection, want.points, 0);
  board.set_owner_marks(want.marks);
  board.fit();

  const qreal dpr = board.devicePixelRatioF();
  auto image = [&] {
    QImage img(QSize(want.w, want.h) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    return img;
  };
  QImage ref_img = image(), board_img = image();

  board_paint::Scene scene;
  scene.state = &st;
  scene.phase = want.phase;
  scene.selection = selection;
  scene.points = want.points;
  scene.holder = 0;
  scene.camera = board.camera();
  scene.owner_marks = want.marks;
  const QFont font = QApplication::font();

  // The board's first frame paints everything and builds its layer; later frames repaint what
  // it asks for, onto the image that holds the previous frame, as a window's backing store does.
  QElapsedTimer t;
  t.start();
  {
    QPainter p(&board_img);
    board.paint(p, QRegion(board.rect()));
  }
  const double first_ms = ms_since(t);

  std::vector<double> ref_ms, board_ms;
  bool same = true;
  long diff_pixels = 0;  // over all frames, for the report when the images differ
  int max_delta = 0;
  for (int f = 0; f < frames; ++f) {
    clock.frame(0.016);
    t.restart();
    {
      QPainter p(&ref_img);
      reference_draw(p, scene, font, clock.now_ms());
    }
    ref_ms.push_back(ms_since(t));

    t.restart();
    {
      const QRegion dirty = board.pulse_region();
      if (!dirty.isEmpty()) {
        QPainter p(&board_img);
        board.paint(p, dirty);
      }
    }
    board_ms.push_back(ms_since(t));
    if (board_img != ref_img) {
      same = false;
      for (int y = 0; y < ref_img.height(); ++y)
        for (int x = 0; x < ref_img.width(); ++x) {
          const QRgb a = ref_img.pixel(x, y), b = board_img.pixel(x, y);
          if (a == b) continue;
          ++diff_pixels;
          max_delta = std::max({max_delta, std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
          if (getenv("BOARD_DIFF")) std::printf("diff %d,%d ref %08x board %08x\n", x, y, a, b);
        }
    }
  }
  // What a render that changes the selection and the points costs with the whole board painted
  // after it (the xxl5_<size>_<kind> scenes below time the frames the window really paints).
  std::vector<double> rebuild_ms;
  for (int k = 0; k < 10; ++k) {
    board.set_view(&st, want.phase, k % 2 ? selection : -1, want.points + k % 2, 0);
    t.restart();
    QPainter p(&board_img);
    board.paint(p, QRegion(board.rect()));
    rebuild_ms.push_back(ms_since(t));
  }
  const double r = median(ref_ms), b = median(board_ms);
  std::printf("scene=%s reference_ms=%.3f board_ms=%.3f ratio=%.1f same_pixels=%s", want.name, r, b,
              b > 0 ? r / b : 0.0, same ? "yes" : "no");
  if (!same) std::printf(" max_channel_diff=%d", max_delta);
  std::printf("\n");
  std::printf(
      "#   %s: %d cells, zoom %.1f, dpr %.1f, layered %s, first frame %.2f ms, a frame after a "
      "change painted whole %.2f ms\n",
      want.name, static_cast<int>(st.cells.size()), board.zoom(), dpr,
      board.layered() ? "yes" : "no", first_ms, median(rebuild_ms));
  if (!same)
    std::printf("#   %s: %ld pixels differ over %d frames, by up to %d\n", want.name, diff_pixels,
                frames, max_delta);
  std::fflush(stdout);
}

// ---- Frames after a change and during a gesture.

enum class Kind { tap, strike, point, drag, pinch, wheel, first };

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::tap:
      return "tap";
    case Kind::strike:
      return "strike";
    case Kind::point:
      return "point";
    case Kind::drag:
      return "drag";
    case Kind::pinch:
      return "pinch";
    case Kind::wheel:
      return "wheel";
    case Kind::first:
      return "first";
  }
  return "";
}

// The human's cells that border foreign ones, and a foreign neighbour of each.
std::vector<std::pair<int, int>> fronts(const MatchState& st) {
  std::vector<std::pair<int, int>> out;
  for (const Cell& c : st.cells) {
    if (c.owner != 0 || c.dice < 2) continue;
    for (int nb : st.adj[c.id])
      if (st.cells[nb].owner != 0) {
        out.emplace_back(c.id, nb);
        break;
      }
  }
  return out;
}

struct Frames {
  std::vector<double> ref_ms, board_ms;
  bool same = true;
};

void send(Board& board, QEvent& e) {
  QApplication::sendEvent(&board, &e);
}

void run_change(const char* size_name, int w, int h, Kind kind, int frames) {
  MatchSetup setup;
  setup.size = Size::XXL;
  setup.player_count = 5;
  setup.seed = 20260101;
  MatchState st = Sim::create(setup);
  const Phase phase = kind == Kind::point ? Phase::spend : Phase::play;
  if (kind == Kind::point)
    for (Cell& c : st.cells)
      if (c.owner == 0) c.dice = std::min(c.dice, Sim::MAX_DICE - 2);
  const auto front = fronts(st);
  const int selection =
      kind == Kind::drag || kind == Kind::pinch || kind == Kind::wheel ? best_selection(st) : -1;
  const int points = kind == Kind::point ? 12 : 0;
  const QFont font = QApplication::font();

  clk::ManualScheduler clock;
  QElapsedTimer t;
  Frames out;
  QImage ref_img, board_img;
  auto reference_frame = [&](Board& board) {
    board_paint::Scene scene;
    scene.state = &st;
    scene.phase = board.phase();
    scene.selection = board.selection();
    scene.points = board.points();
    scene.holder = 0;
    scene.camera = board.camera();
    t.restart();
    {
      QPainter p(&ref_img);
      reference_draw(p, scene, font, clock.now_ms());
    }
    out.ref_ms.push_back(ms_since(t));
  };
  // What the window repaints: what the board asked for and the pulse.
  auto board_frame = [&](Board& board) {
    QPainter p(&board_img);
    board.paint(p, board.pending() + board.pulse_region());
  };
  auto blank = [&](Board& board) {
    const qreal dpr = board.devicePixelRatioF();
    QImage img(QSize(w, h) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::magenta);
    return img;
  };

  if (kind == Kind::first) {
    // The game screen keeps its board from match to match: each match is a new map on it,
    // fitted and drawn whole.
    Board board(clock);
    board.resize(w, h);
    ref_img = blank(board);
    board_img = blank(board);
    for (int f = 0; f < frames; ++f) {
      setup.seed = 20260101 + static_cast<unsigned>(f);
      st = Sim::create(setup);
      t.restart();
      board.set_view(&st, Phase::play, -1, 0, 0);
      board.fit();
      {
        QPainter p(&board_img);
        board.paint(p, QRegion(board.rect()));
      }
      out.board_ms.push_back(ms_since(t));
      reference_frame(board);
      if (board_img != ref_img && getenv("BOARD_DIFF"))
        for (int y = 0; y < ref_img.height(); ++y)
          for (int x = 0; x < ref_img.width(); ++x)
            if (ref_img.pixel(x, y) != board_img.pixel(x, y))
              std::printf("diff %d,%d ref %08x board %08x\n", x, y, ref_img.pixel(x, y),
                          board_img.pixel(x, y));
      out.same = out.same && board_img == ref_img;
    }
  } else {
    Board board(clock);
    board.resize(w, h);
    board.set_view(&st, phase, selection, points, 0);
    board.fit();
    ref_img = blank(board);
    board_img = blank(board);
    board_frame(board);
    const QPointF mid(w / 2.0, h / 2.0);
    const bool gesture = kind == Kind::drag || kind == Kind::pinch || kind == Kind::wheel;
    if (kind == Kind::drag) {
      QMouseEvent down(QEvent::MouseButtonPress, mid, mid, Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
      send(board, down);
    }
    std::vector<std::pair<int, int>> strikes;  // the owners and dice the strike takes back
    for (int f = 0; f < frames; ++f) {
      clock.frame(0.016);
      t.restart();
      const auto [from, to] = front[static_cast<std::size_t>(f) % front.size()];
      switch (kind) {
        case Kind::tap:  // every other tap selects, the one between selects the next
          board.set_view(&st, phase, from, points, 0);
          break;
        case Kind::strike: {
          // The strike wins every other time and is taken back between.
          const auto [a, b] = front[static_cast<std::size_t>(f / 2) % front.size()];
          if (f % 2 == 0) {
            strikes = {{st.cells[a].owner, st.cells[a].dice},
                       {st.cells[b].owner, st.cells[b].dice}};
            st.cells[b].owner = 0;
            st.cells[b].dice = st.cells[a].dice - 1;
            st.cells[a].dice = 1;
          } else {
            st.cells[a].dice = strikes[0].second;
            st.cells[b].owner = strikes[1].first;
            st.cells[b].dice = strikes[1].second;
          }
          board.set_view(&st, phase, -1, points, 0);
          break;
        }
        case Kind::point: {
          Cell& c = st.cells[from];
          c.dice = c.dice % (Sim::MAX_DICE - 1) + 1;
          board.set_view(&st, phase, -1, points, 0);
          break;
        }
        case Kind::drag: {
          const QPointF at = mid + QPointF(-7.0 * (f + 1), 7.0 * (f + 1) * 0.5);
          QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
          send(board, move);
          break;
        }
        case Kind::pinch: {
          QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                    2, mid, mid, mid, f < frames / 2 ? 0.03 : -0.03, QPointF());
          send(board, pinch);
          break;
        }
        case Kind::wheel: {
          QWheelEvent wheel(mid, mid, QPoint(), QPoint(0, f < frames / 2 ? 120 : -120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
          send(board, wheel);
          break;
        }
        case Kind::first:
          break;
      }
      board_frame(board);
      out.board_ms.push_back(ms_since(t));
      reference_frame(board);
      if (!gesture) out.same = out.same && board_img == ref_img;
      if (!gesture && board_img != ref_img && getenv("BOARD_DIFF"))
        for (int y = 0; y < ref_img.height(); ++y)
          for (int x = 0; x < ref_img.width(); ++x)
            if (ref_img.pixel(x, y) != board_img.pixel(x, y))
              std::printf("diff frame %d at %d,%d ref %08x board %08x\n", f, x, y,
                          ref_img.pixel(x, y), board_img.pixel(x, y));
      if (kind == Kind::tap) {  // and a tap elsewhere takes the selection away
        board.set_view(&st, phase, -1, points, 0);
        board_frame(board);
      }
    }
    if (gesture) {
      if (kind == Kind::drag) {
        QMouseEvent up(QEvent::MouseButtonRelease, mid, mid, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        send(board, up);
      }
      // The camera rests: the board draws itself exactly.
      clock.advance(Board::REST_SECONDS + 0.02);
      board_frame(board);
      const std::vector<double> timed = out.ref_ms;
      reference_frame(board);
      out.ref_ms = timed;
      out.same = board_img == ref_img;
    }
  }
  const double r = median(out.ref_ms), b = median(out.board_ms), tail = p95(out.board_ms);
  const int dpr = qRound(qApp->devicePixelRatio());
  const bool fast = kind == Kind::first
                        ? (dpr != 2 || std::strcmp(size_name, "desktop") != 0 || tail <= 40.0)
                        : (tail <= 2.0 || tail * 10 <= r);
  std::printf(
      "scene=xxl5_%s_%s_dpr%d reference_ms=%.3f board_ms=%.3f p95_ms=%.3f ratio=%.1f "
      "same_pixels=%s gate=%s\n",
      size_name, kind_name(kind), dpr, r, b, tail, tail > 0 ? r / tail : 0.0,
      out.same ? "yes" : "no", fast && out.same ? "pass" : "fail");
  std::fflush(stdout);
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `seconds` with nothing touching the window; returns the wall time and
// the share of one core the process used meanwhile.
std::pair<double, double> idle_share(QApplication& app, double seconds) {
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = cpu_seconds();
  QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
  app.exec();
  const double wall_s = wall.nsecsElapsed() / 1e9;
  return {wall_s, (cpu_seconds() - cpu0) / wall_s};
}

void run_idle(QApplication& app, double seconds, bool select) {
  MatchSetup setup;
  setup.size = Size::XXL;
  setup.player_count = 5;
  setup.seed = 20260101;
  MatchState st = Sim::create(setup);
  clk::QtScheduler clock;
  Board board(clock);
  board.resize(1920, 1080);
  board.set_view(&st, Phase::play, select ? best_selection(st) : -1, 0, 0);
  board.show();
  board.fit();
  app.processEvents();
  const auto [wall_s, share] = idle_share(app, seconds);
  std::printf("idle=%s seconds=%.1f cpu_share=%.2f%%\n", select ? "xxl_play_selected" : "xxl_play",
              wall_s, share * 100.0);
  std::fflush(stdout);
}

void run_idle_game(QApplication& app, double seconds) {
  QTemporaryDir dir;
  clk::QtScheduler clock;
  ui::Main game(clock, ui::Main::Setup{dir.path(), nullptr, [] { return 20260101u; }});
  game.resize(1920, 1080);
  game.show();
  game.config.size = "XXL";
  game.config.size_touched = true;
  game.config.bots = 4;
  game.flow().act(HumanAction::start());
  // Settle the start (fit, first paints) before measuring the wait.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);
  const auto [wall_s, share] = idle_share(app, seconds);
  std::printf("idle=game_xxl5_waiting phase=%s seconds=%.1f cpu_share=%.2f%%\n",
              qPrintable(phase_name(game.flow().phase())), wall_s, share * 100.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--idle") == 0) {
    const double seconds = std::atof(argv[2]);
    run_idle(app, seconds, false);
    run_idle(app, seconds, true);
    run_idle_game(app, seconds);
    return 0;
  }
  const int frames = argc >= 2 ? std::max(5, std::atoi(argv[1])) : 110;
  const SceneSpec scenes[] = {
      {"xxl5_play_selected", "XXL", 5, 1920, 1080, Phase::play, false, true, 0},
      {"xxl5_spend_all_pulsing", "XXL", 5, 1920, 1080, Phase::spend, false, false, 12},
      {"xxl5_fog_play_selected", "XXL", 5, 1920, 1080, Phase::play, true, true, 0},
      {"s_phone_412x915_play_selected", "S", 2, 412, 915, Phase::play, false, true, 0},
      // A fitted XXL map on a phone is drawn so small that the outlines of neighbouring cells,
      // and the numbers' backings, touch the pulsing ones.
      {"xxl5_phone_412x640_spend_all_pulsing", "XXL", 5, 412, 640, Phase::spend, false, false, 12},
      // The same with the owners' marks in the cells.
      {"xxl5_marks_play_selected", "XXL", 5, 1920, 1080, Phase::play, false, true, 0, true},
      {"xxl5_marks_spend_all_pulsing", "XXL", 5, 1920, 1080, Phase::spend, false, false, 12, true},
      {"xxl5_marks_fog_play_selected", "XXL", 5, 1920, 1080, Phase::play, true, true, 0, true},
      {"s_marks_phone_412x915_play_selected", "S", 2, 412, 915, Phase::play, false, true, 0, true},
  };
  // BOARD_ONLY=<part of a name> runs only the scenes whose name holds it (for a profiler).
  const QByteArray only = qgetenv("BOARD_ONLY");
  auto wanted = [&](const QByteArray& name) { return only.isEmpty() || name.contains(only); };
  for (const SceneSpec& s : scenes)
    if (wanted(s.name)) run_scene(s, frames);
  struct Screen {
    const char* name;
    int w, h;
  };
  for (const Screen sc : {Screen{"desktop", 1920, 1080}, Screen{"phone", 412, 915}})
    for (const Kind k :
         {Kind::tap, Kind::strike, Kind::point, Kind::drag, Kind::pinch, Kind::wheel, Kind::first})
      if (wanted(QByteArray("xxl5_") + sc.name + "_" + kind_name(k) + "_dpr" +
                 QByteArray::number(qRound(app.devicePixelRatio()))))
        run_change(sc.name, sc.w, sc.h, k, k == Kind::first ? std::max(20, frames / 4) : frames);
  return 0;
}
