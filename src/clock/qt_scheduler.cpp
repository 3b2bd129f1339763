/*
 * Maps the scheduler's calls onto Qt's event loop. Each delayed call gets a single-shot timer,
 * frame calls share one repeating 16 ms timer, and end-of-frame calls share one queued call. All
 * ids come from one counter, so cancel can look in each map. A callback leaves its map before it
 * runs, so it may cancel or queue others.
 */
#include "clock/qt_scheduler.h"

#include <QDateTime>
#include <cmath>

namespace clk {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
  clock_.start();
  frame_timer_.setTimerType(Qt::PreciseTimer);
  frame_timer_.setInterval(16);
  connect(&frame_timer_, &QTimer::timeout, this, &QtScheduler::on_frame);
}

QtScheduler::~QtScheduler() {
  for (auto& [id, t] : timers_) delete t;
}

std::int64_t QtScheduler::unix_ms() const {
  return QDateTime::currentMSecsSinceEpoch();
}

TimerId QtScheduler::after(double seconds, std::function<void()> fn) {
  TimerId id = next_id_++;
  auto* t = new QTimer(this);
  t->setSingleShot(true);
  t->setTimerType(Qt::PreciseTimer);
  int ms = seconds > 0 ? static_cast<int>(std::lround(seconds * 1000.0)) : 0;
  connect(t, &QTimer::timeout, this, [this, id, fn = std::move(fn)]() {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer is still emitting its signal here, so it is only marked for deletion.
    it->second->deleteLater();
    timers_.erase(it);
    fn();
  });
  timers_.emplace(id, t);
  t->start(ms);
  return id;
}

TimerId QtScheduler::next_frame(std::function<void(double)> fn) {
  TimerId id = next_id_++;
  frames_.emplace(id, std::move(fn));
  if (!frame_timer_.isActive()) {
    // Measured from now, so the first frame's dt leaves out the idle time before it.
    last_frame_ms_ = clock_.elapsed();
    frame_timer_.start();
  }
  return id;
}

TimerId QtScheduler::end_of_frame(std::function<void()> fn) {
  TimerId id = next_id_++;
  ends_.emplace(id, std::move(fn));
  if (!end_posted_) {
    end_posted_ = true;
    // Several requests made within one pass of the event loop collapse into one call.
    QMetaObject::invokeMethod(
        this, [this] { run_end_of_frame(); }, Qt::QueuedConnection);
  }
  return id;
}

void QtScheduler::cancel(TimerId id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }
  frames_.erase(id);
  running_frames_.erase(id);
  ends_.erase(id);
}

void QtScheduler::on_frame() {
  qint64 now = clock_.elapsed();
  double dt = static_cast<double>(now - last_frame_ms_) / 1000.0;
  last_frame_ms_ = now;
  running_frames_ = std::move(frames_);
  frames_.clear();
  detail::drain(running_frames_, dt);
  // Callbacks that asked for another frame have refilled frames_ by now, and the timer then keeps
  // running.
  if (frames_.empty()) frame_timer_.stop();
}

void QtScheduler::run_end_of_frame() {
  // Cleared before the drain, so a request made by a callback posts a further pass; if this drain
  // already ran it, that pass finds nothing.
  end_posted_ = false;
  detail::drain(ends_);
}

}  // namespace clk
