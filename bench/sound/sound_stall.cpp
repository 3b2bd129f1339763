// The game's sound cues with the sound server stopped under them. A heartbeat timer on the UI
// thread (every 5 ms) shows every moment the thread is held; a cue is played every 250 ms the way
// strikes call them, through Sfx on the game's scheduler.
//   tarvel-sound-stall SERVER_PID [STALL_SECONDS]
// The server must be running and reachable (PULSE_SERVER) when it starts. Phases: 3 s with the
// server running; the server stopped (SIGSTOP) for STALL_SECONDS (default 60); the server going
// on (SIGCONT), until a tone has started again (at most 10 s). Prints one line per figure.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "clock/qt_scheduler.h"
#include "sound/sfx.h"
#include "sound/voice.h"

namespace {

struct Phase {
  const char* name;
  double max_gap_ms = 0;
  double max_call_ms = 0;
  int cues = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvel-sound-stall SERVER_PID [STALL_SECONDS]\n");
    return 2;
  }
  const pid_t server = pid_t(std::atoi(argv[1]));
  const int stall_s = argc > 2 ? std::atoi(argv[2]) : 60;

  clk::QtScheduler scheduler;
  auto owned = std::make_unique<sound::AudioVoice>();
  sound::AudioVoice* voice = owned.get();
  sound::Sfx sfx(scheduler, std::move(owned));

  Phase phases[] = {{"running"}, {"stopped"}, {"resumed"}};
  int now = 0;
  QElapsedTimer clock;
  clock.start();
  qint64 last_beat_ns = clock.nsecsElapsed();
  qint64 resumed_ns = 0;
  int started_at_resume = 0;
  double back_after_ms = -1;

  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 t = clock.nsecsElapsed();
    phases[now].max_gap_ms = std::max(phases[now].max_gap_ms, double(t - last_beat_ns) / 1e6);
    last_beat_ns = t;
    if (now == 2 && back_after_ms < 0 && voice->report().started > started_at_resume) {
      back_after_ms = double(t - resumed_ns) / 1e6;
      QCoreApplication::quit();
    }
  });
  heartbeat.start(5);

  int cue = 0;
  QTimer cues;
  cues.setTimerType(Qt::PreciseTimer);
  QObject::connect(&cues, &QTimer::timeout, [&] {
    QElapsedTimer call;
    call.start();
    // The cues of a match in turn: a strike, a capture, a lost and a won match.
    switch (cue++ % 4) {
      case 0:
        sfx.attack();
        break;
      case 1:
        sfx.win();
        break;
      case 2:
        sfx.lose();
        break;
      default:
        sfx.victory();
        break;
    }
    phases[now].max_call_ms = std::max(phases[now].max_call_ms, double(call.nsecsElapsed()) / 1e6);
    ++phases[now].cues;
  });
  cues.start(250);

  QTimer::singleShot(3000, [&] {
    ::kill(server, SIGSTOP);
    now = 1;
    last_beat_ns = clock.nsecsElapsed();
  });
  QTimer::singleShot(3000 + stall_s * 1000, [&] {
    started_at_resume = voice->report().started;
    ::kill(server, SIGCONT);
    resumed_ns = clock.nsecsElapsed();
    now = 2;
    last_beat_ns = resumed_ns;
  });
  QTimer::singleShot(3000 + stall_s * 1000 + 10'000, [&] { QCoreApplication::quit(); });
  app.exec();
  ::kill(server, SIGCONT);

  for (const Phase& p : phases) {
    std::printf("%s: max heartbeat gap %.1f ms, slowest cue call %.3f ms over %d cues\n", p.name,
                p.max_gap_ms, p.max_call_ms, p.cues);
  }
  const sound::VoiceReport r = voice->report();
  std::printf("sound back after resume: %.0f ms\n", back_after_ms);
  std::printf(
      "tones: %d started, %d dropped, %d cut before start; device threads left behind: %d\n",
      r.started, r.dropped, r.superseded, r.replaced);
  return back_after_ms < 0 ? 1 : 0;
}
