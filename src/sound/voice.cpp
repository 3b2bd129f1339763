#include "sound/voice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include "sound/tone.h"

namespace sound {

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
  sink_->start(source_);
}

}  // namespace sound
