// The tone buffers, sample by sample.
#include "sound/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sound;

namespace {

struct ToneCase {
  const char* cue;
  double freq, duration, volume;
  int samples;
};

// Every tone the cues play.
const ToneCase TONES[] = {
    {"attack", 220, 0.05, 0.15, 1102},   {"win 1", 523, 0.08, 0.18, 1764},
    {"win 2", 659, 0.1, 0.18, 2205},     {"lose", 146, 0.14, 0.18, 3087},
    {"victory 1", 523, 0.16, 0.2, 3528}, {"victory 2", 659, 0.16, 0.2, 3528},
    {"victory 3", 784, 0.16, 0.2, 3528},
};

// The reference formula, written out once more in the plainest way.
int expected_sample(double freq, double volume, int n, int i) {
  const double envelope = 1.0 - double(i) / n;
  const double value = std::sin(2 * std::numbers::pi * freq * i / 22050.0) * envelope * volume;
  return int(std::trunc(std::clamp(value, -1.0, 1.0) * 32767));
}

}  // namespace

TEST(Tone, EveryCueToneHasItsLengthAndShape) {
  for (const ToneCase& t : TONES) {
    SCOPED_TRACE(t.cue);
    const QByteArray b = tone_buffer(t.freq, t.duration, t.volume);
    ASSERT_EQ(tone_samples(t.duration), t.samples);
    ASSERT_EQ(b.size(), 2 * t.samples);
    // The sine starts at 0.
    EXPECT_EQ(b.at(0), 0);
    EXPECT_EQ(b.at(1), 0);
    // The last sample still carries an envelope of 1/n.
    const int last = t.samples - 1;
    EXPECT_EQ(sample_at(b, last), expected_sample(t.freq, t.volume, t.samples, last));
    const double last_value = std::sin(2 * std::numbers::pi * t.freq * last / 22050.0) *
                              (1.0 / t.samples) * t.volume * 32767;
    EXPECT_EQ(sample_at(b, last), int(std::trunc(last_value)));
    int peak = 0;
    for (int i = 0; i < t.samples; ++i) {
      ASSERT_EQ(sample_at(b, i), expected_sample(t.freq, t.volume, t.samples, i)) << i;
      peak = std::max(peak, std::abs(sample_at(b, i)));
    }
    // At these volumes the clamp never bites: the loudest sample is far from full scale.
    EXPECT_LE(peak, int(t.volume * 32767));
  }
}

TEST(Tone, SamplesAreLittleEndianTwosComplement) {
  // 5512.5 Hz: a quarter of the sample rate, so sample 1 sits on the crest and sample 3 in the
  // trough of the wave, easy to check by hand.
  const QByteArray b = tone_buffer(22050.0 / 4, 1.0, 0.5);
  const int up = int(std::trunc(1.0 * (1.0 - 1.0 / 22050) * 0.5 * 32767));  // 16383
  const int down = -int(std::trunc(1.0 * (1.0 - 3.0 / 22050) * 0.5 * 32767));
  EXPECT_EQ(sample_at(b, 1), up);
  EXPECT_EQ(static_cast<unsigned char>(b.at(2)), up & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(b.at(3)), (up >> 8) & 0xFF);
  EXPECT_EQ(sample_at(b, 3), down);
  const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(down));
  EXPECT_EQ(static_cast<unsigned char>(b.at(6)), bits & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(b.at(7)), bits >> 8);
}

TEST(Tone, ShortAndLoudEdges) {
  // Shorter than one sample still gives one sample, and that one is silent.
  for (const double d : {0.0, 0.00001, 1.0 / 22050 - 1e-9}) {
    EXPECT_EQ(tone_samples(d), 1) << d;
    EXPECT_EQ(tone_buffer(440, d, 1.0), QByteArray(2, '\0')) << d;
  }
  // Far too loud: every sample is clamped to full scale, never wrapped around.
  const QByteArray loud = tone_buffer(22050.0 / 4, 1.0, 50.0);
  EXPECT_EQ(sample_at(loud, 1), 32767);
  EXPECT_EQ(sample_at(loud, 3), -32767);
}
