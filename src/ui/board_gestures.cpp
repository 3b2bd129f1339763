/*
 * Turns mouse and touch contacts into taps, holds, pans and pinches, moving the shared camera as
 * they go. A first contact starts a pan and may arm a hold; a second touch drops the hold and
 * turns the gesture into a pinch. Moves are measured against the camera and contact positions
 * saved when the gesture began, and the release decides whether it was a tap. The hold runs on
 * frame callbacks from the scheduler, so each path that ends or changes a press has to cancel it.
 */
#include "ui/board_gestures.h"

#include <algorithm>
#include <cmath>

namespace {
double length(QPointF d) {
  return std::sqrt(d.x() * d.x() + d.y() * d.y());
}
}  // namespace

BoardGestures::BoardGestures(clk::Scheduler& clock, BoardCamera& camera, Cells cells, Events events)
    : clock_(clock), camera_(camera), cells_(std::move(cells)), events_(std::move(events)) {}

BoardGestures::~BoardGestures() {
  // The pending frame callback captures `this`, so it must not outlive the object.
  clock_.cancel(hold_frame_);
}

// ---- The hold.

void BoardGestures::_arm_hold(QPointF p) {
  _cancel_hold();
  _hold_fired = false;
  const int id = _cell_at(p);
  if (id < 0 || !cells_.may_hold || !cells_.may_hold(id)) return;
  _holding = true;
  _hold_id = id;
  _hold_at = clock_.now_ms();
  _watch_hold();
}

void BoardGestures::_cancel_hold() {
  _holding = false;
  _hold_id = -1;
  clock_.cancel(hold_frame_);
  hold_frame_ = 0;
}

// Looked at once a frame while armed, so the hold fires at the first frame 500 ms after the press.
void BoardGestures::_watch_hold() {
  hold_frame_ = clock_.next_frame([this](double) {
    hold_frame_ = 0;
    // Returning without asking for another frame ends the watch; `hold_frame_` is already 0 by
    // then.
    if (!_holding || _gesture.moved) return;
    if (clock_.now_ms() - _hold_at < HOLD_MS) return _watch_hold();
    const int id = _hold_id;
    _holding = false;
    _hold_id = -1;
    // Set before the callback runs and kept until release, where it stops the same press from also
    // counting as a tap.
    _hold_fired = true;
    if (events_.held) events_.held(id);
  });
}

// ---- Contacts.

void BoardGestures::_new_pan(QPointF origin, bool moved, bool mouse) {
  _gesture = Gesture{};
  _gesture.type = Gesture::Type::pan;
  _gesture.moved = moved;
  _gesture.mouse = mouse;
  _gesture.origin = origin;
  _gesture.cam = camera_.cam;
  _gesture.zoom = camera_.zoom;
}

void BoardGestures::_new_pinch() {
  const QPointF a = _touches[0].second;
  const QPointF b = _touches[1].second;
  _gesture = Gesture{};
  _gesture.type = Gesture::Type::pinch;
  _gesture.moved = true;
  // At least 1, because pointer_move divides by it even when both fingers share a point.
  _gesture.dist = std::max(length(a - b), 1.0);
  _gesture.zoom = camera_.zoom;
  _gesture.world = camera_.screen_to_world((a + b) / 2);
}

void BoardGestures::pointer_down(int index, QPointF p) {
  if (index != MOUSE) {
    auto it = std::find_if(_touches.begin(), _touches.end(),
                           [index](const auto& t) { return t.first == index; });
    if (it == _touches.end())
      _touches.emplace_back(index, p);
    else
      it->second = p;
  }
  const int count = index != MOUSE ? static_cast<int>(_touches.size()) : 1;
  if (events_.pressed) events_.pressed();
  if (count == 1) {
    _new_pan(p, /*moved=*/false, /*mouse=*/index == MOUSE);
    _arm_hold(p);
  } else if (_touches.size() >= 2) {
    _cancel_hold();
    _new_pinch();
  }
}

void BoardGestures::pointer_move(int index, QPointF p) {
  if (index != MOUSE) {
    auto it = std::find_if(_touches.begin(), _touches.end(),
                           [index](const auto& t) { return t.first == index; });
    if (it == _touches.end() || _gesture.type == Gesture::Type::none) return;
    it->second = p;
  } else if (!_gesture.mouse) {
    return;
  }
  int active = static_cast<int>(_touches.size());
  // The mouse is never stored in `_touches`, so a mouse gesture counts as one contact here.
  if (active == 0) active = _gesture.mouse ? 1 : 0;

  if (_gesture.type == Gesture::Type::pan && active == 1) {
    const QPointF d = p - _gesture.origin.value_or(p);
    // With a limit of 16, a drag of (3, 2) gives 13 and is still a tap, while (4, 1) gives 17 and
    // pans.
    if (d.x() * d.x() + d.y() * d.y() > TAP_SLOP_SQUARED) {
      _gesture.moved = true;
      _cancel_hold();
      // By whole board pixels: the board's image then moves by whole device pixels at every
      // pixel ratio, and only what came into view is drawn.
      const QPointF step(std::round(d.x()), std::round(d.y()));
      // Worked from the starting camera, so rounding does not add up over moves: at zoom 40, a
      // drag 80 pixels right lowers cam.x by 2.
      camera_.cam = _gesture.cam - step / _gesture.zoom;
      if (events_.camera_moved) events_.camera_moved();
    }
  } else if (_gesture.type == Gesture::Type::pinch && active >= 2) {
    const QPointF a = _touches[0].second;
    const QPointF b = _touches[1].second;
    const double dist = std::max(length(a - b), 1.0);
    // Fingers spreading from 100 to 150 pixels at a starting zoom of 40 ask for zoom 60.
    camera_.zoom_to(_gesture.zoom * dist / _gesture.dist, _gesture.world, (a + b) / 2);
    if (events_.camera_moved) events_.camera_moved();
  }
}

void BoardGestures::pointer_up(int index, QPointF p) {
  // Copied because the state is reset before `tapped` runs, so that callback finds the tracker
  // idle.
  const Gesture g = _gesture;
  const bool fired = _hold_fired;
  _cancel_hold();
  if (index != MOUSE) {
    std::erase_if(_touches, [index](const auto& t) { return t.first == index; });
  }
  if (_touches.empty()) {
    _hold_fired = false;
    _gesture = Gesture{};
    if (g.type == Gesture::Type::pan && !g.moved && !fired && events_.tapped)
      events_.tapped(_cell_at(g.origin.value_or(p)));
  } else if (_touches.size() == 1) {
    // The finger left of a pinch goes on panning from where it is; its release is no tap.
    _new_pan(_touches[0].second, /*moved=*/true, /*mouse=*/false);
  }
}

void BoardGestures::cancel() {
  _touches.clear();
  _cancel_hold();
  _hold_fired = false;
  _gesture = Gesture{};
}
