// The game's own start-up, timed to the first paint of the menu, then it quits. It starts exactly
// what `tarvel` starts (the same run_game), and prints two figures on one line:
//   first-paint-ms <since launch> <since main>
// "since launch" counts from TARVEL_PROBE_LAUNCH_NS (Unix time in ns, set by the script just
// before it starts the probe), so it includes loading the program and its libraries.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

#include "ui/game_app.h"
#include "ui/main.h"

namespace {

double unix_ms_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer since_main;
  since_main.start();
  const double launch_ms = qEnvironmentVariable("TARVEL_PROBE_LAUNCH_NS").toDouble() / 1e6;
  return ui::run_game(argc, argv, [&](ui::Main& main) {
    QObject::connect(&main, &ui::Main::menu_painted, &main, [&] {
      const double from_launch = launch_ms > 0 ? unix_ms_now() - launch_ms : -1;
      std::printf("first-paint-ms %.1f %.1f\n", from_launch, since_main.nsecsElapsed() / 1e6);
      std::fflush(stdout);
      QApplication::quit();
    });
  });
}
