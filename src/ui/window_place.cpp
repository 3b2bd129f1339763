/*
 * Puts a window back at a remembered geometry and hands its geometry to a save callback once it
 * has settled. WindowKeeper::restore gathers the screens' available areas and lets window_rect fit
 * the remembered rectangle to them. Later an event filter sends moves, resizes and state changes
 * through a restartable timer to settle_now, while a close goes there directly. The normal
 * geometry is what gets stored, with maximised as a separate flag.
 */
#include "ui/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ui {
namespace {

// Far beyond any desktop, yet small enough that no sum of two of them overflows.
constexpr int FAR = 1 << 24;
// The strip along a window's top edge that a player takes hold of to move it: its title bar
// hangs just above it, so the strip must lie on a screen, top edge included.
constexpr int GRIP_WIDTH = 96;
constexpr int GRIP_HEIGHT = 32;

// The strip must fit on a single screen in its full height and show at least 96 px of its width
// there, or all of it if the window is narrower. On a screen spanning x = 0 to 1920, an 800 px
// window at x = 1850 shows only 70 px and fails.
bool reachable(const QRect& rect, const QList<QRect>& screens) {
  const QRect grip(rect.x(), rect.y(), rect.width(), std::min(rect.height(), GRIP_HEIGHT));
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
    const QRect cut = grip & screen;
    return cut.height() == grip.height() && cut.width() >= std::min(grip.width(), GRIP_WIDTH);
  });
}

}  // namespace

std::optional<QRect> window_rect(const records::WindowPlace& place, const QList<QRect>& screens,
                                 QSize minimum) {
  if (place.width <= 0 || place.height <= 0 || screens.isEmpty()) return std::nullopt;
  const QRect saved(std::clamp(place.x, -FAR, FAR), std::clamp(place.y, -FAR, FAR),
                    std::min(place.width, FAR), std::min(place.height, FAR));

  qsizetype best = -1;
  qint64 best_area = 0;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    const QRect cut = saved & screens[i];
    const qint64 area = qint64(cut.width()) * cut.height();
    // The strict comparison leaves best at -1 when nothing overlaps, and gives a tie to the
    // earlier screen.
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  const QRect screen = screens[best < 0 ? 0 : best];
  // The lower limit shrinks with the screen, since std::clamp needs it no greater than the upper
  // one: a minimum of 360 on a 320 px wide screen gives 320.
  const int width = std::clamp(saved.width(), std::min(minimum.width(), screen.width()),
                               std::max(screen.width(), 1));
  const int height = std::clamp(saved.height(), std::min(minimum.height(), screen.height()),
                                std::max(screen.height(), 1));
  QRect rect(saved.x(), saved.y(), width, height);
  if (best < 0) {
    rect.moveCenter(screen.center());
    return rect;
  }
  // A reachable window keeps its position even if part of it hangs off the screen; the 800 px one
  // at x = 1850 moves to 1920 - 800 = 1120.
  if (!reachable(rect, screens)) {
    rect.moveLeft(std::clamp(rect.x(), screen.left(), screen.left() + screen.width() - width));
    rect.moveTop(std::clamp(rect.y(), screen.top(), screen.top() + screen.height() - height));
  }
  return rect;
}

WindowKeeper::WindowKeeper(clk::Scheduler& scheduler, QWidget& window, Save save)
    : scheduler_(scheduler), window_(window), save_(std::move(save)) {
  const bool normal =
      !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
  normal_ = normal ? window.geometry() : window.normalGeometry();
  window.installEventFilter(this);
}

// The timer's callback captures this, so it must not outlive the keeper. A place still waiting out
// the quiet time is dropped, not saved.
WindowKeeper::~WindowKeeper() {
  scheduler_.cancel(pending_);
  window_.removeEventFilter(this);
}

void WindowKeeper::restore(QWidget& window, const std::optional<records::WindowPlace>& place,
                           QSize first_size) {
  QList<QRect> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  // The primary goes first because window_rect falls back to the first entry.
  if (primary) screens << primary->availableGeometry();
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) screens << s->availableGeometry();
  const std::optional<QRect> rect =
      place ? window_rect(*place, screens, MINIMUM_SIZE) : std::nullopt;
  if (!rect) {
    window.resize(first_size);
    return;
  }
  window.setGeometry(*rect);
  // Before the first show: the window opens maximised, and its normal geometry is the one set.
  if (place->maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

std::optional<records::WindowPlace> WindowKeeper::place() const {
  const Qt::WindowStates state = window_.windowState();
  if (state & Qt::WindowMinimized) return std::nullopt;
  const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowFullScreen));
  QRect rect = normal ? window_.geometry() : window_.normalGeometry();
  if (!rect.isValid()) rect = normal_;
  if (!rect.isValid()) return std::nullopt;
  return records::WindowPlace{rect.x(), rect.y(), rect.width(), rect.height(),
                              bool(state & Qt::WindowMaximized)};
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        settle_soon();
        break;
      case QEvent::Close:
        settle_now();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowKeeper::settle_soon() {
  // Each event restarts the wait: resizes at 0, 0.2 and 0.4 s give one save at about 0.9 s.
  scheduler_.cancel(pending_);
  pending_ = scheduler_.after(QUIET_SECONDS, [this] {
    pending_ = 0;
    settle_now();
  });
}

void WindowKeeper::settle_now() {
  scheduler_.cancel(pending_);
  pending_ = 0;
  const std::optional<records::WindowPlace> now = place();
  // While minimised there is nothing to report, so the place saved before stands.
  if (!now) return;
  normal_ = QRect(now->x, now->y, now->width, now->height);
  save_(*now);
}

}  // namespace ui
