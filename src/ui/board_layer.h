#pragma once
// The board's drawing kept between frames. Everything that stands still (fills, steady outlines,
// numbers) is drawn once into an image at the screen's pixel density and drawn again only when
// something it shows changes; a frame copies what it needs from that image.
//
// Every pulsing outline of a frame shares one opacity, so their coverage is rasterized once, with
// the image: for each pixel they touch the layer keeps the pixel beneath them and, in drawing
// order, every stroke and number backing that covers it after that. Each frame blends those again
// at the new opacity, pixel by pixel as the painter does, so the frame has the same pixels as
// the straightforward drawing. Only where a number's glyph would meet a pulsing outline are the
// cells there drawn again, in order, every frame.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/board_paint.h"

class BoardLayer {
 public:
  explicit BoardLayer(const QFont& font) : font_(font) {}

  // Brings the layer up to `scene` at `dpr` device pixels per board pixel; cheap when nothing it
  // shows has changed since the last call.
  void sync(const board_paint::Scene& scene, qreal dpr);
  // The same while the camera moves: the image keeps its camera; a pan copies it shifted, with
  // what lies beyond it drawn once as it comes into view and kept; a zoom draws it scaled. The
  // result is exact again after the next sync.
  void follow(const board_paint::Scene& scene, qreal dpr);
  // Whether the image is the exact drawing of the latest scene (false after a shift or a zoom
  // under way).
  bool exact() const { return valid_ && exact_ && !scaled_ && !panned_; }
  // The board pixels a sync to `scene` would draw anew, without drawing them.
  QRegion changes(const board_paint::Scene& scene, qreal dpr) const;
  // The board pixels whose picture the latest sync or follow changed (after a pan step, all of
  // them: every pixel moved).
  const QRegion& changed() const { return changed_; }
  // Called with every rectangle of the image (in its pixels) the layer draws anew.
  using DrawHook = std::function<void(const QRect& device)>;
  void set_draw_hook(DrawHook hook) { hook_ = std::move(hook); }
  // The part of the board the pulsing outlines cover (empty when nothing pulses).
  QRegion pulse_region() const { return scaled_ || panned_ ? QRegion() : pulsing_region_; }
  // Whether the layer stands in for the full drawing (false when some cells are drawn again
  // each frame).
  bool layered() const { return layered_; }
  // One frame over `region` with the pulsing outlines at opacity `pulse`.
  void paint(QPainter& p, const QRegion& region, double pulse);

 private:
  // What the layer draws of one cell: a cell whose look is the same is drawn the same.
  struct Look {
    QRgb fill = 0;
    QRgb line = 0;
    double width = 0;
    bool pulses = false;
    bool visible = false;
    int dice = 0;
    int mark = -1;  // the owner whose mark the cell carries
    bool operator==(const Look&) const = default;
  };
  // Everything the image was drawn for.
  struct Drawn {
    std::vector<Look> looks;
    std::vector<QPointF> centres;
    double zoom = 0;
    QSizeF size;
    qreal dpr = 0;
    bool has_state = false;
  };
  static Drawn _drawn_of(const board_paint::Scene& s, qreal dpr);
  // The board pixels a cell's drawing can reach.
  static QRect _reach(QPointF centre, double radius, double width);
  // Where a full drawing is needed rather than a partial one.
  bool _needs_full(const Drawn& d) const;
  // What a sync to `d` draws: the changed cells' area, or the whole board when `full`.
  QRegion _plan(const Drawn& d, bool& full) const;
  // The region that changed between what the image shows and `d` at the same geometry; without
  // `within`, also where it lies beyond the image.
  QRegion _changed_cells(const Drawn& d, bool within = true) const;
  void _take(const board_paint::Scene& scene, Drawn&& d);
  // False when it had to draw the whole image instead.
  bool _redraw(const QRegion& area);
  // Where a pan leaves the image: whether the view is the image moved by whole device pixels,
  // and by how many.
  bool _whole_pixel_pan(const Drawn& d, QPoint& step) const;
  // Draws the image's looks that changed meanwhile into it, at its own camera; the board pixels
  // they cover at that camera, also beyond the image.
  QRegion _keep_looks(const board_paint::Scene& scene, qreal dpr);
  // During a pan: draws `need`, device pixels of the plane beyond the image that came into
  // view, into the pan's keep.
  void _extend_pan(const QRegion& need);

  // A colour that strokes or fills over the pulsing outlines' pixels; a pulsing one changes
  // its opacity every frame.
  struct Pen {
    QColor color;
    bool pulses = false;
    QRgb value = 0;  // premultiplied, as the painter blends it
  };
  // One blend over one pixel: the pen and the coverage of its stroke or fill there.
  struct Op {
    std::uint8_t pen;
    std::uint8_t cover;
  };
  // A pixel the pulsing outlines touch: where it lies in the image and what lies beneath.
  struct Slot {
    std::uint32_t at;
    QRgb under;
  };

  class Builder;
  void _rebuild();
  void _paint_scaled(QPainter& p, const QRegion& region) const;
  // The image scaled by `k` and moved to `at` (in board pixels), written by its nearest pixels
  // straight into the image the painter draws on; false where the painter's device or state
  // does not allow it.
  bool _scale_into(QPainter& p, const QRegion& region, double k, QPointF at) const;
  void _paint_panned(QPainter& p, const QRegion& region);
  // A rectangle of an image copied as it is to a place of the view, in device pixels.
  struct Blit {
    const QImage* from;
    QRect source;
    QPoint to;
  };
  // Writes the blits straight into the image the painter draws on, on a few threads, while
  // the calling thread does `meanwhile` first, and then the blits of `then` (which may copy
  // what `meanwhile` made); false, having done nothing, where the painter's device or state
  // does not allow it.
  static bool _blit_into(QPainter& p, const std::vector<Blit>& blits,
                         const std::function<void()>& meanwhile, const std::vector<Blit>& then);
  // Device pixels of the view as whole board pixels, rounded out.
  QRegion _in_view(const QRegion& device) const;
  // The straightforward drawing of `cells` (in drawing order) over `region`, clipped to it.
  void _draw_cells(QPainter& p, const board_paint::Scene& scene, const QRegion& region,
                   const std::vector<int>& cells, double pulse) const;
  void _blend_pulse(double pulse);
  void _replay(QPainter& p, const QRegion& region, double pulse);
  void _copy(QPainter& p, const QRect& device) const;
  QRect _device_rect(const QRect& logical) const;
  static QRect _to_device(const QRect& logical, qreal dpr);
  QRgb _premultiplied(const QColor& c);

  QFont font_;
  board_paint::Scene scene_;  // with the camera the image was drawn for
  board_paint::Scene view_;   // with the camera of the latest follow, when the image lags it
  Drawn drawn_;
  bool valid_ = false;
  bool exact_ = true;
  bool scaled_ = false;
  bool panned_ = false;  // the view is the image moved by `offset_` device pixels
  QPoint offset_;
  // What a pan brought into view beyond the image, drawn at the image's camera: the device
  // pixel p of that plane is kept at p modulo the image's size, so the keep never needs more
  // room than the view; `pan_drawn_` is where it holds the view's pixels.
  QImage pan_;
  QRegion pan_drawn_;
  QImage strip_;        // where a piece of it is drawn first
  double pulse_ = 1.0;  // the opacity of the pulsing outlines the image holds
  bool layered_ = true;
  QRegion changed_;
  DrawHook hook_;

  QImage image_;  // the layer; its pulsing pixels hold the last frame's blend
  struct Free {
    void operator()(QRgb* bits) const { std::free(bits); }
  };
  std::unique_ptr<QRgb, Free> scratch_bits_;  // the scratch's pixels, when it does not own them
  QImage scratch_;  // transparent between uses: coverage is rasterized into it and wiped
  QImage probe_;

  QRegion pulsing_region_;    // in board pixels
  std::vector<QRect> blits_;  // the image's rectangles a frame copies, in its pixels
  std::vector<Pen> pens_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> first_;  // the ops of slot s are ops_[first_[s] .. first_[s + 1])
  std::vector<Op> ops_;
  std::vector<QRgb> table_;  // each pen's premultiplied source at each coverage, 256 a pen
  bool blended_ = false;     // the pulsing pixels hold the pens' current values
  std::vector<int> replay_;  // cells drawn again each frame where the layer cannot stand in
};
