#include "ui/board_layer.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rules/hex.h"
#include "ui/owner_marks.h"

namespace bp = board_paint;

namespace {

// Threads kept for the layer's work shared across cores (a pan's copy, a zoom's scaling, a whole
// drawing's bands): a drag or a pinch asks for it every frame, and starting threads for each
// cost more, and varied more, than their share of the work.
class Crew {
 public:
  // Never torn down: its threads wait until the process ends. Joined by a static destructor,
  // they would end after Qt's per-thread data that the bands' painters used is gone.
  static Crew& get() {
    static Crew* crew = new Crew;
    return *crew;
  }
  int size() const { return static_cast<int>(threads_.size()); }
  // Runs part(0) … part(parts - 1) on the calling thread and at most `helpers` of the crew, each
  // part taken by whichever is free, and returns once every part is done; `meanwhile` runs on
  // the calling thread first. A helper that starts after the parts ran out finds nothing left,
  // and what it still holds is its own.
  void split(int parts, int helpers, std::function<void(int)> part,
             const std::function<void()>& meanwhile = {}) {
    struct Run {
      std::function<void(int)> part;
      int parts = 0;
      std::atomic<int> next{0};
      std::atomic<int> done{0};
    };
    auto run = std::make_shared<Run>();
    run->part = std::move(part);
    run->parts = parts;
    auto work = [](Run& r) {
      for (int k; (k = r.next.fetch_add(1)) < r.parts;) {
        r.part(k);
        r.done.fetch_add(1, std::memory_order_release);
      }
    };
    const int asked = std::clamp(std::min(helpers, parts - 1), 0, size());
    for (int i = 0; i < asked; ++i) _post([run, work] { work(*run); });
    if (meanwhile) meanwhile();
    work(*run);
    while (run->done.load(std::memory_order_acquire) < parts) std::this_thread::yield();
  }

 private:
  Crew() {
    const unsigned cores = std::thread::hardware_concurrency();
    const int wanted = static_cast<int>(std::clamp(cores, 1U, 8U)) - 1;
    for (int i = 0; i < wanted; ++i) {
      try {
        threads_.emplace_back([this] { _serve(); });
      } catch (const std::system_error&) {
        break;  // fewer helpers: the calling thread copies the rest
      }
    }
  }
  void _post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  void _serve() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
};

// The image a raster painter draws into, where the layer may write pixels straight: nothing of
// the painter's own (opacity, blending, a clip) stands in the way. None otherwise.
QImage* raster_target(QPainter& p) {
  QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || p.hasClipping())
    return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* target = static_cast<QImage*>(device);
  if (target->format() != QImage::Format_ARGB32_Premultiplied &&
      target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32)
    return nullptr;
  return target;
}

}  // namespace

BoardLayer::Drawn BoardLayer::_drawn_of(const bp::Scene& s, qreal dpr) {
  Drawn d;
  d.zoom = s.camera.zoom;
  d.size = s.camera.size;
  d.dpr = dpr;
  d.has_state = s.state != nullptr;
  if (!s.state) return d;
  const auto tg = bp::targets(s);
  const auto vis = bp::visibility(s);
  const double r = bp::radius(s);
  const int n = static_cast<int>(s.state->cells.size());
  d.centres = bp::centres(s);
  d.looks.resize(n);
  for (int i = 0; i < n; ++i) {
    const bp::Outline o = bp::outline_of(s, i, tg, vis[i], r);
    d.looks[i] = {
        bp::fill_of(s, i, vis[i]).rgba(),   o.color.rgba(), o.width, o.pulses, vis[i] != 0,
        vis[i] ? s.state->cells[i].dice : 0};
    if (s.owner_marks && vis[i]) d.looks[i].mark = s.state->cells[i].owner;
  }
  return d;
}

QRect BoardLayer::_reach(QPointF c, double radius, double width) {
  // The stroke's reach beyond the corners: half its width, stretched at the mitred corners,
  // plus a pixel of antialiasing. The number and its backing lie inside the corners.
  const double out = radius + width * 0.6 + 2.0;
  return QRectF(c.x() - out, c.y() - out, 2 * out, 2 * out).toAlignedRect();
}

bool BoardLayer::_needs_full(const Drawn& d) const {
  return !valid_ || d.dpr != drawn_.dpr || d.size != drawn_.size || d.zoom != drawn_.zoom ||
         d.has_state != drawn_.has_state || d.looks.size() != drawn_.looks.size();
}

QRegion BoardLayer::_changed_cells(const Drawn& d, bool within) const {
  QRegion area;
  const double r = d.zoom * bp::CELL_SCALE;
  for (std::size_t i = 0; i < d.looks.size(); ++i) {
    if (d.looks[i] == drawn_.looks[i] && d.centres[i] == drawn_.centres[i]) continue;
    area += _reach(d.centres[i], r, std::max(d.looks[i].width, drawn_.looks[i].width));
    if (d.centres[i] != drawn_.centres[i])
      area += _reach(drawn_.centres[i], r, drawn_.looks[i].width);
  }
  if (!within) return area;
  return area.intersected(QRect(QPoint(0, 0), d.size.toSize() + QSize(1, 1)));
}

void BoardLayer::_take(const bp::Scene& scene, Drawn&& d) {
  scene_ = scene;
  drawn_ = std::move(d);
  valid_ = true;
}

QRegion BoardLayer::_plan(const Drawn& d, bool& full) const {
  const QRegion whole(QRect(QPoint(0, 0), d.size.toSize()));
  full = true;
  if (_needs_full(d) || !exact_ || scaled_) return whole;
  const QRegion area = _changed_cells(d);
  // Most of the board changed: one drawing of everything is cheaper than many clipped ones.
  if (area.rectCount() > 24 || area.boundingRect() == whole.boundingRect()) return whole;
  full = false;
  return area;
}

QRegion BoardLayer::changes(const bp::Scene& scene, qreal dpr) const {
  bool full = false;
  return _plan(_drawn_of(scene, dpr), full);
}

void BoardLayer::sync(const bp::Scene& scene, qreal dpr) {
  Drawn d = _drawn_of(scene, dpr);
  changed_ = QRegion();
  bool full = false;
  const QRegion area = _plan(d, full);
  if (area.isEmpty()) return;
  _take(scene, std::move(d));
  if (full)
    _rebuild();
  else
    _redraw(area);
}

bool BoardLayer::_whole_pixel_pan(const Drawn& d, QPoint& step) const {
  if (d.zoom != drawn_.zoom || d.centres.empty()) return false;
  // Every centre moved by the same whole number of device pixels.
  const QPointF by = (d.centres[0] - drawn_.centres[0]) * d.dpr;
  step = QPoint(qRound(by.x()), qRound(by.y()));
  if (std::abs(by.x() - step.x()) >= 1e-3 || std::abs(by.y() - step.y()) >= 1e-3) return false;
  for (std::size_t i = 1; i < d.centres.size(); ++i) {
    const QPointF m = (d.centres[i] - drawn_.centres[i]) * d.dpr;
    if (std::abs(m.x() - by.x()) >= 1e-3 || std::abs(m.y() - by.y()) >= 1e-3) return false;
  }
  return true;
}

QRegion BoardLayer::_keep_looks(const bp::Scene& scene, qreal dpr) {
  bp::Scene kept = scene;
  kept.camera = scene_.camera;
  Drawn at_image = _drawn_of(kept, dpr);
  const QRegion beyond = _changed_cells(at_image, false);
  const QRegion area = _changed_cells(at_image);
  _take(kept, std::move(at_image));
  if (!area.isEmpty()) _redraw(area);
  return beyond;
}

QRegion BoardLayer::_in_view(const QRegion& device) const {
  // Whole board pixels, rounded out.
  const qreal dpr = image_.devicePixelRatio();
  QRegion out;
  for (const QRect& r : device)
    out += QRect(QPoint(static_cast<int>(std::floor(r.left() / dpr)),
                        static_cast<int>(std::floor(r.top() / dpr))),
                 QPoint(static_cast<int>(std::ceil((r.right() + 1) / dpr)) - 1,
                        static_cast<int>(std::ceil((r.bottom() + 1) / dpr)) - 1));
  return out;
}

void BoardLayer::follow(const bp::Scene& scene, qreal dpr) {
  Drawn d = _drawn_of(scene, dpr);
  changed_ = QRegion();
  const bool same_frame = valid_ && d.dpr == drawn_.dpr && d.size == drawn_.size &&
                          d.has_state == drawn_.has_state && d.looks.size() == drawn_.looks.size();
  if (!same_frame) {
    _take(scene, std::move(d));
    _rebuild();
    return;
  }
  const QRect whole(QPoint(0, 0), d.size.toSize());
  QPoint step;
  if (!scaled_ && !panned_ && _whole_pixel_pan(d, step) && step.isNull()) {
    const QRegion area = _changed_cells(d);
    _take(scene, std::move(d));
    if (!area.isEmpty()) _redraw(area);
    return;
  }
  // The image keeps its camera while the view moves: a pan by whole device pixels copies it
  // shifted, with what lies beyond it drawn as it comes into view; a zoom draws it scaled.
  // Either way no frame of the gesture waits for the whole board to be drawn.
  const bool pan = _whole_pixel_pan(d, step);
  view_ = scene;
  const QRegion beyond = _keep_looks(scene, dpr);
  exact_ = false;
  changed_ = QRegion(whole);
  if (pan) {
    if (!panned_) pan_drawn_ = QRegion();
    scaled_ = false;
    panned_ = true;
    offset_ = step;
    const qreal at = image_.devicePixelRatio();
    for (const QRect& r : beyond) pan_drawn_ -= _to_device(r, at);
    return;
  }
  panned_ = false;
  offset_ = QPoint();
  scaled_ = true;
}

QRect BoardLayer::_to_device(const QRect& r, qreal dpr) {
  return QRect(QPoint(static_cast<int>(std::floor(r.left() * dpr)),
                      static_cast<int>(std::floor(r.top() * dpr))),
               QPoint(static_cast<int>(std::ceil((r.right() + 1) * dpr)) - 1,
                      static_cast<int>(std::ceil((r.bottom() + 1) * dpr)) - 1));
}

QRect BoardLayer::_device_rect(const QRect& r) const {
  return _to_device(r, image_.devicePixelRatio()).intersected(image_.rect());
}

namespace {

// A device rectangle of the plane beyond the image cut where the pan's keep wraps: each piece
// with where it lies in the keep.
template <class Visit>
void wrapped(const QRect& r, QSize size, Visit visit) {
  auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int w = size.width(), h = size.height();
  for (int ky = floor_div(r.top(), h); ky <= floor_div(r.bottom(), h); ++ky)
    for (int kx = floor_div(r.left(), w); kx <= floor_div(r.right(), w); ++kx) {
      const QRect piece = r.intersected(QRect(kx * w, ky * h, w, h));
      if (!piece.isEmpty()) visit(piece, piece.translated(-kx * w, -ky * h));
    }
}

}  // namespace

void BoardLayer::_extend_pan(const QRegion& need) {
  if (need.isEmpty()) return;
  const qreal dpr = image_.devicePixelRatio();
  double widest = 0;
  for (const Look& look : drawn_.looks) widest = std::max(widest, look.width);
  const double r = bp::radius(scene_);
  std::vector<QRect> reach;
  if (scene_.state) {
    reach.reserve(drawn_.centres.size());
    for (const QPointF& c : drawn_.centres) reach.push_back(_reach(c, r, widest));
  }
  // Each piece is drawn on an image of its own with room around it, so that no cell reaching
  // into it is cut where that image ends: the painter would shade such a cell's edges a step
  // apart.
  const int pad = static_cast<int>(std::ceil(2 * r + widest + 4));
  for (const QRect& device : need) {
    if (hook_) hook_(device);
    const QRect logical = _in_view(QRegion(device)).boundingRect();
    const QRect room = _to_device(logical.adjusted(-pad, -pad, pad, pad), dpr);
    if (strip_.width() < room.width() || strip_.height() < room.height())
      strip_ =
          QImage(std::max(strip_.width(), room.width()), std::max(strip_.height(), room.height()),
                 QImage::Format_ARGB32_Premultiplied);
    QImage strip(strip_.bits(), room.width(), room.height(), strip_.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(dpr);
    {
      QPainter p(&strip);
      p.translate(-QPointF(room.topLeft()) / dpr);
      if (!scene_.state) {
        p.fillRect(logical, QColor::fromRgb(bp::BACKGROUND));
      } else {
        std::vector<int> cells;
        for (int i = 0; i < static_cast<int>(reach.size()); ++i)
          if (reach[static_cast<std::size_t>(i)].intersects(logical)) cells.push_back(i);
        _draw_cells(p, scene_, QRegion(logical), cells, pulse_);
      }
    }
    wrapped(device, pan_.size(), [&](const QRect& piece, const QRect& to) {
      const QRect from = piece.translated(-room.topLeft());
      for (int y = 0; y < piece.height(); ++y)
        std::memcpy(pan_.scanLine(to.top() + y) + to.left() * 4,
                    strip.constScanLine(from.top() + y) + from.left() * 4,
                    static_cast<std::size_t>(piece.width()) * 4);
    });
  }
}

QRgb BoardLayer::_premultiplied(const QColor& c) {
  // The painter's own conversion, read back from a pixel it fills completely.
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

// ---- Building the layer.

// One rebuild: draws the image in the straightforward drawing's order and, on the way, takes the
// coverage of every stroke and backing that reaches a pulsing outline's pixels.
class BoardLayer::Builder {
 public:
  // Without `area` the whole image is drawn; with it only the board pixels of `area`, whose
  // pulsing pixels are then no longer among the layer's.
  Builder(BoardLayer& owner, const QRegion* area) : layer(owner), s(owner.scene_), area(area) {}

  // False when a partial drawing cannot stand: the whole image is to be drawn instead.
  bool run();

  struct RawOp {
    std::uint32_t slot;
    Op op;
  };
  std::vector<RawOp> raw;  // the blends of every slot, in drawing order

 private:
  bool _strokes_may_touch() const;
  bool _numbers_may_touch() const;
  std::uint8_t _pen(const QColor& c, bool pulses);
  // Rasterizes `draw` in opaque white over the device rectangle `device` of the scratch image,
  // hands each covered pixel (its offset in the image, its coverage) to `visit`, and wipes the
  // rectangle again. The alpha of white over transparent is exactly the painter's coverage.
  template <class Draw, class Visit>
  void _cover(const QRect& device, Draw draw, Visit visit);
  // The same for an outline, once per pass the painter makes over its pixels: a pen of at most
  // one device pixel is drawn segment by segment, each segment blending on its own; a wider one
  // is one filled shape.
  template <class Visit>
  void _cover_outline(const QPolygonF& corners, const bp::Outline& o, const QRect& device,
                      Visit visit);
  std::int64_t _claim(std::uint32_t at) const;
  std::uint32_t _new_slot(std::uint32_t at);

  // The steps of a rebuild.
  void _lay_out();
  // The whole drawing where nothing pulses, by bands of rows at once; false where it cannot.
  bool _draw_in_bands();
  QImage& _prepare_scratch();
  void _outlines(QPainter& p);
  void _numbers(QPainter& p);
  // True when it drew the number's backing, by the coverage it took.
  bool _cover_number(const bp::NumberStyle& style, int cell);
  void _finish();
  void _plan_replay();

  BoardLayer& layer;
  const bp::Scene& s;
  const QRegion* area;
  QRect area_device;        // the bounds of `area` in the image's pixels
  std::vector<char> touch;  // the cells whose drawing reaches into `area`
  qreal dpr = 1;
  QPainter* scratch = nullptr;
  QRgb* scratch_px = nullptr;
  const QRgb* image_px = nullptr;
  int stride = 0;  // pixels per line of both images

  std::vector<char> vis;
  std::vector<QPointF> centres;
  std::vector<QPolygonF> corners;
  std::vector<bp::Outline> outlines;
  std::vector<QRect> reach;  // what each outline can touch, in board pixels
  double radius = 0;
  double widest = 0;   // the widest outline of any cell
  double pulse_w = 0;  // the widest pulsing outline
  double thinnest_pulse = 1e9;

  // Which slot each pixel of `claim_area` went to, when strokes or numbers may share pixels with
  // the pulsing outlines; otherwise every pulsing pixel is a slot of its own.
  QRect claim_area;
  std::vector<std::int32_t> claims;
  bool strokes_touch = false;  // other strokes may share pixels with the pulsing outlines
  bool numbers_touch = false;  // the numbers may
  bool glyph_meets_pulse = false;
};

bool BoardLayer::Builder::_strokes_may_touch() const {
  // The strip between two cells against the reach of the strokes on both sides of it.
  const double margin = pulse_w * 0.6 + 1.0;
  const double gap = std::sqrt(3.0) * s.camera.zoom - 2.0 * radius * std::sqrt(3.0) / 2.0;
  return !(gap > margin + widest * 0.6 + 1.0);
}

bool BoardLayer::Builder::_numbers_may_touch() const {
  if (radius < bp::MIN_NUMBER_RADIUS) return false;
  const double margin = pulse_w * 0.6 + 1.0;
  const bp::NumberStyle style(layer.font_, bp::number_size(radius));
  const QFontMetricsF fm(style.font);
  double tw = 0;
  for (int d = 1; d <= Sim::MAX_DICE; ++d) tw = std::max(tw, style.width_of(d));
  const QRectF ink = fm.boundingRect(QStringLiteral("0123456789"));
  const double base = 0.32 * style.line_height;
  const double hw = std::max(0.85 * style.size, tw + 0.45 * style.size) / 2 + 1.0;
  const double hh =
      std::max({1.05 * style.size / 2, std::abs(base + ink.top()), std::abs(base + ink.bottom())}) +
      1.0;
  const double inner = radius * std::sqrt(3.0) / 2.0 - margin;
  return !(std::max(hw, 0.5 * hw + std::sqrt(3.0) / 2.0 * hh) < inner);
}

std::uint8_t BoardLayer::Builder::_pen(const QColor& c, bool pulses) {
  for (std::size_t i = 0; i < layer.pens_.size(); ++i)
    if (layer.pens_[i].color == c && layer.pens_[i].pulses == pulses)
      return static_cast<std::uint8_t>(i);
  // A handful of colours ever meet: the palette, the selection, the fog, the backing.
  layer.pens_.push_back({c, pulses, pulses ? 0 : layer._premultiplied(c)});
  return static_cast<std::uint8_t>(std::min<std::size_t>(layer.pens_.size() - 1, 255));
}

template <class Draw, class Visit>
void BoardLayer::Builder::_cover(const QRect& device, Draw draw, Visit visit) {
  if (device.isEmpty()) return;
  draw(*scratch);
  const QRect d = area ? device.intersected(area_device) : device;
  for (int y = d.top(); y <= d.bottom(); ++y) {
    QRgb* row = scratch_px + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = d.left(); x <= d.right(); ++x) {
      const unsigned c = qAlpha(row[x]);
      if (c == 0) continue;
      row[x] = 0;
      visit(static_cast<std::uint32_t>(y * stride + x), static_cast<std::uint8_t>(c));
    }
  }
}

template <class Visit>
void BoardLayer::Builder::_cover_outline(const QPolygonF& poly, const bp::Outline& o,
                                         const QRect& device, Visit visit) {
  bp::Outline white = o;
  white.color = Qt::white;
  white.pulses = false;
  if (o.width * dpr > 1.0) {
    _cover(
        device, [&](QPainter& p) { bp::draw_outline(p, poly, white, 1.0); }, visit);
    return;
  }
  for (int k = 0; k < poly.size(); ++k) {
    _cover(
        device,
        [&](QPainter& p) {
          p.setPen(QPen(Qt::white, o.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
          p.drawLine(poly[k], poly[(k + 1) % poly.size()]);
        },
        visit);
  }
}

std::int64_t BoardLayer::Builder::_claim(std::uint32_t at) const {
  const int x = static_cast<int>(at % stride), y = static_cast<int>(at / stride);
  if (!claim_area.contains(x, y)) return -1;
  return claims[(y - claim_area.top()) * claim_area.width() + (x - claim_area.left())];
}

std::uint32_t BoardLayer::Builder::_new_slot(std::uint32_t at) {
  const auto slot = static_cast<std::uint32_t>(layer.slots_.size());
  layer.slots_.push_back({at, image_px[at]});
  if (!claims.empty()) {
    const int x = static_cast<int>(at % stride), y = static_cast<int>(at / stride);
    claims[(y - claim_area.top()) * claim_area.width() + (x - claim_area.left())] =
        static_cast<std::int32_t>(slot);
  }
  return slot;
}

bool BoardLayer::Builder::run() {
  dpr = layer.image_.devicePixelRatio();
  if (!area && layer.hook_) layer.hook_(layer.image_.rect());
  if (s.state) _lay_out();
  if (!area && s.state && layer.pulsing_region_.isEmpty() && _draw_in_bands()) {
    layer.layered_ = true;
    layer.replay_.clear();
    return true;
  }
  if (!area) layer.image_.fill(QColor::fromRgb(bp::BACKGROUND));  // as a filled rectangle
  QPainter p(&layer.image_);
  if (area) {
    p.setClipRegion(*area);
    area_device = layer._device_rect(area->boundingRect());
    for (const QRect& r : *area) {
      p.fillRect(r, QColor::fromRgb(bp::BACKGROUND));
      if (layer.hook_) layer.hook_(layer._device_rect(r));
    }
  }
  if (!s.state) return true;
  p.setRenderHint(QPainter::Antialiasing, true);
  const int n = static_cast<int>(corners.size());
  for (int i = 0; i < n; ++i)
    if (touch[i]) bp::draw_fill(p, corners[i], bp::fill_of(s, i, vis[i]));
  if (s.owner_marks)
    for (int i = 0; i < n; ++i)
      if (touch[i]) bp::draw_mark(p, s, i, vis[i], centres[i], radius);
  if (layer.pulsing_region_.isEmpty()) {
    for (int i = 0; i < n; ++i)
      if (touch[i]) bp::draw_outline(p, corners[i], outlines[i], 0.0);
    _numbers(p);
    layer.layered_ = true;
    layer.replay_.clear();
    return true;
  }
  if (area && !layer.layered_) {
    // Those cells are drawn again each frame anyway: the layer holds all but their pulsing
    // outlines.
    for (int i = 0; i < n; ++i)
      if (touch[i] && !outlines[i].pulses) bp::draw_outline(p, corners[i], outlines[i], 0.0);
    _numbers(p);
    _plan_replay();
    return true;
  }
  QPainter sp(&_prepare_scratch());
  sp.setRenderHint(QPainter::Antialiasing, true);
  if (area) sp.setClipRegion(*area);
  scratch = &sp;
  _outlines(p);
  _numbers(p);
  if (glyph_meets_pulse || layer.pens_.size() > 255) {
    if (area) return false;
    _plan_replay();
  } else {
    _finish();
  }
  return true;
}

bool BoardLayer::Builder::_draw_in_bands() {
  // Nothing pulses: the whole drawing is fills, outlines and numbers, and each band of rows is
  // drawn on its own thread. A band starts on a whole board pixel, so its painter moves every
  // point by a whole number of device pixels and gives each pixel what one drawing would. Its
  // painter sees the rows around it too, clipped away: a cell cut where the painter's device
  // ends is shaded a step apart there, a cell cut by a clip is not.
  const int step = qRound(dpr);
  QImage& img = layer.image_;
  const unsigned cores = std::thread::hardware_concurrency();
  // A band of less than about a quarter of a million pixels gains less than its thread costs.
  const long pixels = long(img.width()) * img.height();
  const int bands = static_cast<int>(std::clamp<long>(std::min<long>(cores, pixels >> 18), 1, 8));
  if (std::abs(dpr - step) > 1e-9 || bands < 2 || img.height() < 64 * bands) return false;
  // Lines of a device pixel or less are stroked the painter's own way for thin lines, and near
  // a band's edge their pixels were seen to differ from one drawing's: those are drawn at once.
  for (const bp::Outline& o : outlines)
    if (o.width * dpr <= 1.0) return false;
  const int rows = ((img.height() + bands - 1) / bands + step - 1) / step * step;
  uchar* bits = img.bits();
  const qsizetype line = img.bytesPerLine();
  const int n = static_cast<int>(corners.size());
  // Beyond any cell that reaches into a band.
  const int room =
      static_cast<int>(std::ceil((2 * radius + 1.2 * widest + 6) * dpr)) / step * step + step;
  auto draw = [&](int which) {
    const int top = which * rows;
    const int bottom = std::min(img.height(), top + rows);
    if (top >= bottom) return;
    QImage own(bits + top * line, img.width(), bottom - top, line, img.format());
    own.fill(QColor::fromRgb(bp::BACKGROUND));
    const int from = std::max(0, top - room), to = std::min(img.height(), bottom + room);
    QImage view(bits + from * line, img.width(), to - from, line, img.format());
    view.setDevicePixelRatio(dpr);
    QPainter band(&view);
    band.setRenderHint(QPainter::Antialiasing, true);
    band.translate(0, -from / step);
    band.setClipRect(QRect(0, top / step, static_cast<int>(std::ceil(img.width() / dpr)),
                           (bottom - top + step - 1) / step));
    const int y0 = top / step - 1, y1 = bottom / step + 1;
    auto in_band = [&](int i) { return reach[i].bottom() >= y0 && reach[i].top() <= y1; };
    for (int i = 0; i < n; ++i)
      if (in_band(i)) bp::draw_fill(band, corners[i], bp::fill_of(s, i, vis[i]));
    if (s.owner_marks)
      for (int i = 0; i < n; ++i)
        if (in_band(i)) bp::draw_mark(band, s, i, vis[i], centres[i], radius);
    for (int i = 0; i < n; ++i)
      if (in_band(i)) bp::draw_outline(band, corners[i], outlines[i], 0.0);
    if (radius < bp::MIN_NUMBER_RADIUS) return;
    const bp::NumberStyle style(QFont(layer.font_), bp::number_size(radius));
    band.setFont(style.font);
    for (int i = 0; i < n; ++i)
      if (vis[i] && in_band(i)) bp::draw_number(band, style, centres[i], s.state->cells[i].dice);
  };
  Crew::get().split(bands, bands - 1, draw);
  return true;
}

void BoardLayer::Builder::_lay_out() {
  const MatchState& st = *s.state;
  const auto tg = bp::targets(s);
  vis = bp::visibility(s);
  radius = bp::radius(s);
  const int n = static_cast<int>(st.cells.size());
  centres = bp::centres(s);
  corners.resize(n);
  outlines.resize(n);
  reach.resize(n);
  touch.assign(n, 1);
  for (int i = 0; i < n; ++i) {
    corners[i] = bp::hex(centres[i], radius);
    outlines[i] = bp::outline_of(s, i, tg, vis[i], radius);
    const bp::Outline& o = outlines[i];
    widest = std::max(widest, o.width);
    // The stroke's reach beyond the corners: half its width, stretched at the mitred corners,
    // plus a pixel of antialiasing.
    const double out = o.width * 0.6 + 2.0;
    reach[i] = corners[i].boundingRect().adjusted(-out, -out, out, out).toAlignedRect();
    if (area) touch[i] = area->intersects(reach[i]) ? 1 : 0;
    if (!o.pulses) continue;
    pulse_w = std::max(pulse_w, o.width);
    thinnest_pulse = std::min(thinnest_pulse, o.width);
    layer.pulsing_region_ += reach[i];
  }
}

QImage& BoardLayer::Builder::_prepare_scratch() {
  QImage& img = layer.scratch_;
  if (img.size() != layer.image_.size()) {
    // Zeroed by the system page by page as it is first touched: a drawing of a few cells does
    // not wait for a whole image to be cleared.
    const QSize size = layer.image_.size();
    void* bits = std::calloc(static_cast<std::size_t>(size.width()) * size.height(), sizeof(QRgb));
    if (bits) {
      img = QImage(static_cast<uchar*>(bits), size.width(), size.height(),
                   static_cast<qsizetype>(size.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    } else {
      img = QImage(size, QImage::Format_ARGB32_Premultiplied);
      img.fill(0);
    }
    layer.scratch_bits_.reset(static_cast<QRgb*>(bits));
  }
  img.setDevicePixelRatio(dpr);
  scratch_px = reinterpret_cast<QRgb*>(img.bits());
  image_px = reinterpret_cast<const QRgb*>(layer.image_.constBits());
  stride = static_cast<int>(layer.image_.bytesPerLine() / sizeof(QRgb));

  strokes_touch = _strokes_may_touch();
  numbers_touch = _numbers_may_touch();
  // A pen this thin blends each segment on its own, twice where two segments meet.
  const bool passes_overlap = thinnest_pulse * dpr <= 1.0;
  if (strokes_touch || numbers_touch || passes_overlap) {
    claim_area = layer._device_rect(layer.pulsing_region_.boundingRect());
    if (area) claim_area = claim_area.intersected(area_device);
    claims.assign(static_cast<std::size_t>(claim_area.width()) * claim_area.height(), -1);
  }
  return img;
}

void BoardLayer::Builder::_outlines(QPainter& p) {
  // In cell order: a steady outline is drawn into the layer and, where it comes over a pulsing
  // outline's pixel, becomes one more blend there; a pulsing one claims the pixels it covers,
  // with the layer's pixel beneath as it is at that point of the drawing.
  const int n = static_cast<int>(corners.size());
  for (int i = 0; i < n; ++i) {
    if (!touch[i]) continue;
    const bp::Outline& o = outlines[i];
    const QRect device = layer._device_rect(reach[i]);
    if (o.pulses) {
      const std::uint8_t pen = _pen(o.color, true);
      _cover_outline(corners[i], o, device, [&](std::uint32_t px, std::uint8_t c) {
        const std::int64_t slot = claims.empty() ? -1 : _claim(px);
        raw.push_back({slot >= 0 ? static_cast<std::uint32_t>(slot) : _new_slot(px), {pen, c}});
      });
      continue;
    }
    if (strokes_touch && layer.pulsing_region_.intersects(reach[i])) {
      // Its coverage is at hand: blended by it as the painter would, the outline is drawn
      // without being rasterized a second time.
      const std::uint8_t pen = _pen(o.color, false);
      const QRgb value = layer.pens_[pen].value;
      auto* px_of = reinterpret_cast<QRgb*>(layer.image_.bits());
      _cover_outline(corners[i], o, device, [&](std::uint32_t px, std::uint8_t c) {
        const std::int64_t slot = _claim(px);
        if (slot >= 0) raw.push_back({static_cast<std::uint32_t>(slot), {pen, c}});
        px_of[px] = bp::blend_over(px_of[px], value, c);
      });
      continue;
    }
    bp::draw_outline(p, corners[i], o, 0.0);
  }
}

void BoardLayer::Builder::_numbers(QPainter& p) {
  if (radius < bp::MIN_NUMBER_RADIUS) return;
  const MatchState& st = *s.state;
  const bp::NumberStyle style(layer.font_, bp::number_size(radius));
  p.setFont(style.font);
  const int n = static_cast<int>(corners.size());
  for (int i = 0; i < n; ++i) {
    if (!vis[i] || !touch[i]) continue;
    if (numbers_touch && !glyph_meets_pulse && _cover_number(style, i))
      bp::draw_number_glyphs(p, style, centres[i], st.cells[i].dice);
    else
      bp::draw_number(p, style, centres[i], st.cells[i].dice);
  }
}

bool BoardLayer::Builder::_cover_number(const bp::NumberStyle& style, int i) {
  // The numbers come last: a backing over a pulsing pixel is its last blend; a glyph there
  // cannot be blended again exactly, and then the cells there are drawn again every frame.
  // The backing is blended into the layer by the coverage taken, as the painter would.
  const int dice = s.state->cells[i].dice;
  const QRectF box = bp::number_box(style, centres[i], dice);
  const QRect area = box.adjusted(-style.size, -style.size, style.size, style.size).toAlignedRect();
  if (!layer.pulsing_region_.intersects(area)) return false;
  const QRect device = layer._device_rect(area);
  const std::uint8_t pen = _pen(bp::number_backing(), false);
  const QRgb value = layer.pens_[pen].value;
  auto* px_of = reinterpret_cast<QRgb*>(layer.image_.bits());
  _cover(
      device, [&](QPainter& sc) { sc.fillRect(box, Qt::white); },
      [&](std::uint32_t px, std::uint8_t c) {
        const std::int64_t slot = _claim(px);
        if (slot >= 0) raw.push_back({static_cast<std::uint32_t>(slot), {pen, c}});
        px_of[px] = bp::blend_over(px_of[px], value, c);
      });
  _cover(
      device,
      [&](QPainter& sc) {
        sc.setFont(style.font);
        sc.setPen(Qt::white);
        sc.drawText(bp::number_origin(style, centres[i], dice), QString::number(dice));
      },
      [&](std::uint32_t px, std::uint8_t) {
        if (_claim(px) >= 0) glyph_meets_pulse = true;
      });
  return true;
}

void BoardLayer::Builder::_finish() {
  // The blends of each pixel together, in drawing order.
  // The slots a partial drawing kept are grouped already; only the new ones are sorted in.
  std::vector<std::uint32_t>& first = layer.first_;
  const std::size_t base = first.empty() ? 0 : first.size() - 1;
  const std::size_t count = layer.slots_.size();
  if (first.empty()) first.push_back(0);
  first.resize(count + 1, 0);
  for (const RawOp& r : raw) ++first[r.slot + 1];
  for (std::size_t k = base; k < count; ++k) first[k + 1] += first[k];
  layer.ops_.resize(first[count]);
  std::vector<std::uint32_t> next(first.begin() + static_cast<std::ptrdiff_t>(base),
                                  first.end() - 1);
  for (const RawOp& r : raw) layer.ops_[next[r.slot - base]++] = r.op;

  // A frame copies the pulsing cells' area once, without the overlaps of their rectangles.
  layer.blits_.clear();
  layer.blits_.reserve(static_cast<std::size_t>(layer.pulsing_region_.rectCount()));
  for (const QRect& r : layer.pulsing_region_) layer.blits_.push_back(layer._device_rect(r));
  layer.blended_ = false;
}

void BoardLayer::Builder::_plan_replay() {
  // Every cell whose strokes or number can reach a pulsing outline is drawn again, in order,
  // over the pulsing cells' rectangles each frame; the rest of the board is the layer.
  layer.layered_ = false;
  layer.replay_.clear();
  layer.slots_.clear();
  layer.ops_.clear();
  layer.first_.clear();
  const int n = static_cast<int>(centres.size());
  for (int i = 0; i < n; ++i) {
    const QPointF c = centres[i];
    const double out = radius + widest * 0.6 + 2.0;
    const QRect reach = QRectF(c.x() - out, c.y() - out, 2 * out, 2 * out).toAlignedRect();
    if (layer.pulsing_region_.intersects(reach)) layer.replay_.push_back(i);
  }
}

void BoardLayer::_rebuild() {
  pulsing_region_ = QRegion();
  blits_.clear();
  pens_.clear();
  slots_.clear();
  first_.clear();
  ops_.clear();
  replay_.clear();
  layered_ = true;
  blended_ = false;

  const qreal dpr = drawn_.dpr;
  const QSizeF size = scene_.camera.size;
  const QSize px(std::max(1, static_cast<int>(std::ceil(size.width() * dpr))),
                 std::max(1, static_cast<int>(std::ceil(size.height() * dpr))));
  if (image_.size() != px) image_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(dpr);
  Builder(*this, nullptr).run();
  exact_ = true;
  scaled_ = false;
  panned_ = false;
  offset_ = QPoint();
  pan_ = QImage();  // a view's worth of memory, wanted again only by the next pan
  strip_ = QImage();
  pan_drawn_ = QRegion();
  changed_ = QRegion(QRect(QPoint(0, 0), size.toSize()));
}

bool BoardLayer::_redraw(const QRegion& area) {
  // The pulsing pixels inside the area are taken again by the drawing; the others keep their
  // blends.
  std::vector<QRect> device;
  for (const QRect& r : area) device.push_back(_device_rect(r));
  const QRect bounds = _device_rect(area.boundingRect());
  const int stride = static_cast<int>(image_.bytesPerLine() / sizeof(QRgb));
  auto inside = [&](int x, int y) {
    if (x < bounds.left() || x > bounds.right() || y < bounds.top() || y > bounds.bottom())
      return false;
    return std::any_of(device.begin(), device.end(), [&](const QRect& d) {
      return x >= d.left() && x <= d.right() && y >= d.top() && y <= d.bottom();
    });
  };
  // The kept slots and their blends move down in place, still grouped; the drawing adds the
  // new ones after them.
  if (first_.size() != slots_.size() + 1) first_.assign(slots_.size() + 1, 0);
  std::size_t to = 0;
  std::uint32_t op_to = 0;
  // Only the rows of the area need a closer look; up to the first slot taken, nothing moves.
  const std::uint32_t lo = bounds.isEmpty() ? 0 : static_cast<std::uint32_t>(bounds.top()) * stride;
  const std::uint32_t hi =
      bounds.isEmpty() ? 0 : static_cast<std::uint32_t>(bounds.bottom() + 1) * stride;
  const std::size_t count = slots_.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t at = slots_[k].at;
    if (at >= lo && at < hi && inside(static_cast<int>(at % stride), static_cast<int>(at / stride)))
      continue;
    const std::uint32_t from = first_[k], end = first_[k + 1];
    if (to == k) {
      to = k + 1;
      op_to = end;
      continue;
    }
    first_[to] = op_to;
    for (std::uint32_t o = from; o < end; ++o) ops_[op_to++] = ops_[o];
    slots_[to++] = slots_[k];
  }
  first_[to] = op_to;
  first_.resize(to + 1);
  slots_.resize(to);
  ops_.resize(op_to);
  pulsing_region_ = QRegion();
  blits_.clear();
  blended_ = false;
  Builder b(*this, &area);
  if (!b.run()) {
    _rebuild();
    return false;
  }
  changed_ += area;
  return true;
}

// ---- A frame.

void BoardLayer::_blend_pulse(double pulse) {
  bool changed = !blended_ || table_.size() != pens_.size() * 256;
  for (Pen& pen : pens_) {
    if (!pen.pulses) continue;
    QColor c = pen.color;
    c.setAlphaF(static_cast<float>(pulse));
    const QRgb v = _premultiplied(c);
    changed = changed || v != pen.value;
    pen.value = v;
  }
  if (!changed) return;
  blended_ = true;
  pulse_ = pulse;
  // Every pen's source at every coverage, so a blend is one look-up and one multiply with no
  // branch: a coverage of 255 gives the pen itself and an opaque source leaves nothing of the
  // pixel beneath, exactly as the painter's blend does.
  table_.resize(pens_.size() * 256);
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    QRgb* t = table_.data() + i * 256;
    for (unsigned c = 0; c < 256; ++c) t[c] = bp::byte_mul(pens_[i].value, c);
  }
  const QRgb* tab = table_.data();
  auto over = [tab](QRgb under, Op op) {
    const QRgb src = tab[(static_cast<unsigned>(op.pen) << 8) | op.cover];
    return src + bp::byte_mul(under, 255 - qAlpha(src));
  };
  auto* px = reinterpret_cast<QRgb*>(image_.bits());
  const std::size_t n = slots_.size();
  const Slot* slot = slots_.data();
  const Op* ops = ops_.data();
  if (ops_.size() == n) {  // nothing else touches the pulsing outlines: one blend a pixel
    for (std::size_t s = 0; s < n; ++s) px[slot[s].at] = over(slot[s].under, ops[s]);
    return;
  }
  const std::uint32_t* first = first_.data();
  for (std::size_t s = 0; s < n; ++s) {
    QRgb v = slot[s].under;
    for (std::uint32_t k = first[s]; k < first[s + 1]; ++k) v = over(v, ops[k]);
    px[slot[s].at] = v;
  }
}

void BoardLayer::_copy(QPainter& p, const QRect& d) const {
  if (d.isEmpty()) return;
  const qreal dpr = image_.devicePixelRatio();
  // The image is opaque: copying it over is the same as blending it, only faster.
  const QPainter::CompositionMode mode = p.compositionMode();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRectF(d.left() / dpr, d.top() / dpr, d.width() / dpr, d.height() / dpr), image_, d);
  p.setCompositionMode(mode);
}

bool BoardLayer::_scale_into(QPainter& p, const QRegion& region, double k, QPointF at) const {
  // A frame of a zoom is thrown away within moments, so it takes the nearest pixel of the image
  // for each of the target's, written straight into the target: no filtering, no blending.
  QImage* into = raster_target(p);
  if (!into || image_.format() != QImage::Format_ARGB32_Premultiplied) return false;
  QImage& target = *into;
  QPaintEngine* engine = p.paintEngine();
  const QTransform dt = p.deviceTransform();
  const double dpr = image_.devicePixelRatio();
  if (dt.type() > QTransform::TxScale || dt.m11() != dpr || dt.m22() != dpr) return false;
  const double dx = dt.dx(), dy = dt.dy();
  if (dx != std::round(dx) || dy != std::round(dy)) return false;
  // The region in the target's pixels, within what the painter may touch.
  QRegion area;
  for (const QRect& r : region)
    area += QRect(QPoint(static_cast<int>(std::floor(r.left() * dpr + dx)),
                         static_cast<int>(std::floor(r.top() * dpr + dy))),
                  QPoint(static_cast<int>(std::ceil((r.right() + 1) * dpr + dx)) - 1,
                         static_cast<int>(std::ceil((r.bottom() + 1) * dpr + dy)) - 1));
  area = area.intersected(target.rect());
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) area = area.intersected(system);
  const QRgb bare = 0xff000000u | bp::BACKGROUND;
  const int sw = image_.width(), sh = image_.height();
  const auto* src = reinterpret_cast<const QRgb*>(image_.constBits());
  const qsizetype sstride = image_.bytesPerLine() / 4;
  auto* dst = reinterpret_cast<QRgb*>(target.bits());
  const qsizetype dstride = target.bytesPerLine() / 4;
  const unsigned cores = std::thread::hardware_concurrency();
  std::vector<int> xs;
  for (const QRect& r : area) {
    xs.resize(static_cast<std::size_t>(r.width()));
    int c0 = r.width(), c1 = 0;  // the columns the image covers, [c0, c1)
    for (int i = 0; i < r.width(); ++i) {
      const double l = (r.left() + i + 0.5 - dx) / dpr;
      const double sx = std::floor(((l - at.x()) / k) * dpr);
      const int v = sx >= 0 && sx < sw ? static_cast<int>(sx) : -1;
      xs[static_cast<std::size_t>(i)] = v;
      if (v >= 0) {
        c0 = std::min(c0, i);
        c1 = i + 1;
      }
    }
    if (c1 <= c0) c0 = c1 = 0;
    auto rows = [&, c0, c1](int top, int bottom) {
      for (int y = top; y <= bottom; ++y) {
        QRgb* row = dst + static_cast<qsizetype>(y) * dstride + r.left();
        const double l = (y + 0.5 - dy) / dpr;
        const double syf = std::floor(((l - at.y()) / k) * dpr);
        const int sy = syf >= 0 && syf < sh ? static_cast<int>(syf) : -1;
        if (sy < 0) {
          std::fill(row, row + r.width(), bare);
          continue;
        }
        std::fill(row, row + c0, bare);
        std::fill(row + c1, row + r.width(), bare);
        const QRgb* s = src + static_cast<qsizetype>(sy) * sstride;
        const int* x = xs.data();
        int i = c0;
#if defined(__SSE2__)
        // The target is not read again this frame: its lines need not pass through the cache.
        for (; i < c1 && (reinterpret_cast<std::uintptr_t>(row + i) & 15) != 0; ++i)
          row[i] = s[x[i]];
        for (; i + 4 <= c1; i += 4)
          _mm_stream_si128(
              reinterpret_cast<__m128i*>(row + i),
              _mm_set_epi32(static_cast<int>(s[x[i + 3]]), static_cast<int>(s[x[i + 2]]),
                            static_cast<int>(s[x[i + 1]]), static_cast<int>(s[x[i]])));
#endif
        for (; i < c1; ++i) row[i] = s[x[i]];
      }
#if defined(__SSE2__)
      _mm_sfence();
#endif
    };
    // One core cannot move a whole HiDPI window through memory within a frame; a few can.
    const long pixels = long(r.width()) * r.height();
    const int bands = pixels < (1L << 18) ? 1 : static_cast<int>(std::clamp(cores, 1U, 4U));
    const int step = (r.height() + bands - 1) / bands;
    Crew::get().split(bands, bands - 1, [&](int b) {
      const int top = r.top() + b * step;
      if (top <= r.bottom()) rows(top, std::min(r.bottom(), top + step - 1));
    });
  }
  return true;
}

bool BoardLayer::_blit_into(QPainter& p, const std::vector<Blit>& blits,
                            const std::function<void()>& meanwhile, const std::vector<Blit>& then) {
  // A pan moves every pixel of the view each frame: more than one core can carry through memory
  // in a frame on a HiDPI window, so the rows are shared among a few threads.
  QImage* into = raster_target(p);
  if (!into) return false;
  QImage& target = *into;
  QPaintEngine* engine = p.paintEngine();
  const QTransform dt = p.deviceTransform();
  if (dt.type() > QTransform::TxScale || dt.m11() != dt.m22()) return false;
  const double dx = dt.dx(), dy = dt.dy();
  if (dx != std::round(dx) || dy != std::round(dy)) return false;
  const QPoint shift(static_cast<int>(dx), static_cast<int>(dy));
  QRegion allowed(target.rect());
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) allowed = allowed.intersected(system);
  struct Job {
    const QRgb* src;
    qsizetype src_stride;
    QRgb* dst;
    qsizetype dst_stride;
    int width, height;
  };
  auto* dst = reinterpret_cast<QRgb*>(target.bits());
  const qsizetype dstride = target.bytesPerLine() / 4;
  auto jobs_of = [&](const std::vector<Blit>& list, std::vector<Job>& jobs) {
    long pixels = 0;
    for (const Blit& b : list) {
      if (b.from->format() != QImage::Format_ARGB32_Premultiplied) return -1L;
      const QRect at(b.to + shift, b.source.size());
      const qsizetype sstride = b.from->bytesPerLine() / 4;
      for (const QRect& r : allowed.intersected(at)) {
        const QPoint s = b.source.topLeft() + (r.topLeft() - at.topLeft());
        jobs.push_back(
            {reinterpret_cast<const QRgb*>(b.from->constBits()) + s.y() * sstride + s.x(), sstride,
             dst + r.top() * dstride + r.left(), dstride, r.width(), r.height()});
        pixels += long(r.width()) * r.height();
      }
    }
    return pixels;
  };
  std::vector<Job> jobs, later;
  const long pixels = jobs_of(blits, jobs);
  if (pixels < 0 || jobs_of(then, later) < 0) return false;
  // Plain row copies: streaming the target past the cache was measured slower here, most of
  // all on a small window whose lines the cache still holds.
  auto rows = [](const Job& j, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      std::memcpy(j.dst + y * j.dst_stride, j.src + y * j.src_stride,
                  static_cast<std::size_t>(j.width) * sizeof(QRgb));
  };
  // Pieces of about 64 K pixels, taken in turn by whichever thread is free.
  struct Piece {
    Job job;
    int top, bottom;
  };
  std::vector<Piece> pieces;
  for (const Job& j : jobs) {
    const int step = std::max(1, (1 << 16) / std::max(1, j.width));
    for (int y = 0; y < j.height; y += step) pieces.push_back({j, y, std::min(j.height, y + step)});
  }
  const int helpers = static_cast<int>(std::clamp<long>(pixels >> 18, 1, 6) - 1);
  Crew::get().split(
      static_cast<int>(pieces.size()), helpers,
      [&](int k) {
        const Piece& piece = pieces[static_cast<std::size_t>(k)];
        rows(piece.job, piece.top, piece.bottom);
      },
      meanwhile);
  for (const Job& j : later) rows(j, 0, j.height);
  return true;
}

void BoardLayer::_paint_scaled(QPainter& p, const QRegion& region) const {
  // The image's camera mapped onto the view's: a scale about the board's middle and a shift.
  const BoardCamera& was = scene_.camera;
  const BoardCamera& view = view_.camera;
  const double k = view.zoom / was.zoom;
  const QPointF mid(view.size.width() / 2, view.size.height() / 2);
  const QPointF shift = (was.cam - view.cam) * view.zoom;
  // The view's point l shows the image's point (l - at) / k.
  if (_scale_into(p, region, k, mid + shift - mid * k)) return;
  QTransform t;
  t.translate(mid.x() + shift.x(), mid.y() + shift.y());
  t.scale(k, k);
  t.translate(-mid.x(), -mid.y());
  p.save();
  // A rectangle to clip to and the image drawn over as it is (it is opaque) let the painter
  // take its plain scaling of an image rather than one pixel at a time through a transform.
  if (region.rectCount() == 1)
    p.setClipRect(region.boundingRect(), Qt::IntersectClip);
  else
    p.setClipRegion(region, Qt::IntersectClip);
  const QRectF covered = t.mapRect(QRectF(QPointF(0, 0), was.size));
  const QRegion bare = QRegion(region.boundingRect()).subtracted(QRegion(covered.toRect()));
  for (const QRect& r : bare) p.fillRect(r, QColor::fromRgb(bp::BACKGROUND));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(covered, image_, QRectF(image_.rect()));
  p.restore();
}

void BoardLayer::paint(QPainter& p, const QRegion& region, double pulse) {
  if (scaled_) {
    _paint_scaled(p, region);
    return;
  }
  if (panned_) {
    _paint_panned(p, region);
    return;
  }
  if (!layered_) {
    _replay(p, region, pulse);
    return;
  }
  if (!slots_.empty()) _blend_pulse(pulse);
  if (!blits_.empty() && region == pulsing_region_) {
    for (const QRect& d : blits_) _copy(p, d);
    return;
  }
  if (!blits_.empty() && region.rectCount() > 32) {
    // The pulse and a few changed cells beside it: the pulse's own rectangles and the rest.
    const QRegion rest = region.subtracted(pulsing_region_);
    if (rest.rectCount() <= 32) {
      for (const QRect& d : blits_) _copy(p, d);
      for (const QRect& r : rest) _copy(p, _device_rect(r));
      return;
    }
  }
  if (region.rectCount() > 32) {
    _copy(p, _device_rect(region.boundingRect()));  // copying more of a correct image is harmless
  } else {
    for (const QRect& r : region) _copy(p, _device_rect(r));
  }
}

void BoardLayer::_paint_panned(QPainter& p, const QRegion& region) {
  // Every pixel of the view is copied: from the image where the moved image covers it, from
  // the pan's keep beyond it; what came into view beyond the image since the last frame is
  // drawn into the keep meanwhile. Only the cells drawn again each frame are drawn here.
  const qreal dpr = image_.devicePixelRatio();
  const QRect px = image_.rect();
  // The plane's pixels that left the view may have been drawn over since.
  const QRect view = px.translated(-offset_);
  pan_drawn_ &= view;
  const QRegion need = QRegion(view).subtracted(px).subtracted(pan_drawn_);
  if (!need.isEmpty() && pan_.size() != px.size())
    pan_ = QImage(px.size(), QImage::Format_ARGB32_Premultiplied);
  // Outlines that began to pulse on the way are in the image only once blended.
  if (layered_ && !slots_.empty()) _blend_pulse(pulse_);
  QRegion device;
  for (const QRect& r : region) device += _to_device(r, dpr).intersected(px);
  if (device.rectCount() > 32) device = QRegion(device.boundingRect());
  std::vector<Blit> ready, drawn;
  for (const QRect& d : device) {
    const QRect plane = d.translated(-offset_);
    const QRect mine = plane.intersected(px);
    if (!mine.isEmpty()) ready.push_back({&image_, mine, mine.topLeft() + offset_});
    const QRegion beyond = QRegion(plane).subtracted(px);
    auto keep = [&](const QRegion& part, std::vector<Blit>& into) {
      for (const QRect& b : part)
        wrapped(b, pan_.size(), [&](const QRect& piece, const QRect& at) {
          into.push_back({&pan_, at, piece.topLeft() + offset_});
        });
    };
    keep(beyond.subtracted(need), ready);
    keep(beyond.intersected(need), drawn);
  }
  auto draw = [&] { _extend_pan(need); };
  if (!_blit_into(p, ready, draw, drawn)) {
    draw();
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const std::vector<Blit>* list : {&ready, &drawn})
      for (const Blit& b : *list)
        p.drawImage(
            QRectF(b.to.x() / dpr, b.to.y() / dpr, b.source.width() / dpr, b.source.height() / dpr),
            *b.from, b.source);
    p.setCompositionMode(mode);
  }
  pan_drawn_ += need;
  if (layered_ || !view_.state) return;
  // The image leaves out the cells drawn again each frame: they are drawn here too.
  QRegion again;
  for (const QRect& r : pulsing_region_) again += _device_rect(r).translated(offset_);
  const QRegion outside = region.intersected(_in_view(again));
  if (outside.isEmpty()) return;
  if (hook_)
    for (const QRect& r : outside) hook_(_device_rect(r));
  const std::vector<QPointF> at = bp::centres(view_);
  const double r = bp::radius(view_);
  double widest = 0;
  for (const Look& look : drawn_.looks) widest = std::max(widest, look.width);
  const QRect bounds = outside.boundingRect();
  std::vector<int> cells;
  for (int i = 0; i < static_cast<int>(at.size()); ++i) {
    const QRect reach = _reach(at[i], r, widest);
    if (reach.intersects(bounds) && outside.intersects(reach)) cells.push_back(i);
  }
  _draw_cells(p, view_, outside, cells, pulse_);
}

void BoardLayer::_draw_cells(QPainter& p, const bp::Scene& scene, const QRegion& region,
                             const std::vector<int>& cells, double pulse) const {
  p.save();
  p.setClipRegion(region, Qt::IntersectClip);
  for (const QRect& r : region) p.fillRect(r, QColor::fromRgb(bp::BACKGROUND));
  p.setRenderHint(QPainter::Antialiasing, true);
  const MatchState& st = *scene.state;
  const auto tg = bp::targets(scene);
  const auto vis = bp::visibility(scene);
  const double r = bp::radius(scene);
  const std::vector<QPointF> at = bp::centres(scene);
  std::vector<QPolygonF> corners;
  corners.reserve(cells.size());
  for (int i : cells) corners.push_back(bp::hex(at[i], r));
  for (std::size_t k = 0; k < cells.size(); ++k)
    bp::draw_fill(p, corners[k], bp::fill_of(scene, cells[k], vis[cells[k]]));
  if (scene.owner_marks)
    for (int i : cells) bp::draw_mark(p, scene, i, vis[i], at[i], r);
  for (std::size_t k = 0; k < cells.size(); ++k)
    bp::draw_outline(p, corners[k], bp::outline_of(scene, cells[k], tg, vis[cells[k]], r), pulse);
  if (r >= bp::MIN_NUMBER_RADIUS) {
    const bp::NumberStyle style(font_, bp::number_size(r));
    p.setFont(style.font);
    for (int i : cells)
      if (vis[i]) bp::draw_number(p, style, at[i], st.cells[i].dice);
  }
  p.restore();
}

void BoardLayer::_replay(QPainter& p, const QRegion& region, double pulse) {
  // The layer where nothing pulses, then the replayed cells, clipped to the pulsing cells'
  // rectangles: inside them every stroke comes in the same order as in the full drawing.
  const QRegion outside = region.subtracted(pulsing_region_);
  for (const QRect& r : outside) _copy(p, _device_rect(r));
  const QRegion inside = region.intersected(pulsing_region_);
  if (inside.isEmpty()) return;
  _draw_cells(p, scene_, inside, replay_, pulse);
}
