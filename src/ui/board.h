#pragma once
// The interactive map: draws the match the controller hands it, keeps its own camera, and turns
// mouse, wheel, touch and trackpad input into pans, zooms and three events. It never changes the
// match and never calls the controller.
//
// The widget only joins three units: the camera (board_camera.h), the gesture tracker
// (board_gestures.h), which the Qt input events feed as plain contacts, and the cached drawing
// (board_layer.h), which each paint event and each frame of the pulse draw from.
#include <QPointF>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "app/match_view.h"
#include "clock/scheduler.h"
#include "rules/sim.h"
#include "ui/board_camera.h"
#include "ui/board_gestures.h"
#include "ui/board_layer.h"
#include "ui/board_paint.h"

class Board : public QWidget {
  Q_OBJECT
 public:
  static constexpr double WHEEL_FACTOR = 1.12;
  // How long the camera stands still before a pan or zoom is drawn exactly again.
  static constexpr double REST_SECONDS = 0.15;
  // Whether a press on a cell of the map may arm a hold.
  using HoldRule = std::function<bool(int cell_id)>;

  explicit Board(clk::Scheduler& clock, QWidget* parent = nullptr);
  ~Board() override;

  // The controller's values at its latest render; the board only reads them. `state` is the
  // controller's own record and must outlive the next call (or be replaced by it). Without
  // `may_hold` no press arms a hold.
  void set_view(const MatchState* state, Phase phase, int selection, int points, int holder,
                HoldRule may_hold = {});
  // The flow's view whole: its cells' facts (strike targets, where a point may go, the fog)
  // come with it, and a press arms a hold where a point may go.
  void set_view(const MatchView& view);

  // The computer strike the player follows: its two cells are marked in the striker's colour,
  // over everything else the board draws. -1 for none.
  void set_strike_marks(int from_id, int to_id, int striker);
  int marked_from() const { return marked_from_; }
  int marked_to() const { return marked_to_; }

  // Whether each cell the holder's side sees carries its owner's mark.
  void set_owner_marks(bool on);
  bool owner_marks() const { return scene_.owner_marks; }

  // Fits the whole map into the board.
  void fit();
  // Shows the map as another board's camera showed it, at this board's size (BoardCamera::take).
  void set_camera(const BoardCamera& from);

  // The keyboard's cell cursor (board_cursor.h): with keys on, the board takes the keyboard's
  // focus and moves, jumps, taps and holds with the keys; the cursor's cell is its accessible
  // description and is ringed once a key has put it somewhere. -1: no cursor, nothing drawn.
  void set_keys(bool on);
  bool keys() const { return keys_; }
  int cursor() const { return cursor_; }
  void set_cursor(int cell_id);

  const MatchState* state() const { return scene_.state; }
  Phase phase() const { return scene_.phase; }
  int selection() const { return scene_.selection; }
  int points() const { return scene_.points; }
  int holder() const { return scene_.holder; }
  const BoardCamera& camera() const { return scene_.camera; }
  QPointF cam() const { return scene_.camera.cam; }
  double zoom() const { return scene_.camera.zoom; }
  double fit_zoom() const { return scene_.camera.fit_zoom; }
  bool pinched() const { return scene_.camera.pinched; }
  // What the latest render said of a press on this cell.
  bool may_hold(int cell_id) const { return cell_id >= 0 && may_hold_ && may_hold_(cell_id); }

  // One frame's drawing over `region` (the board's paint handler and the benchmark share it).
  void paint(QPainter& p, const QRegion& region);
  // The part of the board that the pulsing outlines cover this frame (empty when nothing
  // pulses).
  QRegion pulse_region();
  // Whether the cached layer stands in for the full drawing (false where a number's glyph meets
  // a pulsing outline and the cells there are drawn again each frame).
  bool layered();
  // What the board asked to repaint since its last paint, in board pixels.
  const QRegion& pending() const { return pending_; }
  // The cached drawing, for what it tells of its work.
  BoardLayer& layer() { return layer_; }

 signals:
  void pressed();
  void tapped(int cell_id);
  void held(int cell_id);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The camera, knowing the board's current size.
  BoardCamera& _camera();
  void _zoom_at(QPointF p, double factor);
  int _cell_at(QPointF p);
  void _sync_layer();
  void _frame();
  void _schedule_frame();
  void _rendered();
  void _update_description();
  void _paint_marks(QPainter& p);
  QRegion _marks_region() const;
  void _repaint(const QRegion& r);
  void _show_changes();
  void _camera_moved();
  QRegion _cursor_region() const;
  // Pans the camera so that the cursor's cell shows whole, when it does not.
  void _follow_cursor();

  clk::Scheduler& clock_;
  board_paint::Scene scene_;
  HoldRule may_hold_;
  BoardGestures gestures_;
  BoardLayer layer_;
  clk::TimerId frame_id_ = 0;
  int marked_from_ = -1;
  int marked_to_ = -1;
  int striker_ = -1;
  bool keys_ = false;
  int cursor_ = -1;
  double column_x_;      // the column the arrows Up and Down keep (board_cursor::step)
  bool moving_ = false;  // a pan or zoom under way: the layer follows it roughly
  clk::TimerId rest_id_ = 0;
  QRegion pending_;
  // What the layer was last brought up to: a render, a camera and a pixel ratio.
  std::uint64_t renders_ = 0;
  struct Synced {
    std::uint64_t render = ~std::uint64_t{0};
    BoardCamera camera;
    qreal dpr = 0;
    bool moving = false;
  } synced_;
};
