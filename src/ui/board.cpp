/*
 * Joins the match state, the camera, the gesture tracker and the cached layer into one widget. A
 * render fills scene_ through set_view; _rendered then raises renders_, refreshes the spoken
 * description and asks for a repaint of what changed. The drawing waits for paint, which brings
 * the layer up to date and puts the strike marks and the cursor's ring over it. Pointers feed
 * gestures_, which shares scene_.camera and answers with signals or _camera_moved, while keys move
 * cursor_ and emit the same signals. Positions mean something only against the current size, so
 * the input handlers call _camera() before passing them on.
 */
#include "ui/board.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <limits>

#include "app/game_colors.h"
#include "ui/announcer.h"
#include "ui/board_cursor.h"

namespace bp = board_paint;

Board::Board(clk::Scheduler& clock, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      gestures_(
          clock, scene_.camera,
          {[this](QPointF p) { return _cell_at(p); }, [this](int id) { return may_hold(id); }},
          {[this] { emit pressed(); }, [this](int id) { emit tapped(id); },
           [this](int id) { emit held(id); }, [this] { _camera_moved(); }}),
      layer_(QApplication::font()),
      column_x_(std::numeric_limits<double>::quiet_NaN()) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background fill first
  setMouseTracking(false);
  setAccessibleName(QStringLiteral("Игровое поле"));
  setFocusPolicy(Qt::NoFocus);
  _update_description();
}

// Both callbacks capture this, so a frame or rest timer still waiting must not outlive the board.
Board::~Board() {
  clock_.cancel(frame_id_);
  clock_.cancel(rest_id_);
}

// ---- The controller's values.

void Board::set_view(const MatchState* state, Phase phase, int selection, int points, int holder,
                     HoldRule may_hold) {
  scene_.state = state;
  scene_.phase = phase;
  scene_.selection = selection;
  scene_.points = points;
  scene_.holder = holder;
  // This overload brings no facts about the cells, so those of an earlier full view are dropped
  // instead of being drawn over the new state.
  scene_.targets.clear();
  scene_.placeable.clear();
  scene_.visible.clear();
  may_hold_ = std::move(may_hold);
  _rendered();
}

void Board::set_view(const MatchView& view) {
  board_paint::take_view(scene_, view);
  // The hold rule keeps only the facts it reads, not the view's journal and the rest.
  MatchView facts;
  facts.placeable = view.placeable;
  may_hold_ = [facts = std::move(facts)](int id) { return facts.may_hold(id); };
  _rendered();
}

// _sync_layer notices a change in the scene only by the render count, so the new flag goes through
// _rendered; without that the layer would keep the old marks.
void Board::set_owner_marks(bool on) {
  if (scene_.owner_marks == on) return;
  scene_.owner_marks = on;
  _rendered();
}

void Board::_rendered() {
  // The cells' facts are whole before the board works out what they change.
  ++renders_;
  // The new map may have fewer cells: with 30 of them, a cursor left on 30 or above is dropped
  // before the description and the drawing look it up.
  if (!scene_.state || cursor_ >= int(scene_.state->cells.size())) set_cursor(-1);
  _update_description();
  _schedule_frame();
  _show_changes();
}

// With a cursor the description is its cell; without one it is whose turn it is and the selected
// cell, if that index lies on the map.
void Board::_update_description() {
  const MatchState* st = scene_.state;
  if (!st) {
    setAccessibleDescription(QStringLiteral("Карта не загружена"));
    return;
  }
  if (cursor_ >= 0) {
    const QString line = speech::cell_line(scene_, cursor_);
    // Renders often leave the cursor's cell as it was; stopping here keeps the screen reader from
    // hearing the same words again.
    if (line == accessibleDescription()) return;
    setAccessibleDescription(line);
    // Told in so many words: a screen reader reads the cursor's cell from this change.
    if (QAccessible::isActive()) {
      QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&changed);
    }
    return;
  }
  QString text = QStringLiteral("Ходит %1").arg(GameColors::name_of(st->turn));
  const int n = static_cast<int>(st->cells.size());
  if (scene_.selection >= 0 && scene_.selection < n) {
    const Cell& c = st->cells[scene_.selection];
    text += QStringLiteral(". Выбрана клетка %1 цвета %2, костей: %3")
                .arg(scene_.selection)
                .arg(GameColors::name_of(c.owner))
                .arg(c.dice);
  } else {
    text += QStringLiteral(". Клетка не выбрана");
  }
  setAccessibleDescription(text);
}

// ---- Camera.

BoardCamera& Board::_camera() {
  // The size is read anew at each call, so a resize reaches the camera at its next use.
  scene_.camera.size = QSizeF(width(), height());
  return scene_.camera;
}

// A jump and not a gesture: it does not set moving_, so with no pan or zoom under way the next
// paint brings the layer up with sync, not follow.
void Board::fit() {
  if (!scene_.state) return;
  _camera().fit(scene_.state->cells);
  _repaint(rect());
}

void Board::set_camera(const BoardCamera& from) {
  if (!scene_.state) return;
  _camera().take(from, scene_.state->cells);
  _repaint(rect());
}

void Board::_zoom_at(QPointF p, double factor) {
  if (!scene_.state) return;
  _camera().zoom_at(p, factor);
  _camera_moved();
}

int Board::_cell_at(QPointF p) {
  if (!scene_.state) return -1;
  return _camera().cell_at(scene_.state->cells, p);
}

// ---- Drawing.

void Board::_sync_layer() {
  _camera();
  // The state is the controller's and changes only with a render: nothing else to draw.
  const Synced now{renders_, scene_.camera, devicePixelRatioF(), moving_};
  // moving_ is part of the comparison so that the end of a pan makes the layer stale even though
  // render, camera and pixel ratio are the same; that is what replaces the rough drawing with the
  // exact one.
  if (now.render == synced_.render && now.camera == synced_.camera && now.dpr == synced_.dpr &&
      now.moving == synced_.moving)
    return;
  synced_ = now;
  if (moving_)
    layer_.follow(scene_, devicePixelRatioF());
  else
    layer_.sync(scene_, devicePixelRatioF());
}

// pending_ gathers these requests until paint clears it. The pulse's frames call update directly
// and so do not show up there.
void Board::_repaint(const QRegion& r) {
  pending_ += r;
  update(r);
}

void Board::_show_changes() {
  // Only what changed is asked for; the paint draws it, once for every render before it.
  _camera();
  // At rest the layer is only asked which area would differ, and paint does the drawing. During a
  // pan the layer is brought up at once and then tells what it changed.
  if (!moving_) {
    _repaint(layer_.changes(scene_, devicePixelRatioF()));
    return;
  }
  _sync_layer();
  _repaint(layer_.changed());
}

void Board::_camera_moved() {
  moving_ = true;
  clock_.cancel(rest_id_);
  rest_id_ = clock_.after(REST_SECONDS, [this] {
    rest_id_ = 0;
    moving_ = false;
    if (!layer_.exact()) _repaint(rect());
  });
  _camera();
  _sync_layer();
  // The strike marks are not in the layer, so their place under the moved camera is added by hand.
  _repaint(layer_.changed() + _marks_region());
}

bool Board::layered() {
  _sync_layer();
  return layer_.layered();
}

QRegion Board::pulse_region() {
  _sync_layer();
  return layer_.pulse_region();
}

// The layer comes first, then the marks, then the ring, so the cursor stays visible on a marked
// cell. Marks and ring are drawn from the camera at every paint, which is why the code that moves
// them must ask for their regions itself.
void Board::paint(QPainter& p, const QRegion& region) {
  _sync_layer();
  pending_ = QRegion();
  layer_.paint(p, region, bp::pulse(clock_.now_ms()));
  _paint_marks(p);
  if (cursor_ >= 0 && scene_.state && cursor_ < int(scene_.state->cells.size())) {
    const Cell& c = scene_.state->cells[std::size_t(cursor_)];
    const Hex::Point at = Hex::center(c.q, c.r);
    board_cursor::draw_ring(p, scene_.camera.world_to_screen({at.x, at.y}), scene_.camera.zoom);
  }
}

// ---- The keyboard's cursor.

void Board::set_keys(bool on) {
  keys_ = on;
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  // Without keys nothing could move the ring any more, so it goes too.
  if (!on) set_cursor(-1);
}

void Board::set_cursor(int cell_id) {
  const int n = scene_.state ? int(scene_.state->cells.size()) : 0;
  // An id off the map means no cursor: on a map of 12 cells, 12 becomes -1.
  if (cell_id < 0 || cell_id >= n) cell_id = -1;
  if (cell_id != cursor_) {
    // The old ring's box is taken before cursor_ changes; repainting the new box alone would leave
    // the old ring on the screen.
    const QRegion was = _cursor_region();
    cursor_ = cell_id;
    _repaint(was + _cursor_region());
    _follow_cursor();
  }
  // Runs even when the cursor stays put, since the facts of its cell may have changed.
  _update_description();
}

QRegion Board::_cursor_region() const {
  if (cursor_ < 0 || !scene_.state || cursor_ >= int(scene_.state->cells.size())) return {};
  const Cell& c = scene_.state->cells[std::size_t(cursor_)];
  const Hex::Point at = Hex::center(c.q, c.r);
  return board_cursor::ring_box(scene_.camera.world_to_screen({at.x, at.y}), scene_.camera.zoom)
      .toAlignedRect();
}

void Board::_follow_cursor() {
  if (cursor_ < 0 || !scene_.state || width() < 2 || height() < 2) return;
  const Cell& c = scene_.state->cells[std::size_t(cursor_)];
  const Hex::Point centre = Hex::center(c.q, c.r);
  BoardCamera& cam = _camera();
  const QPointF at = cam.world_to_screen({centre.x, centre.y});
  // The whole cell and a little of what lies beyond it on each side (a fitted map keeps more),
  // or the middle where the board is narrower than that.
  const double room = cam.zoom * 1.2;
  // Gives the pixels to pan along one axis. At zoom 40 room is 48: on a board 800 wide a cell at
  // 20 gives -28, one at 780 gives 28, and one between 48 and 752 gives 0. A board 96 or narrower
  // centres the cell.
  auto shift = [room](double p, double extent) {
    if (2 * room >= extent) return p - extent / 2;
    if (p < room) return p - room;
    if (p > extent - room) return p - (extent - room);
    return 0.0;
  };
  const QPointF by(shift(at.x(), width()), shift(at.y(), height()));
  // A cell already in full view must not count as a camera move, which would switch the layer to
  // its rough drawing.
  if (by.isNull()) return;
  // Pixels become board units: -28 at zoom 40 moves the centre by -0.7, which brings the cell from
  // 20 to 48.
  cam.cam += by / cam.zoom;
  _camera_moved();
}

void Board::keyPressEvent(QKeyEvent* e) {
  using board_cursor::Key;
  const board_cursor::Command cmd = board_cursor::command_of(*e);
  if (!keys_ || !scene_.state || scene_.state->cells.empty() || cmd.key == Key::none)
    return QWidget::keyPressEvent(e);  // on to the window's keys
  e->accept();
  // A held Space taps once, as a held key acts once; a held arrow keeps moving.
  if (e->isAutoRepeat() && (cmd.key == Key::tap || cmd.key == Key::hold)) return;
  emit pressed();
  switch (cmd.key) {
    case Key::move:
      // The first arrow only places the cursor; moving starts with the next one.
      if (cursor_ < 0) {
        set_cursor(board_cursor::start(scene_));
      } else {
        // Up and Down share one remembered column through column_x_; a move of another kind ends
        // it, and NaN marks that none is kept.
        if (cmd.move != board_cursor::Move::up && cmd.move != board_cursor::Move::down)
          column_x_ = std::numeric_limits<double>::quiet_NaN();
        set_cursor(board_cursor::step(*scene_.state, cursor_, cmd.move, column_x_));
      }
      return;
    case Key::jump_next:
    case Key::jump_prev: {
      column_x_ = std::numeric_limits<double>::quiet_NaN();
      const int to = board_cursor::jump(scene_, cursor_, cmd.key == Key::jump_next);
      // With nowhere to jump the cursor stays where it is.
      set_cursor(to >= 0 ? to : cursor_);
      return;
    }
    case Key::tap:
    case Key::hold: {
      // Without a cursor there is no cell to act on, so the key places one and emits neither
      // tapped nor held.
      if (cursor_ < 0) {
        set_cursor(board_cursor::start(scene_));
        return;
      }
      // Exactly what a finger does on the cell: a hold only where a hold would place something.
      const int id = cursor_;
      if (cmd.key == Key::hold && may_hold(id))
        emit held(id);
      else
        emit tapped(id);
      return;
    }
    case Key::none:
      return;
  }
}

bool Board::focusNextPrevChild(bool next) {
  // Tab has nothing to move to on the game screen: the board keeps the keys.
  if (keys_) return true;
  return QWidget::focusNextPrevChild(next);
}

void Board::set_strike_marks(int from_id, int to_id, int striker) {
  if (from_id == marked_from_ && to_id == marked_to_ && striker == striker_) return;
  const QRegion was = _marks_region();
  marked_from_ = from_id;
  marked_to_ = to_id;
  striker_ = striker;
  _repaint(was + _marks_region());
}

// Must cover all that _paint_marks draws, because this is the area repainted when marks appear,
// move or go. At zoom 40 the half side is 40.8 + 3.6 + 3.2 + 2 = 49.6 pixels. A negative striker
// means no marks, and an id off the map is skipped on its own.
QRegion Board::_marks_region() const {
  const MatchState* st = scene_.state;
  if (!st || striker_ < 0) return {};
  QRegion out;
  const int n = static_cast<int>(st->cells.size());
  const double zoom = scene_.camera.zoom;
  // The ring's corners and its dark edges, mitred or not, with a pixel to spare.
  const double out_by =
      zoom * 1.02 + std::max(3.0, zoom * 0.18) / 2 + std::max(2.0, zoom * 0.08) + 2.0;
  for (const int id : {marked_from_, marked_to_}) {
    if (id < 0 || id >= n) continue;
    const Hex::Point c = Hex::center(st->cells[id].q, st->cells[id].r);
    const QPointF at = scene_.camera.world_to_screen({c.x, c.y});
    out += QRectF(at.x() - out_by, at.y() - out_by, 2 * out_by, 2 * out_by).toAlignedRect();
  }
  return out;
}

void Board::_paint_marks(QPainter& p) {
  const MatchState* st = scene_.state;
  if (!st || striker_ < 0) return;
  const int n = static_cast<int>(st->cells.size());
  const QColor color = GameColors::color(striker_);
  for (const int id : {marked_from_, marked_to_}) {
    if (id < 0 || id >= n) continue;
    const Hex::Point c = Hex::center(st->cells[id].q, st->cells[id].r);
    bp::draw_strike_mark(p, scene_.camera.world_to_screen({c.x, c.y}), scene_.camera.zoom, color);
  }
}

void Board::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  paint(p, e->region());
}

// The map is not fitted again: centre and zoom stay, so the same point of the map remains in the
// middle.
void Board::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _repaint(rect());
}

void Board::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  _schedule_frame();
}

void Board::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  clock_.cancel(frame_id_);
  // A leftover id would make _schedule_frame believe a frame is still waiting, and the pulse would
  // not start again on show.
  frame_id_ = 0;
}

// ---- The frame: the pulse moves.

void Board::_schedule_frame() {
  // At most one frame waits at a time. Without a state or while hidden the chain stops; _rendered
  // or showEvent starts it again.
  if (frame_id_ != 0 || !scene_.state || !isVisible()) return;
  frame_id_ = clock_.next_frame([this](double) {
    // Cleared first, or _frame could not book the next frame.
    frame_id_ = 0;
    _frame();
  });
}

void Board::_frame() {
  if (!scene_.state) return;
  const QRegion dirty = pulse_region();
  if (!dirty.isEmpty()) update(dirty);
  _schedule_frame();
}

// ---- Input: every pointer becomes a contact of the gesture tracker.

namespace {
bool from_touch(const QMouseEvent* e) {
  // Mouse events that the platform or Qt made up from a touch: the touch itself is handled.
  return e->device() && e->device()->type() == QInputDevice::DeviceType::TouchScreen;
}
}  // namespace

void Board::mousePressEvent(QMouseEvent* e) {
  // Touches arrive through event(); letting their mouse copies in as well would count one finger
  // as two contacts.
  if (e->button() != Qt::LeftButton || from_touch(e)) return QWidget::mousePressEvent(e);
  e->accept();
  _camera();
  gestures_.pointer_down(BoardGestures::MOUSE, e->position());
}

void Board::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || from_touch(e)) return QWidget::mouseReleaseEvent(e);
  e->accept();
  _camera();
  gestures_.pointer_up(BoardGestures::MOUSE, e->position());
}

void Board::mouseMoveEvent(QMouseEvent* e) {
  if (from_touch(e) || !gestures_.mouse_drives()) return QWidget::mouseMoveEvent(e);
  e->accept();
  _camera();
  gestures_.pointer_move(BoardGestures::MOUSE, e->position());
}

void Board::wheelEvent(QWheelEvent* e) {
  // One notch (120) is one step of 1.12; finer wheels and touchpads step in proportion.
  double steps = e->angleDelta().y() / 120.0;
  // Pixel deltas serve only when there is no vertical angle. If both are zero, as in a purely
  // sideways scroll, the event goes on to QWidget.
  if (steps == 0) steps = e->pixelDelta().y() / 120.0;
  if (steps == 0) return QWidget::wheelEvent(e);
  e->accept();
  // A power keeps steps consistent: 240 gives 1.12² = 1.2544, the same as two separate notches,
  // and -120 undoes one notch as long as no zoom limit is met.
  _zoom_at(e->position(), std::pow(WHEEL_FACTOR, steps));
}

bool Board::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      _camera();
      auto* te = static_cast<QTouchEvent*>(e);
      // One event may carry several fingers in different states; each is passed on under its own
      // id, and a finger that has not moved falls to the default.
      for (const QEventPoint& pt : te->points()) {
        switch (pt.state()) {
          case QEventPoint::Pressed:
            gestures_.pointer_down(pt.id(), pt.position());
            break;
          case QEventPoint::Updated:
            gestures_.pointer_move(pt.id(), pt.position());
            break;
          case QEventPoint::Released:
            gestures_.pointer_up(pt.id(), pt.position());
            break;
          default:
            break;
        }
      }
      // Qt sends the updates and the end of a touch only to a widget that accepted its beginning.
      e->accept();
      return true;
    }
    case QEvent::TouchCancel:
      // No release follows a cancelled touch, so the tracker has to drop its contacts here.
      gestures_.cancel();
      e->accept();
      return true;
    case QEvent::NativeGesture: {
      auto* ge = static_cast<QNativeGestureEvent*>(e);
      if (ge->gestureType() == Qt::ZoomNativeGesture) {
        // Qt reports the change of scale; the factor is one plus it.
        _zoom_at(ge->position(), 1.0 + ge->value());
        e->accept();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::event(e);
}
