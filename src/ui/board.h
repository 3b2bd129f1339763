#pragma once
// The interactive map: draws the match the controller hands it, keeps its own camera, and turns
// mouse, wheel, touch and trackpad input into pans, zooms and three events. It never changes the
// match and never calls the controller.
//
// Drawing is split in two: everything that stands still (fills, steady outlines, numbers) lives
// in a cached layer at the screen's pixel density, rebuilt only when something it shows changes;
// each frame blits that layer and draws the pulsing outlines over it, repainting only the part
// of the board they cover.
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "clock/scheduler.h"
#include "rules/sim.h"
#include "ui/board_paint.h"

class Board : public QWidget {
  Q_OBJECT
 public:
  static constexpr double WHEEL_FACTOR = 1.12;
  static constexpr int HOLD_MS = 500;
  static constexpr double TAP_SLOP_SQUARED = 16.0;  // a press that strays no farther is a tap

  explicit Board(clk::Scheduler& clock, QWidget* parent = nullptr);
  ~Board() override;

  // The controller's values at its latest render; the board only reads them. `state` is the
  // controller's own record and must outlive the next call (or be replaced by it).
  void set_view(const MatchState* state, const QString& phase, int selection, int points,
                int holder);

  // Fits the whole map into the board.
  void fit();

  const MatchState* state() const { return scene_.state; }
  const QString& phase() const { return scene_.phase; }
  int selection() const { return scene_.selection; }
  int points() const { return scene_.points; }
  int holder() const { return scene_.holder; }
  QPointF cam() const { return scene_.cam; }
  double zoom() const { return scene_.zoom; }
  double fit_zoom() const { return fit_zoom_; }
  bool pinched() const { return pinched_; }

  // One frame's drawing over `region` (the board's paint handler and the benchmark share it).
  void paint(QPainter& p, const QRegion& region);
  // The part of the board that the pulsing outlines cover this frame (empty when nothing
  // pulses); the whole board when the cache cannot stand in for the full drawing.
  QRegion pulse_region();
  // Whether the cached layer is being used (false at zooms where the pulsing outlines would
  // touch other strokes, where the board draws every frame in full to keep the same pixels).
  bool layered();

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

 private:
  friend struct BoardProbe;  // the board's tests reach the camera helpers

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

  QPointF _screen_to_world(QPointF p) const;
  QPointF _world_to_screen(QPointF w) const;
  double _clamp_zoom(double k) const;
  void _zoom_at(QPointF p, double factor);
  int _cell_at(QPointF p) const;

  void _pointer_down(int index, QPointF p);
  void _pointer_move(int index, QPointF p);
  void _pointer_up(int index, QPointF p);
  void _arm_hold(QPointF p);
  void _cancel_hold();
  void _new_pinch();
  void _frame();
  void _schedule_frame();
  void _camera_changed();
  void _update_description();

  // The cache: valid while the key it was drawn for still holds.
  struct CacheKey {
    const MatchState* state = nullptr;
    std::vector<std::pair<int, int>> cells;  // owner and dice of every cell
    int turn = -1;
    bool fog = false;
    QString phase;
    int selection = -1, points = 0, holder = 0;
    QPointF cam;
    double zoom = 0;
    QSizeF size;
    qreal dpr = 0;
    bool operator==(const CacheKey&) const = default;
  };
  CacheKey _current_key() const;
  void _ensure_cache();

  clk::Scheduler& clock_;
  QFont font_;
  board_paint::Scene scene_;
  double fit_zoom_ = 40.0;
  bool pinched_ = false;

  std::vector<std::pair<int, QPointF>> _touches;  // in touch-down order
  Gesture _gesture;
  bool _holding = false;
  std::int64_t _hold_at = 0;
  int _hold_id = -1;
  bool _hold_fired = false;

  clk::TimerId frame_id_ = 0;

  CacheKey cache_key_;
  bool cache_valid_ = false;
  bool layered_ = true;
  QRgb _premultiplied_pen(double pulse);
  void _replay(QPainter& p, const QRegion& region, double pulse);
  std::vector<int> replay_;  // cells drawn again each frame where the layer cannot stand in
  QImage cache_;
  QRect _device_rect(const QRect& logical) const;
  QRgb tiles_pen_ = 0;  // the pen colour the tiles were last blended with
  QImage probe_;
  struct Pulsing {
    QPolygonF corners;
    board_paint::Outline outline;
    QRect rect;    // what its outline can touch, in board pixels
    QRect device;  // the same in the layer's pixels
    QImage tile;   // the layer there, with this frame's pulsing outlines blended in
    std::vector<std::uint32_t> at;  // covered pixels of the tile
    std::vector<QRgb> under;        // the layer beneath each
    std::vector<std::uint8_t> cover;
  };
  std::vector<Pulsing> pulsing_;
  QRegion pulsing_region_;
};
