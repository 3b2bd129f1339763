#include "sound/voice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include "sound/tone.h"

namespace sound {

namespace {

// The sound server's playback buffer for each tone: large enough to ride out a busy frame on the
// UI thread, small enough that a cue starts without a noticeable lag.
constexpr qsizetype STREAM_BUFFER_BYTES = 2 * SAMPLE_RATE / 10;  // 0.1 s of mono 16-bit

// How long after a tone's last sample its stream is closed: the server may still hold up to a
// buffer of it, plus its own output latency.
constexpr int RELEASE_AFTER_MS = 500;

}  // namespace

AudioVoice::AudioVoice(QObject* parent) : QObject(parent) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(SAMPLE_RATE);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  sink_ = new QAudioSink(device, format, this);
  source_ = new QBuffer(this);
  // A finished tone's stream stays open on the server, which keeps mixing silence for it (and
  // keeps the sound card awake) until the next tone. Close it once the tone is over.
  release_.setSingleShot(true);
  connect(&release_, &QTimer::timeout, this, [this] {
    if (sink_->state() == QAudio::IdleState && source_->atEnd()) sink_->stop();
  });
}

AudioVoice::~AudioVoice() {
  if (sink_) sink_->stop();
}

void AudioVoice::play(const QByteArray& samples) {
  if (!sink_) return;
  // One voice: the sink lets go of the old buffer before it gets the new one.
  sink_->stop();
  source_->close();
  source_->setData(samples);
  source_->open(QIODevice::ReadOnly);
  // The PulseAudio sink asks each new stream for the buffer the server granted the last one,
  // which comes back smaller every time: after a dozen tones it is down to a millisecond and the
  // voice falls silent. Asking for the same size before every start keeps it steady.
  sink_->setBufferSize(STREAM_BUFFER_BYTES);
  sink_->start(source_);
  release_.start(int(samples.size() / 2 * 1000 / SAMPLE_RATE) + RELEASE_AFTER_MS);
}

}  // namespace sound
