#pragma once
// The board's gestures, free of any widget: pointer contacts come in (the mouse as contact -1),
// and out come the three events of a press (`pressed`, `tapped`, `held`) and the pans and pinches,
// which move the camera it was given. It times the hold itself on the scheduler; whether a press
// on a cell may arm one is for its owner to say, and a press that cannot arm one is a tap however
// long it lasts.
#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "clock/scheduler.h"
#include "ui/board_camera.h"

class BoardGestures {
 public:
  static constexpr int HOLD_MS = 500;
  static constexpr double TAP_SLOP_SQUARED = 16.0;  // a press that strays no farther is a tap
  static constexpr int MOUSE = -1;                  // the contact index of the mouse

  // What the tracker reports; any may be left empty.
  struct Events {
    std::function<void()> pressed;            // every pointer down, before anything else
    std::function<void(int cell_id)> tapped;  // -1: the press hit no cell
    std::function<void(int cell_id)> held;
    std::function<void()> camera_moved;  // a pan or a pinch changed the camera
  };
  // What the tracker asks of its owner: the cell under a board point (-1 for none), and whether
  // a press on a cell (never -1) may arm a hold. Empty: no cell, no hold.
  struct Cells {
    std::function<int(QPointF)> at;
    std::function<bool(int cell_id)> may_hold;
  };

  BoardGestures(clk::Scheduler& clock, BoardCamera& camera, Cells cells, Events events);
  ~BoardGestures();
  BoardGestures(const BoardGestures&) = delete;
  BoardGestures& operator=(const BoardGestures&) = delete;

  // Contact `index` (MOUSE for the mouse) at p, in board pixels.
  void pointer_down(int index, QPointF p);
  void pointer_move(int index, QPointF p);
  void pointer_up(int index, QPointF p);
  // The platform took every touch away: the gesture ends without a tap.
  void cancel();

  // A gesture started by the mouse is under way and no touch contact is down: only then is a
  // mouse motion ours.
  bool mouse_drives() const { return _gesture.mouse && _touches.empty(); }
  bool holding() const { return _holding; }

 private:
  struct Gesture {
    enum class Type { none, pan, pinch };
    Type type = Type::none;
    bool moved = false;
    bool mouse = false;
    std::optional<QPointF> origin;
    QPointF cam;
    double zoom = 0;
    double dist = 1;
    QPointF world;
  };

  void _arm_hold(QPointF p);
  void _cancel_hold();
  void _watch_hold();
  void _new_pan(QPointF origin, bool moved, bool mouse);
  void _new_pinch();
  int _cell_at(QPointF p) const { return cells_.at ? cells_.at(p) : -1; }

  clk::Scheduler& clock_;
  BoardCamera& camera_;
  Cells cells_;
  Events events_;

  std::vector<std::pair<int, QPointF>> _touches;  // in touch-down order
  Gesture _gesture;
  bool _holding = false;
  std::int64_t _hold_at = 0;
  int _hold_id = -1;
  bool _hold_fired = false;
  clk::TimerId hold_frame_ = 0;
};
