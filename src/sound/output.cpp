#include "sound/output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "sound/server_probe.h"
#include "sound/tone.h"

namespace sound::detail {

namespace {

// The sound server's playback buffer for each tone: large enough to ride out a busy moment,
// small enough that a cue starts without a noticeable lag.
constexpr qsizetype STREAM_BUFFER_BYTES = 2 * SAMPLE_RATE / 10;  // 0.1 s of mono 16-bit

// How long after a tone's last sample its stream is closed: the server may still hold up to a
// buffer of it, plus its own output latency.
constexpr int RELEASE_AFTER_MS = 500;

// A tone that cannot be playing this long after its cue was called is not played at all: a
// strike's sound arriving later than this no longer belongs to the strike.
constexpr std::int64_t START_WITHIN_MS = 150;

// How long the server gets to greet the probe before a tone is given up. A live server answers
// in about a millisecond.
constexpr int PROBE_MS = 80;

// Marks the device thread as inside a call into the audio system for as long as it lives, so the
// caller's thread can tell a slow call from one that will never return.
class Busy {
 public:
  explicit Busy(Line& line) : line_(line) {
    line_.busy_since.store(std::max<std::int64_t>(1, steady_ms()));
  }
  ~Busy() { line_.busy_since.store(0); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Line& line_;
};

bool answers(Server server) {
  // Without a PulseAudio client there is no way to ask; the platform's output is trusted.
  return server == Server::alive || server == Server::unknown;
}

}  // namespace

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Output::begin() {
  release_ = new QTimer(this);
  release_->setSingleShot(true);
  connect(release_, &QTimer::timeout, this, &Output::_release);
  // Looking for the output connects to the server and waits for its answer: with a stalled
  // server that is put off until the first tone finds it answering.
  if (probe_server(PROBE_MS) != Server::stalled) _open_output();
}

void Output::take() {
  // Cleared before the hand-over is read, so a tone handed over from now on wakes us again.
  line_->wake_posted.store(false);
  QByteArray samples;
  std::int64_t called_at = 0;
  {
    const std::lock_guard<std::mutex> hold(line_->lock);
    if (!line_->has_pending) return;
    samples.swap(line_->pending);
    called_at = line_->pending_at;
    line_->has_pending = false;
  }
  const auto late = [&] { return steady_ms() - called_at > START_WITHIN_MS; };
  if (late()) {
    ++line_->dropped;
    return;
  }
  const Server server = probe_server(PROBE_MS);
  if (!answers(server) || late()) {
    ++line_->dropped;
    return;
  }
  if (!sink_) {
    // No output yet: the server may have been stalled when we first looked, or had no sink. Where
    // nothing can be asked, one look is all there is.
    if ((server == Server::unknown && line_->looked_up.load()) || !_open_output()) {
      ++line_->dropped;
      return;
    }
  }
  _start(samples, called_at);
}

void Output::finish() {
  if (release_) release_->stop();
  if (sink_) {
    const Busy busy(*line_);
    sink_->stop();
  }
  delete sink_;
  sink_ = nullptr;
  delete source_;
  source_ = nullptr;
  line_->available.store(false);
  line_->streaming.store(false);
  thread()->quit();
}

bool Output::_open_output() {
  QAudioDevice device;
  {
    const Busy busy(*line_);
    device = QMediaDevices::defaultAudioOutput();
  }
  QAudioFormat format;
  format.setSampleRate(SAMPLE_RATE);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isNull() && device.isFormatSupported(format)) {
    sink_ = new QAudioSink(device, format, this);
    source_ = new QBuffer(this);
    line_->available.store(true);
  }
  // Last, so whoever sees the look done also sees what it found.
  line_->looked_up.store(true);
  return sink_ != nullptr;
}

void Output::_start(const QByteArray& samples, std::int64_t called_at) {
  release_->stop();
  bool in_time = false;
  {
    const Busy busy(*line_);
    // One voice: the sink lets go of the old buffer before it gets the new one.
    sink_->stop();
    source_->close();
    source_->setData(samples);
    source_->open(QIODevice::ReadOnly);
    // The PulseAudio sink asks each new stream for the buffer the server granted the last one,
    // which comes back smaller every time: after a dozen tones it is down to a millisecond and
    // the voice falls silent. Asking for the same size before every start keeps it steady.
    sink_->setBufferSize(STREAM_BUFFER_BYTES);
    sink_->start(source_);
    // The server stalled between the probe and the start and answered only now: the tone is
    // stale, cut it before it is heard.
    in_time = steady_ms() - called_at <= START_WITHIN_MS;
    if (!in_time) sink_->stop();
  }
  if (!in_time || sink_->error() != QAudio::NoError) {
    line_->streaming.store(false);
    ++line_->dropped;
    return;
  }
  ++line_->started;
  line_->granted.store(sink_->bufferSize());
  line_->streaming.store(true);
  release_->start(int(samples.size() / 2 * 1000 / SAMPLE_RATE) + RELEASE_AFTER_MS);
}

void Output::_release() {
  // A finished tone's stream stays open on the server, which keeps mixing silence for it (and
  // keeps the sound card awake) until the next tone. Close it once the tone is over.
  if (!sink_ || sink_->state() != QAudio::IdleState || !source_->atEnd()) return;
  const Busy busy(*line_);
  sink_->stop();
  line_->streaming.store(false);
}

}  // namespace sound::detail
