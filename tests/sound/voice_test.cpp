// The voice on a real sound server: a PulseAudio server of the test's own with a null sink. Where
// none can be started the tests are skipped.
#include "sound/voice.h"

#include <gtest/gtest.h>

#include <QAudioSink>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/tone.h"
#include "support/pulse_server.h"

using namespace sound;
using sound::testing::PulseServer;

namespace {

// Waits for the voice's own thread to get somewhere. The bound only keeps a broken build from
// hanging; on any machine the wait ends long before it.
constexpr int PATIENCE_MS = 20'000;

bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > PATIENCE_MS) return false;
    QThread::msleep(2);
  }
  return true;
}

// Tones the voice has dealt with one way or another.
int handled(const VoiceReport& r) {
  return r.started + r.dropped + r.superseded;
}

// Plays `tone` until the server has taken one more tone. A loaded machine may make the server
// answer the voice too late now and then, and such a tone is dropped by design: another try is
// then the player's next strike.
bool play_until_started(AudioVoice& voice, const QByteArray& tone) {
  const int before = voice.report().started;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int seen = handled(voice.report());
    voice.play(tone);
    if (!wait_until([&] { return handled(voice.report()) > seen; })) return false;
    if (voice.report().started > before) return true;
  }
  return false;
}

class VoiceOnServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new PulseServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->running()) GTEST_SKIP() << server_->why_not().toStdString();
  }
  static PulseServer* server_;
};

PulseServer* VoiceOnServer::server_ = nullptr;

const QByteArray ATTACK = tone_buffer(220, 0.05, 0.15);

}  // namespace

TEST_F(VoiceOnServer, EveryToneGetsTheSameStreamBuffer) {
  AudioVoice voice;
  ASSERT_TRUE(wait_until([&] { return voice.report().looked_up; }));
  ASSERT_TRUE(voice.available());
  // A match plays dozens of cues in a row. Each play opens a fresh stream on the server; the
  // buffer the server grants must not dwindle from one stream to the next, or after a dozen
  // strikes the tones come out as clicks and then not at all.
  std::vector<qsizetype> granted;
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(play_until_started(voice, ATTACK)) << i;
    granted.push_back(voice.report().granted);
  }
  EXPECT_GT(granted.front(), 0);
  EXPECT_EQ(granted, std::vector<qsizetype>(granted.size(), granted.front()));
}

TEST_F(VoiceOnServer, AFinishedTonesStreamIsClosed) {
  // An open stream keeps the server mixing silence for it (and a real sound card awake) until
  // the next tone; once a tone has played out, its stream goes.
  AudioVoice voice;
  ASSERT_TRUE(play_until_started(voice, ATTACK));
  EXPECT_TRUE(voice.report().streaming);
  EXPECT_TRUE(wait_until([&] { return !voice.report().streaming; }));
  // The next tone opens a fresh one.
  ASSERT_TRUE(play_until_started(voice, ATTACK));
  EXPECT_TRUE(voice.report().streaming);
}

TEST_F(VoiceOnServer, AStoppedServerNeverHoldsTheCallerAndSoundComesBack) {
  struct Case {
    const char* what;
    bool stopped_before_the_voice;
  };
  const Case cases[] = {
      {"the server stops during the session", false},
      {"the server is stopped when the game starts", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AudioVoice> voice;
    if (!c.stopped_before_the_voice) {
      voice = std::make_unique<AudioVoice>();
      ASSERT_TRUE(play_until_started(*voice, ATTACK));
    }

    server_->stop();
    // Should a call wait for the server, it would wait until the server answers, which a stopped
    // server never does: the guard lets it go on after a while and the test fails. The guard
    // times nothing that depends on this machine's speed.
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    bool rescued = false;
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) {
        rescued = true;
        server_->resume();
      }
    });
    if (!voice) voice = std::make_unique<AudioVoice>();
    const VoiceReport before = voice->report();
    constexpr int CUES = 8;
    for (int i = 0; i < CUES; ++i) voice->play(ATTACK);
    {
      const std::lock_guard<std::mutex> lock(m);
      returned = true;
    }
    cv.notify_one();
    guard.join();
    EXPECT_FALSE(rescued) << "a call waited for the stopped server";
    // The voice never gave the caller's thread a sink to block in.
    EXPECT_TRUE(voice->findChildren<QAudioSink*>().isEmpty());

    // Every cue of the stall is dealt with while the server is still stopped, and none of them
    // is played: not now, and not late once the server answers again.
    ASSERT_TRUE(wait_until([&] { return handled(voice->report()) == handled(before) + CUES; }));
    VoiceReport during = voice->report();
    EXPECT_EQ(during.started, before.started);
    EXPECT_GE(during.dropped, before.dropped + 1);

    server_->resume();
    ASSERT_TRUE(play_until_started(*voice, ATTACK));
    EXPECT_TRUE(voice->available());
    EXPECT_EQ(voice->report().replaced, 0);
  }
}
