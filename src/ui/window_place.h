#pragma once
// The desktop window's memory of where it stood: put back at start-up from the settings file,
// written again whenever the player has moved, resized, maximised or restored it and left it
// still for a moment, and when the window closes. A handheld's window is its screen: nothing of
// this runs there.
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

#include "clock/scheduler.h"
#include "records/store.h"

class QWidget;

namespace ui {

// Where a remembered place puts the window on these screens (their available areas, the
// primary first): none when the place holds no size. The size is kept within `minimum` and the
// chosen screen, the one the place overlaps most; a window whose top edge a player could no
// longer reach on any screen (a monitor since unplugged, a hand-edited file) is moved onto that
// screen, or centred on the primary one when it overlaps none.
std::optional<QRect> window_rect(const records::WindowPlace& place, const QList<QRect>& screens,
                                 QSize minimum);

class WindowKeeper : public QObject {
 public:
  // How long the window must stay as it is before its place is written: a drag or a resize
  // with the mouse is one write, not a hundred.
  static constexpr double QUIET_SECONDS = 0.5;
  static constexpr QSize MINIMUM_SIZE{360, 360};

  using Save = std::function<void(const records::WindowPlace&)>;

  // Watches `window` from now on and hands `save` each place it settles in (and the place it is
  // in when it closes). `window` outlives the keeper.
  WindowKeeper(clk::Scheduler& scheduler, QWidget& window, Save save);
  ~WindowKeeper() override;

  // Before the window is first shown: the remembered place on the screens there are now, or
  // `first_size` without one.
  static void restore(QWidget& window, const std::optional<records::WindowPlace>& place,
                      QSize first_size);

  // The place the window is in now; none while it is minimised.
  std::optional<records::WindowPlace> place() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void settle_soon();
  void settle_now();

  clk::Scheduler& scheduler_;
  QWidget& window_;
  Save save_;
  // The window's geometry as a normal window when it last settled: for a platform that keeps
  // none while the window is maximised.
  QRect normal_;
  clk::TimerId pending_ = 0;
};

}  // namespace ui
