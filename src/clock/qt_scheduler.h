#pragma once
// The game's scheduler: Qt timers on the one UI thread. The frame timer runs only while some
// caller has asked for a frame, so the menu (nothing moving) costs no CPU.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>

#include "clock/scheduler.h"

namespace clk {

class QtScheduler final : public QObject, public Scheduler {
  Q_OBJECT
 public:
  explicit QtScheduler(QObject* parent = nullptr);
  ~QtScheduler() override;

  std::int64_t now_ms() const override { return clock_.elapsed(); }
  std::int64_t unix_ms() const override;
  TimerId after(double seconds, std::function<void()> fn) override;
  TimerId next_frame(std::function<void(double dt)> fn) override;
  TimerId end_of_frame(std::function<void()> fn) override;
  void cancel(TimerId id) override;

  bool frame_timer_active() const { return frame_timer_.isActive(); }

 private:
  void on_frame();
  void run_end_of_frame();

  QElapsedTimer clock_;
  QTimer frame_timer_;
  qint64 last_frame_ms_ = -1;
  TimerId next_id_ = 1;
  std::map<TimerId, QTimer*> timers_;
  std::map<TimerId, std::function<void(double)>> frames_;
  std::map<TimerId, std::function<void(double)>> running_frames_;
  std::map<TimerId, std::function<void()>> ends_;
  bool end_posted_ = false;
};

}  // namespace clk
