#pragma once
// The voice's device thread: the half of AudioVoice that talks to the audio system. Internal to
// the sound library.
#include <QByteArray>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QAudioSink;
class QBuffer;
class QTimer;

namespace sound::detail {

// Milliseconds on the steady clock: the device deadlines are real time, not the game's scheduler
// (which belongs to the caller's thread).
std::int64_t steady_ms();

// What the caller's thread and the device thread share. The lock guards only the hand-over of a
// tone; nobody holds it while the sink talks to the server.
struct Line {
  std::mutex lock;
  QByteArray pending;           // guarded by lock
  std::int64_t pending_at = 0;  // guarded by lock: when play() was called for it
  bool has_pending = false;     // guarded by lock

  std::atomic<bool> wake_posted{false};
  // When the device thread entered its current call into the audio system; 0: in none.
  std::atomic<std::int64_t> busy_since{0};

  std::atomic<bool> looked_up{false};
  std::atomic<bool> available{false};
  std::atomic<int> started{0};
  std::atomic<int> dropped{0};
  std::atomic<int> superseded{0};
  std::atomic<qsizetype> granted{0};
  std::atomic<bool> streaming{false};
};

class Output final : public QObject {
 public:
  explicit Output(std::shared_ptr<Line> line) : line_(std::move(line)) {}

  // On the device thread, once: looks for the output.
  void begin();
  // On the device thread: plays the newest tone handed over, if it can still start in time.
  void take();
  // On the device thread, last: closes the stream and ends the thread.
  void finish();

 private:
  bool _open_output();
  void _start(const QByteArray& samples, std::int64_t called_at);
  void _release();

  std::shared_ptr<Line> line_;
  QAudioSink* sink_ = nullptr;
  QBuffer* source_ = nullptr;
  QTimer* release_ = nullptr;
};

}  // namespace sound::detail
