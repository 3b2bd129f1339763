// The voice on a real audio output. Where there is none (CI, headless) these tests are skipped;
// on a desktop, or with a sound server running a null sink, they talk to the real server.
#include "sound/voice.h"

#include <gtest/gtest.h>

#include <QAudioSink>
#include <vector>

#include "sound/tone.h"

using namespace sound;

TEST(AudioVoice, EveryToneGetsTheSameStreamBuffer) {
  AudioVoice voice;
  if (!voice.available()) GTEST_SKIP() << "no audio output here";
  const auto* sink = voice.findChild<QAudioSink*>();
  ASSERT_NE(sink, nullptr);
  // A match plays dozens of cues in a row. Each play opens a fresh stream on the server; the
  // buffer the server grants must not dwindle from one stream to the next, or after a dozen
  // strikes the tones come out as clicks and then not at all.
  const QByteArray attack = tone_buffer(220, 0.05, 0.15);
  std::vector<qsizetype> granted;
  for (int i = 0; i < 24; ++i) {
    voice.play(attack);
    EXPECT_EQ(sink->error(), QAudio::NoError) << i;
    EXPECT_EQ(sink->state(), QAudio::ActiveState) << i;
    granted.push_back(sink->bufferSize());
  }
  EXPECT_GT(granted.front(), 0);
  EXPECT_EQ(granted, std::vector<qsizetype>(granted.size(), granted.front()));
}
