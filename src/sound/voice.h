#pragma once
// One playback channel: a new buffer stops the one that is playing.
#include <QByteArray>
#include <QObject>
#include <QtGlobal>
#include <memory>

class QThread;

namespace sound {

class Voice {
 public:
  virtual ~Voice() = default;
  // Plays 16-bit mono samples at SAMPLE_RATE from their start, cutting whatever played before.
  virtual void play(const QByteArray& samples) = 0;
};

// What the voice has done so far, for tests and the benchmark.
struct VoiceReport {
  bool looked_up = false;  // the output has been looked for at least once
  bool available = false;  // an output was found and the voice has a sink on it
  int started = 0;         // tones the server took in time
  int dropped = 0;         // tones not played: no output, or the server did not take them in time
  int superseded = 0;      // tones cut by a newer one before the voice got to them
  qsizetype granted = 0;   // the stream buffer, in bytes, granted to the last tone started
  bool streaming = false;  // a tone's stream is open on the server (playing, or just played)
  int replaced = 0;        // device threads left behind, stuck for good inside the sink
};

namespace detail {
struct Line;
class Output;
}  // namespace detail

// The platform's default audio output. Every call into the audio system (looking for the device,
// opening and closing streams) runs on a thread of the voice's own: a sound server that stalls
// holds that thread, never the caller's. play() only hands the buffer over; a tone the server
// cannot start in time is dropped, and the voice plays again once the server answers. Without an
// output (a server, a headless test run) it stays silent and every call simply does nothing.
class AudioVoice final : public QObject, public Voice {
  Q_OBJECT
 public:
  explicit AudioVoice(QObject* parent = nullptr);
  ~AudioVoice() override;

  // False until the device thread has found an output (it looks for one as soon as it starts).
  bool available() const { return report().available; }
  void play(const QByteArray& samples) override;

  VoiceReport report() const;

 private:
  void _spawn();
  void _leave_behind();

  std::shared_ptr<detail::Line> line_;
  detail::Output* output_ = nullptr;
  QThread* thread_ = nullptr;
  VoiceReport earlier_;  // what the threads left behind had done
};

}  // namespace sound
