// The cues on one voice: what is heard, when, and for how long.
#include "sound/sfx.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <vector>

#include "clock/manual_scheduler.h"
#include "sound/tone.h"

using namespace sound;

namespace {

// There is no sound card here, so the test listens with a voice of its own: it notes every
// buffer with the moment it started. A buffer is heard until its end or until the next one
// cuts it, which is exactly the one-voice rule.
struct Played {
  std::int64_t at_ms;
  QByteArray samples;
};

class Ear final : public Voice {
 public:
  explicit Ear(const clk::ManualScheduler& clock, std::vector<Played>& log)
      : clock_(clock), log_(log) {}
  void play(const QByteArray& samples) override { log_.push_back({clock_.now_ms(), samples}); }

 private:
  const clk::ManualScheduler& clock_;
  std::vector<Played>& log_;
};

struct Heard {
  QByteArray samples;
  std::int64_t at_ms;
  std::int64_t for_ms;
};

std::vector<Heard> heard(const std::vector<Played>& log) {
  std::vector<Heard> out;
  for (size_t i = 0; i < log.size(); ++i) {
    const std::int64_t full = log[i].samples.size() / 2 * 1000 / SAMPLE_RATE;
    const std::int64_t cut = i + 1 < log.size() ? log[i + 1].at_ms - log[i].at_ms : full;
    out.push_back({log[i].samples, log[i].at_ms, std::min(full, cut)});
  }
  return out;
}

class SfxTest : public ::testing::Test {
 protected:
  clk::ManualScheduler clock;
  std::vector<Played> log;
  Sfx sfx{clock, std::make_unique<Ear>(clock, log)};
};

}  // namespace

TEST_F(SfxTest, EachCuePlaysItsTonesOnTime) {
  struct Tone {
    double freq, duration, volume;
    std::int64_t at_ms;
  };
  struct Case {
    const char* cue;
    void (Sfx::*call)();
    std::vector<Tone> tones;
  };
  const Case cases[] = {
      {"attack", &Sfx::attack, {{220, 0.05, 0.15, 0}}},
      {"win", &Sfx::win, {{523, 0.08, 0.18, 0}, {659, 0.1, 0.18, 70}}},
      {"lose", &Sfx::lose, {{146, 0.14, 0.18, 0}}},
      {"victory",
       &Sfx::victory,
       {{523, 0.16, 0.2, 0}, {659, 0.16, 0.2, 110}, {784, 0.16, 0.2, 220}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cue);
    log.clear();
    const std::int64_t start = clock.now_ms();
    (sfx.*c.call)();
    clock.advance(1.0, 0.001);
    ASSERT_EQ(log.size(), c.tones.size());
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].at_ms - start, c.tones[i].at_ms) << i;
      EXPECT_EQ(log[i].samples,
                tone_buffer(c.tones[i].freq, c.tones[i].duration, c.tones[i].volume))
          << i;
    }
    EXPECT_TRUE(clock.idle());
  }
}

TEST_F(SfxTest, VictoryTonesCutEachOther) {
  sfx.victory();
  clock.advance(1.0, 0.001);
  const std::vector<Heard> h = heard(log);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].samples, tone_buffer(523, 0.16, 0.2));
  EXPECT_EQ(h[0].for_ms, 110);
  EXPECT_EQ(h[1].samples, tone_buffer(659, 0.16, 0.2));
  EXPECT_EQ(h[1].for_ms, 110);
  EXPECT_EQ(h[2].samples, tone_buffer(784, 0.16, 0.2));
  EXPECT_EQ(h[2].for_ms, 160);  // the last one plays out: the cue ends 0.38 s after the call
  EXPECT_EQ(h[2].at_ms + h[2].for_ms, 380);
}

TEST_F(SfxTest, ACueCalledWhileAnotherSoundsCutsIt) {
  sfx.win();
  clock.advance(0.03, 0.001);
  sfx.attack();  // cuts win's first tone after 30 ms
  clock.advance(1.0, 0.001);
  const std::vector<Heard> h = heard(log);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].for_ms, 30);
  EXPECT_EQ(h[1].samples, tone_buffer(220, 0.05, 0.15));
  EXPECT_EQ(h[1].for_ms, 40);  // win's second tone still falls due at 70 ms and cuts attack
  EXPECT_EQ(h[2].samples, tone_buffer(659, 0.1, 0.18));
  EXPECT_EQ(h[2].at_ms, 70);
}

TEST_F(SfxTest, MuteIsReadWhenEachToneFallsDue) {
  struct Case {
    const char* what;
    bool muted_at_call;
    double switch_after;  // seconds after the call; < 0: never
    bool muted_after_switch;
    std::vector<std::int64_t> heard_at_ms;
  };
  const Case cases[] = {
      {"sound on", false, -1, false, {0, 110, 220}},
      {"muted", true, -1, true, {}},
      {"muted before the second tone", false, 0.05, true, {0}},
      {"muted between second and third", false, 0.15, true, {0, 110}},
      // Called while muted, sound switched on before the later tones fall due: they play.
      {"unmuted before the later tones", true, 0.05, false, {110, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    sfx.set_muted(c.muted_at_call);
    const std::int64_t start = clock.now_ms();
    sfx.victory();
    if (c.switch_after >= 0) {
      clock.advance(c.switch_after, 0.001);
      sfx.set_muted(c.muted_after_switch);
    }
    clock.advance(1.0, 0.001);
    std::vector<std::int64_t> at;
    for (const Played& p : log) at.push_back(p.at_ms - start);
    EXPECT_EQ(at, c.heard_at_ms);
    EXPECT_EQ(sfx.muted(), c.muted_after_switch);
  }
}

TEST(Sfx, LaterTonesAreForgottenWithTheSynth) {
  clk::ManualScheduler clock;
  std::vector<Played> log;
  {
    Sfx sfx(clock, std::make_unique<Ear>(clock, log));
    sfx.victory();
    EXPECT_EQ(clock.pending_timers(), 2u);
  }
  EXPECT_EQ(clock.pending_timers(), 0u);
  clock.advance(1.0);
  EXPECT_EQ(log.size(), 1u);
}

TEST(Sfx, WithoutAnAudioDeviceNothingFails) {
  // The platform's own output: here (offscreen, no sound server) usually none at all.
  clk::ManualScheduler clock;
  Sfx sfx(clock);
  AudioVoice voice;
  // The voice looks for its output on a thread of its own; wait until it has (the bound only
  // keeps a broken build from hanging).
  QElapsedTimer waited;
  waited.start();
  while (!voice.report().looked_up && waited.elapsed() < 20'000) QThread::msleep(2);
  EXPECT_TRUE(voice.report().looked_up);
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    EXPECT_FALSE(voice.available());
  }
  voice.play(tone_buffer(440, 0.01, 0.1));
  sfx.attack();
  sfx.win();
  sfx.lose();
  sfx.victory();
  clock.advance(1.0);
  EXPECT_TRUE(clock.idle());
}
