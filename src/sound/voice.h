#pragma once
// One playback channel: a new buffer stops the one that is playing.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QAudioSink;
class QBuffer;

namespace sound {

class Voice {
 public:
  virtual ~Voice() = default;
  // Plays 16-bit mono samples at SAMPLE_RATE from their start, cutting whatever played before.
  virtual void play(const QByteArray& samples) = 0;
};

// The platform's default audio output. Without one (a server, a headless test run) it stays
// silent and every call simply does nothing.
class AudioVoice final : public QObject, public Voice {
  Q_OBJECT
 public:
  explicit AudioVoice(QObject* parent = nullptr);
  ~AudioVoice() override;

  bool available() const { return sink_ != nullptr; }
  void play(const QByteArray& samples) override;

 private:
  QAudioSink* sink_ = nullptr;
  QBuffer* source_ = nullptr;
  // Closes the stream once the last tone has surely played out.
  QTimer release_;
};

}  // namespace sound
