#include "ui/board.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/game_colors.h"
#include "rules/hex.h"

namespace bp = board_paint;

namespace {
double length(QPointF d) {
  return std::sqrt(d.x() * d.x() + d.y() * d.y());
}
}  // namespace

Board::Board(clk::Scheduler& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), font_(QApplication::font()) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background fill first
  setMouseTracking(false);
  setAccessibleName(QStringLiteral("Игровое поле"));
  setFocusPolicy(Qt::NoFocus);
  _update_description();
}

Board::~Board() {
  clock_.cancel(frame_id_);
}

// ---- The controller's values.

void Board::set_view(const MatchState* state, const QString& phase, int selection, int points,
                     int holder) {
  scene_.state = state;
  scene_.phase = phase;
  scene_.selection = selection;
  scene_.points = points;
  scene_.holder = holder;
  _update_description();
  _schedule_frame();
  update();
}

void Board::_update_description() {
  const MatchState* st = scene_.state;
  if (!st) {
    setAccessibleDescription(QStringLiteral("Карта не загружена"));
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

QPointF Board::_screen_to_world(QPointF p) const {
  board_paint::Scene s = scene_;
  s.size = QSizeF(width(), height());
  return bp::screen_to_world(s, p);
}

QPointF Board::_world_to_screen(QPointF w) const {
  board_paint::Scene s = scene_;
  s.size = QSizeF(width(), height());
  return bp::world_to_screen(s, w);
}

double Board::_clamp_zoom(double k) const {
  return std::clamp(k, fit_zoom_ * 0.8, std::max(fit_zoom_ * 5.0, 72.0));
}

void Board::fit() {
  if (!scene_.state || width() < 2 || height() < 2) return;
  const Hex::Bounds b = Hex::bounds(scene_.state->cells);
  const double w = (b.max_x - b.min_x) + 2.8;
  const double h = (b.max_y - b.min_y) + 2.8;
  scene_.zoom = std::min(width() / w, height() / h);
  fit_zoom_ = scene_.zoom;
  pinched_ = false;
  scene_.cam = QPointF((b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2);
  _camera_changed();
}

void Board::_zoom_at(QPointF p, double factor) {
  if (!scene_.state) return;
  const QPointF w = _screen_to_world(p);
  pinched_ = true;
  scene_.zoom = _clamp_zoom(scene_.zoom * factor);
  scene_.cam =
      w - QPointF((p.x() - width() / 2.0) / scene_.zoom, (p.y() - height() / 2.0) / scene_.zoom);
  _camera_changed();
}

int Board::_cell_at(QPointF p) const {
  if (!scene_.state) return -1;
  const QPointF w = _screen_to_world(p);
  return Hex::nearest(scene_.state->cells, w.x(), w.y());
}

void Board::_camera_changed() {
  update();
}

// ---- Drawing.

Board::CacheKey Board::_current_key() const {
  CacheKey k;
  k.state = scene_.state;
  if (scene_.state) {
    k.cells.reserve(scene_.state->cells.size());
    for (const Cell& c : scene_.state->cells) k.cells.emplace_back(c.owner, c.dice);
    k.turn = scene_.state->turn;
    k.fog = scene_.state->fog;
  }
  k.phase = scene_.phase;
  k.selection = scene_.selection;
  k.points = scene_.points;
  k.holder = scene_.holder;
  k.cam = scene_.cam;
  k.zoom = scene_.zoom;
  k.size = QSizeF(width(), height());
  k.dpr = devicePixelRatioF();
  return k;
}

void Board::_ensure_cache() {
  CacheKey key = _current_key();
  if (cache_valid_ && key == cache_key_) return;
  cache_key_ = std::move(key);
  cache_valid_ = true;
  scene_.size = QSizeF(width(), height());
  pulsing_.clear();
  pulsing_region_ = QRegion();

  const qreal dpr = cache_key_.dpr;
  const QSize px(std::max(1, static_cast<int>(std::ceil(width() * dpr))),
                 std::max(1, static_cast<int>(std::ceil(height() * dpr))));
  if (cache_.size() != px) cache_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
  cache_.setDevicePixelRatio(dpr);
  {
    QPainter p(&cache_);
    bp::draw_all(p, scene_, font_, 0.0, /*with_pulsing=*/false);
  }

  layered_ = true;
  if (!scene_.state) return;
  const MatchState& st = *scene_.state;
  const auto tg = bp::targets(scene_);
  const auto vis = bp::visibility(scene_);
  const double r = bp::radius(scene_);
  const int n = static_cast<int>(st.cells.size());
  double widest = 0;   // the widest outline of any cell
  double pulse_w = 0;  // the widest pulsing outline
  for (int i = 0; i < n; ++i) {
    const bp::Outline o = bp::outline_of(scene_, i, tg, vis[i], r);
    widest = std::max(widest, o.width);
    if (!o.pulses) continue;
    pulse_w = std::max(pulse_w, o.width);
    const Hex::Point c = Hex::center(st.cells[i].q, st.cells[i].r);
    Pulsing entry;
    entry.corners = bp::hex(bp::world_to_screen(scene_, {c.x, c.y}), r);
    entry.outline = o;
    // The stroke's reach beyond the corners: half its width, stretched at the mitred corners,
    // plus a pixel of antialiasing.
    const double reach = o.width * 0.6 + 2.0;
    entry.rect =
        entry.corners.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    pulsing_region_ += entry.rect;
    pulsing_.push_back(std::move(entry));
  }
  if (pulsing_.empty()) return;

  // Drawing the pulsing outlines last gives the same pixels as drawing them in cell order only
  // while they touch nothing drawn after them there: a neighbour's outline across the gap
  // between cells, or their own cell's number.
  const double margin = pulse_w * 0.6 + 1.0;
  const double gap = std::sqrt(3.0) * scene_.zoom - 2.0 * r * std::sqrt(3.0) / 2.0;
  bool clear = gap > margin + widest * 0.6 + 1.0;
  if (clear && r >= bp::MIN_NUMBER_RADIUS) {
    const bp::NumberStyle style(font_, bp::number_size(r));
    const QFontMetricsF fm(style.font);
    double tw = 0;
    for (int d = 1; d <= Sim::MAX_DICE; ++d) tw = std::max(tw, style.width_of(d));
    const QRectF ink = fm.boundingRect(QStringLiteral("0123456789"));
    const double base = 0.32 * style.line_height;
    const double hw = std::max(0.85 * style.size, tw + 0.45 * style.size) / 2 + 1.0;
    const double hh = std::max({1.05 * style.size / 2, std::abs(base + ink.top()),
                                std::abs(base + ink.bottom())}) +
                      1.0;
    const double inner = r * std::sqrt(3.0) / 2.0 - margin;
    clear = std::max(hw, 0.5 * hw + std::sqrt(3.0) / 2.0 * hh) < inner;
  }
  layered_ = clear;
  if (!layered_) {
    // Every cell whose strokes or number can reach a pulsing outline is drawn again, in order,
    // over the pulsing cells' rectangles each frame; the rest of the board is the layer.
    replay_.clear();
    for (int i = 0; i < n; ++i) {
      const Hex::Point c = Hex::center(st.cells[i].q, st.cells[i].r);
      const QPointF at = bp::world_to_screen(scene_, {c.x, c.y});
      const double out = r + widest * 0.6 + 2.0;
      const QRect reach = QRectF(at.x() - out, at.y() - out, 2 * out, 2 * out).toAlignedRect();
      if (pulsing_region_.intersects(reach)) replay_.push_back(i);
    }
    return;
  }

  // The coverage of every pulsing outline, drawn once in opaque white on transparent: each
  // pixel's alpha is then exactly the coverage the painter computes for that stroke.
  QImage cover(px, QImage::Format_ARGB32_Premultiplied);  // the layer's geometry
  cover.fill(0);
  cover.setDevicePixelRatio(dpr);
  {
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const Pulsing& e : pulsing_) {
      bp::Outline white = e.outline;
      white.color = Qt::white;
      white.pulses = false;
      bp::draw_outline(p, e.corners, white, 1.0);
    }
  }
  // Each pulsing cell keeps a tile of its rectangle, with every covered pixel in it (its own
  // outline's and any neighbour's) listed with the layer's pixel beneath and the coverage.
  for (Pulsing& e : pulsing_) {
    e.device = _device_rect(e.rect);
    e.tile = cache_.copy(e.device);
    e.at.clear();
    e.under.clear();
    e.cover.clear();
    for (int y = e.device.top(); y <= e.device.bottom(); ++y) {
      const auto* cov = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
      const auto* under = reinterpret_cast<const QRgb*>(cache_.constScanLine(y));
      for (int x = e.device.left(); x <= e.device.right(); ++x) {
        const unsigned c = qAlpha(cov[x]);
        if (c == 0) continue;
        e.at.push_back(static_cast<std::uint32_t>((y - e.device.top()) * e.device.width() +
                                                  (x - e.device.left())));
        e.under.push_back(under[x]);
        e.cover.push_back(static_cast<std::uint8_t>(c));
      }
    }
  }
  tiles_pen_ = 0;
}

QRect Board::_device_rect(const QRect& r) const {
  const qreal dpr = cache_.devicePixelRatio();
  return QRect(QPoint(static_cast<int>(std::floor(r.left() * dpr)),
                      static_cast<int>(std::floor(r.top() * dpr))),
               QPoint(static_cast<int>(std::ceil((r.right() + 1) * dpr)) - 1,
                      static_cast<int>(std::ceil((r.bottom() + 1) * dpr)) - 1))
      .intersected(cache_.rect());
}

bool Board::layered() {
  _ensure_cache();
  return layered_;
}

QRegion Board::pulse_region() {
  _ensure_cache();
  return pulsing_.empty() ? QRegion() : pulsing_region_;
}

void Board::paint(QPainter& p, const QRegion& region) {
  _ensure_cache();
  const double pulse = bp::pulse(clock_.now_ms());
  if (!layered_ && !pulsing_.empty()) {
    _replay(p, region, pulse);
    return;
  }
  const qreal dpr = cache_.devicePixelRatio();
  auto logical = [&](const QRect& d) {
    return QRectF(d.left() / dpr, d.top() / dpr, d.width() / dpr, d.height() / dpr);
  };
  auto copy = [&](const QRect& r) {
    const QRect src = _device_rect(r);
    if (!src.isEmpty()) p.drawImage(logical(src), cache_, src);
  };
  // The layer, unless the pulsing tiles alone cover what is asked (every frame's repaint).
  const bool only_pulse = !pulsing_.empty() && (region == pulsing_region_ ||
                                                region.subtracted(pulsing_region_).isEmpty());
  if (!only_pulse) {
    if (region.rectCount() > 32)
      copy(region.boundingRect());  // copying more of a correct image is harmless
    else
      for (const QRect& r : region) copy(r);
  }
  if (pulsing_.empty()) return;
  // The pulsing outlines: their coverage was rasterized once with the layer; each frame blends
  // the pen colour of this pulse through it, pixel by pixel exactly as the painter blends a
  // stroke, into each cell's tile.
  const QRgb pen = _premultiplied_pen(pulse);
  if (pen != tiles_pen_) {
    tiles_pen_ = pen;
    for (Pulsing& e : pulsing_) {
      auto* out = reinterpret_cast<QRgb*>(e.tile.bits());
      for (std::size_t i = 0; i < e.at.size(); ++i)
        out[e.at[i]] = bp::blend_over(e.under[i], pen, e.cover[i]);
    }
  }
  const QRect bounds = region.boundingRect();
  for (const Pulsing& e : pulsing_) {
    if (e.device.isEmpty() || !bounds.intersects(e.rect)) continue;
    if (only_pulse || region.intersects(e.rect)) p.drawImage(logical(e.device), e.tile);
  }
}

void Board::_replay(QPainter& p, const QRegion& region, double pulse) {
  // The layer where nothing pulses, then the replayed cells, clipped to the pulsing cells'
  // rectangles: inside them every stroke comes in the same order as in the full drawing.
  const QRegion outside = region.subtracted(pulsing_region_);
  const qreal dpr = cache_.devicePixelRatio();
  for (const QRect& r : outside) {
    const QRect src = _device_rect(r);
    if (!src.isEmpty())
      p.drawImage(QRectF(src.left() / dpr, src.top() / dpr, src.width() / dpr, src.height() / dpr),
                  cache_, src);
  }
  const QRegion inside = region.intersected(pulsing_region_);
  if (inside.isEmpty()) return;
  p.save();
  p.setClipRegion(inside, Qt::IntersectClip);
  p.fillRect(inside.boundingRect(), QColor::fromRgb(bp::BACKGROUND));
  p.setRenderHint(QPainter::Antialiasing, true);
  const MatchState& st = *scene_.state;
  const auto tg = bp::targets(scene_);
  const auto vis = bp::visibility(scene_);
  const double r = bp::radius(scene_);
  std::vector<QPolygonF> corners;
  corners.reserve(replay_.size());
  for (int i : replay_) {
    const Hex::Point c = Hex::center(st.cells[i].q, st.cells[i].r);
    corners.push_back(bp::hex(bp::world_to_screen(scene_, {c.x, c.y}), r));
  }
  for (std::size_t k = 0; k < replay_.size(); ++k)
    bp::draw_fill(p, corners[k], bp::fill_of(scene_, replay_[k], vis[replay_[k]]));
  for (std::size_t k = 0; k < replay_.size(); ++k)
    bp::draw_outline(p, corners[k], bp::outline_of(scene_, replay_[k], tg, vis[replay_[k]], r),
                     pulse);
  if (r >= bp::MIN_NUMBER_RADIUS) {
    const bp::NumberStyle style(font_, bp::number_size(r));
    p.setFont(style.font);
    for (int i : replay_) {
      if (!vis[i]) continue;
      const Hex::Point c = Hex::center(st.cells[i].q, st.cells[i].r);
      bp::draw_number(p, style, bp::world_to_screen(scene_, {c.x, c.y}), st.cells[i].dice);
    }
  }
  p.restore();
}

QRgb Board::_premultiplied_pen(double pulse) {
  // The painter's own conversion of the pen colour at this opacity, read back from a pixel it
  // fills completely.
  QColor c = pulsing_.front().outline.color;
  c.setAlphaF(static_cast<float>(pulse));
  if (probe_.isNull()) probe_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  probe_.fill(0);
  {
    QPainter p(&probe_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(-1, -1, 3, 3));
  }
  return reinterpret_cast<const QRgb*>(probe_.constScanLine(0))[0];
}

void Board::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  paint(p, e->region());
}

void Board::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  update();
}

void Board::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  _schedule_frame();
}

void Board::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  clock_.cancel(frame_id_);
  frame_id_ = 0;
}

// ---- The frame: the pulse moves and a waiting hold may fire.

void Board::_schedule_frame() {
  if (frame_id_ != 0 || !scene_.state || !isVisible()) return;
  frame_id_ = clock_.next_frame([this](double) {
    frame_id_ = 0;
    _frame();
  });
}

void Board::_frame() {
  if (!scene_.state) return;
  if (_holding && !_gesture.moved && clock_.now_ms() - _hold_at >= HOLD_MS) {
    const int id = _hold_id;
    _holding = false;
    _hold_id = -1;
    _hold_fired = true;
    emit held(id);
  }
  if (!scene_.state) return;  // the handler may have ended the match's display
  const QRegion dirty = pulse_region();
  if (!dirty.isEmpty()) update(dirty);
  _schedule_frame();
}

// ---- Gestures.

void Board::_arm_hold(QPointF p) {
  _cancel_hold();
  _hold_fired = false;
  if (scene_.phase != QLatin1String("spend") || scene_.points <= 0 || !scene_.state) return;
  const int id = _cell_at(p);
  if (id < 0) return;
  const Cell& c = scene_.state->cells[id];
  if (c.owner != scene_.state->turn || c.dice >= Sim::MAX_DICE) return;
  _holding = true;
  _hold_id = id;
  _hold_at = clock_.now_ms();
}

void Board::_cancel_hold() {
  _holding = false;
  _hold_id = -1;
}

void Board::_new_pinch() {
  const QPointF a = _touches[0].second;
  const QPointF b = _touches[1].second;
  _gesture = Gesture{};
  _gesture.type = Gesture::Type::pinch;
  _gesture.moved = true;
  _gesture.dist = std::max(length(a - b), 1.0);
  _gesture.zoom = scene_.zoom;
  _gesture.world = _screen_to_world((a + b) / 2);
}

void Board::_pointer_down(int index, QPointF p) {
  if (index >= 0) {
    auto it = std::find_if(_touches.begin(), _touches.end(),
                           [index](const auto& t) { return t.first == index; });
    if (it == _touches.end())
      _touches.emplace_back(index, p);
    else
      it->second = p;
  }
  const int count = index >= 0 ? static_cast<int>(_touches.size()) : 1;
  emit pressed();
  if (count == 1) {
    _gesture = Gesture{};
    _gesture.type = Gesture::Type::pan;
    _gesture.moved = false;
    _gesture.mouse = index < 0;
    _gesture.origin = p;
    _gesture.cam = scene_.cam;
    _gesture.zoom = scene_.zoom;
    _arm_hold(p);
  } else if (_touches.size() >= 2) {
    _cancel_hold();
    _new_pinch();
  }
}

void Board::_pointer_move(int index, QPointF p) {
  if (index >= 0) {
    auto it = std::find_if(_touches.begin(), _touches.end(),
                           [index](const auto& t) { return t.first == index; });
    if (it == _touches.end() || _gesture.type == Gesture::Type::none) return;
    it->second = p;
  } else if (!_gesture.mouse) {
    return;
  }
  int active = static_cast<int>(_touches.size());
  if (active == 0) active = _gesture.mouse ? 1 : 0;

  if (_gesture.type == Gesture::Type::pan && active == 1) {
    const QPointF d = p - _gesture.origin.value_or(p);
    if (d.x() * d.x() + d.y() * d.y() > TAP_SLOP_SQUARED) {
      _gesture.moved = true;
      _cancel_hold();
      scene_.cam = _gesture.cam - d / _gesture.zoom;
      _camera_changed();
    }
  } else if (_gesture.type == Gesture::Type::pinch && active >= 2) {
    const QPointF a = _touches[0].second;
    const QPointF b = _touches[1].second;
    const double dist = std::max(length(a - b), 1.0);
    const QPointF m = (a + b) / 2;
    pinched_ = true;
    scene_.zoom = _clamp_zoom(_gesture.zoom * dist / _gesture.dist);
    scene_.cam = _gesture.world - QPointF((m.x() - width() / 2.0) / scene_.zoom,
                                          (m.y() - height() / 2.0) / scene_.zoom);
    _camera_changed();
  }
}

void Board::_pointer_up(int index, QPointF p) {
  const Gesture g = _gesture;
  const bool fired = _hold_fired;
  _cancel_hold();
  if (index >= 0) {
    std::erase_if(_touches, [index](const auto& t) { return t.first == index; });
  }
  if (_touches.empty()) {
    if (g.type == Gesture::Type::pan && !g.moved && !fired)
      emit tapped(_cell_at(g.origin.value_or(p)));
    _hold_fired = false;
    _gesture = Gesture{};
  } else if (_touches.size() == 1) {
    _gesture = Gesture{};
    _gesture.type = Gesture::Type::pan;
    _gesture.moved = true;
    _gesture.mouse = false;
    _gesture.origin = _touches[0].second;
    _gesture.cam = scene_.cam;
    _gesture.zoom = scene_.zoom;
  }
}

namespace {
bool from_touch(const QMouseEvent* e) {
  // Mouse events that the platform or Qt made up from a touch: the touch itself is handled.
  return e->device() && e->device()->type() == QInputDevice::DeviceType::TouchScreen;
}
}  // namespace

void Board::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || from_touch(e)) return QWidget::mousePressEvent(e);
  e->accept();
  _pointer_down(-1, e->position());
}

void Board::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || from_touch(e)) return QWidget::mouseReleaseEvent(e);
  e->accept();
  _pointer_up(-1, e->position());
}

void Board::mouseMoveEvent(QMouseEvent* e) {
  if (from_touch(e) || !_gesture.mouse || !_touches.empty()) return QWidget::mouseMoveEvent(e);
  e->accept();
  _pointer_move(-1, e->position());
}

void Board::wheelEvent(QWheelEvent* e) {
  // One notch (120) is one step of 1.12; finer wheels and touchpads step in proportion.
  double steps = e->angleDelta().y() / 120.0;
  if (steps == 0) steps = e->pixelDelta().y() / 120.0;
  if (steps == 0) return QWidget::wheelEvent(e);
  e->accept();
  _zoom_at(e->position(), std::pow(WHEEL_FACTOR, steps));
}

bool Board::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* te = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& pt : te->points()) {
        switch (pt.state()) {
          case QEventPoint::Pressed:
            _pointer_down(pt.id(), pt.position());
            break;
          case QEventPoint::Updated:
            _pointer_move(pt.id(), pt.position());
            break;
          case QEventPoint::Released:
            _pointer_up(pt.id(), pt.position());
            break;
          default:
            break;
        }
      }
      e->accept();
      return true;
    }
    case QEvent::TouchCancel:
      _touches.clear();
      _cancel_hold();
      _hold_fired = false;
      _gesture = Gesture{};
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
