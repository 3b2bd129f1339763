#include "sound/voice.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sound/output.h"

namespace sound {

namespace {

// A device thread inside one call into the audio system for this long will not come back: Qt's
// sink waits for a new stream to be confirmed with no limit of its own, and once the client
// library's 30 s reply timeout has failed the stream that confirmation never comes. A start that
// is only slow returns by then; the margin covers a loaded machine.
constexpr std::int64_t GIVE_UP_MS = 32'000;

// Threads left behind that way are never reclaimed; past this many the voice stays silent rather
// than leave more.
constexpr int MAX_REPLACED = 4;

// How long closing the voice waits for its device thread to close the stream and end.
constexpr int SHUTDOWN_MS = 250;

// A thread stuck in the client library's wait keeps the library's lock counted as taken, and the
// library's own clean-up at exit (run from Qt's exit-time destructors) then aborts the program on
// that lock. Once a thread is left so, the process ends at exit without the clean-up that is
// still to come: every file the game keeps is written when it changes, never at exit, and the
// exit status is kept.
void end_without_clean_up_at_exit() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    on_exit(
        [](int status, void*) {
          std::fflush(nullptr);
          std::_Exit(status);
        },
        nullptr);
  });
#endif
}

}  // namespace

AudioVoice::AudioVoice(QObject* parent) : QObject(parent) {
  _spawn();
}

AudioVoice::~AudioVoice() {
  if (!line_) return;
  const bool busy = line_->busy_since.load() != 0;
  QMetaObject::invokeMethod(
      output_, [o = output_] { o->finish(); }, Qt::QueuedConnection);
  if (!busy && thread_->wait(QDeadlineTimer(SHUTDOWN_MS))) {
    delete output_;
    delete thread_;
    return;
  }
  // Otherwise the thread is left to itself: deleting a QThread that still runs ends the program.
  end_without_clean_up_at_exit();
}

void AudioVoice::play(const QByteArray& samples) {
  if (!line_) return;
  const std::int64_t now = detail::steady_ms();
  const std::int64_t busy = line_->busy_since.load();
  if (busy != 0 && now - busy > GIVE_UP_MS) {
    _leave_behind();
    if (earlier_.replaced > MAX_REPLACED) return;
    _spawn();
  }
  bool cut = false;
  {
    const std::lock_guard<std::mutex> hold(line_->lock);
    cut = line_->has_pending;
    line_->pending = samples;
    line_->pending_at = now;
    line_->has_pending = true;
  }
  if (cut) ++line_->superseded;
  if (!line_->wake_posted.exchange(true)) {
    QMetaObject::invokeMethod(
        output_, [o = output_] { o->take(); }, Qt::QueuedConnection);
  }
}

VoiceReport AudioVoice::report() const {
  VoiceReport r = earlier_;
  if (!line_) return r;
  r.looked_up = line_->looked_up.load();
  r.available = line_->available.load();
  r.started += line_->started.load();
  r.dropped += line_->dropped.load();
  r.superseded += line_->superseded.load();
  r.granted = line_->granted.load();
  r.streaming = line_->streaming.load();
  return r;
}

void AudioVoice::_spawn() {
  line_ = std::make_shared<detail::Line>();
  // No parent: a thread stuck inside the sink has to be able to outlive the voice.
  thread_ = new QThread;
  thread_->setObjectName("tarvel-sound");
  output_ = new detail::Output(line_);
  output_->moveToThread(thread_);
  connect(thread_, &QThread::started, output_, &detail::Output::begin);
  thread_->start();
}

void AudioVoice::_leave_behind() {
  earlier_ = report();
  earlier_.available = false;
  ++earlier_.replaced;
  // Should the stuck call ever return, the thread closes its stream and ends; its objects are
  // never freed, as nobody can tell when that would be safe.
  QMetaObject::invokeMethod(
      output_, [o = output_] { o->finish(); }, Qt::QueuedConnection);
  line_.reset();
  output_ = nullptr;
  thread_ = nullptr;
  end_without_clean_up_at_exit();
}

}  // namespace sound
