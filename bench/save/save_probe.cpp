// Times every save of the match that a person's decisions would cause, on the thread that makes
// them, over long matches on the largest map: the record grows with every decision, so the last
// saves of a match are the dearest. Each match is played twice, the same way: once writing on
// the thread that makes the decisions (as the game did before its writer thread), once handing
// the save to the writer thread (as the game does), so both see the disk as busy as it is.
// Prints the percentiles of one save for each, and the largest file.
//   tarvel-save-probe FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "app/flow_screens.h"
#include "app/match_flow.h"
#include "clock/manual_scheduler.h"
#include "records/match_save.h"

namespace {

struct Unseen final : FlowScreens {
  void render_hud() override {}
  void open_modal(const QString&, const QStringList&, const std::vector<ModalButton>&) override {}
  void hide_modal() override {}
  void banner_show(const QString&, const QString&) override {}
  void banner_hide() override {}
  void play_cue(Cue) override {}
  void vibrate(int) override {}
  void keep_awake(bool) override {}
  void show_game() override {}
  void show_menu() override {}
  void dismiss_cue() override {}
  void queue_refit() override {}
  void report_rating(bool) override {}
};

// The UI thread's time of every save of one match (microseconds), and what the probe saw.
struct Played {
  std::vector<double> us;
  qint64 largest = 0;
  double slowest_start_ms = 0;
  bool resumes = true;  // every save read back resumed
};

void play(std::uint32_t seed, const QString& dir, bool background, Played& out) {
  const QString path = dir + "/" + records::MATCH_SAVE_FILE;
  std::mt19937 rng(7 + seed);
  clk::ManualScheduler sched;
  Unseen screens;
  records::Config config;
  config.size = "XXL";
  config.bots = 4;
  records::Stats stats;
  records::Profile player;
  records::HallEntries hall;
  records::RecordFiles files(dir + "/tarvel.cfg", dir + "/hall.json");
  if (background) files.write_in_background();
  MatchFlow flow(sched, screens, {config, stats, player, hall, files}, [seed] { return seed; });
  flow.keep_saves(path);
  flow.act(HumanAction::start(seed));
  const auto decide = [&](const HumanAction& a) {
    flow.act(a);
    QElapsedTimer t;
    t.start();
    flow.save_now();
    out.us.push_back(double(t.nsecsElapsed()) / 1000.0);
    if (out.us.size() % 100 != 0 || flow.phase() == Phase::over) return;
    // The next start reads the save and plays it again before the menu offers it; what the
    // writer still holds is on disk first (not timed).
    if (files.writer()) files.writer()->drain();
    out.largest = std::max(out.largest, QFileInfo(path).size());
    clk::ManualScheduler later;
    records::RecordFiles reading(dir + "/tarvel.cfg", dir + "/hall.json");
    MatchFlow reader(later, screens, {config, stats, player, hall, reading});
    QElapsedTimer r;
    r.start();
    reader.keep_saves(path);
    out.slowest_start_ms = std::max(out.slowest_start_ms, double(r.nsecsElapsed()) / 1e6);
    out.resumes = out.resumes && reader.resumable();
  };
  for (int guard = 0; guard < 200000 && flow.phase() != Phase::over && out.resumes; ++guard) {
    const MatchView v = flow.view();
    if (v.state->round > 80) {
      decide(HumanAction::surrender());
      break;
    }
    if (v.phase == Phase::ai) {
      sched.frame(0.05);
      continue;
    }
    if (v.phase == Phase::play) {
      const std::vector<AttackOption> options = Sim::list_attacks(*v.state, v.state->turn);
      if (options.empty() || rng() % 4 == 0) {
        decide(HumanAction::request_end());
        continue;
      }
      const AttackOption& o = options[rng() % options.size()];
      decide(HumanAction::tap(o.from));
      decide(HumanAction::tap(o.to));
      continue;
    }
    // Spending: one point at a time on a random own cell, the slowest way a person spends.
    std::vector<int> own;
    for (const Cell& c : v.state->cells)
      if (c.owner == v.state->turn && c.dice < Sim::MAX_DICE) own.push_back(c.id);
    if (v.points == 0 || own.empty())
      decide(HumanAction::request_end());
    else
      decide(HumanAction::tap(own[rng() % own.size()]));
  }
}

void print(const char* label, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::size_t(q * double(us.size() - 1))]; };
  std::printf("  %-34s p50 %6.0f us   p99 %6.0f us   max %6.0f us\n", label, at(0.5), at(0.99),
              us.back());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvel-save-probe FOLDER\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  Played on_ui;
  Played queued;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    for (const bool background : {false, true}) {
      const QString folder = dir + (background ? "/queued" : "/on-ui");
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
      play(seed, folder, background, background ? queued : on_ui);
    }
  }
  for (const Played* p : {&on_ui, &queued}) {
    if (!p->resumes || p->us.empty()) {
      std::fprintf(stderr, "save-probe: a save does not resume\n");
      return 1;
    }
  }
  std::printf(
      "save: the UI thread's time per save, %zu saves over 12 matches (XXL, 4 opponents), "
      "each match played both ways:\n",
      on_ui.us.size());
  print("written on the UI thread (before):", on_ui.us);
  print("handed to the writer thread (now):", queued.us);
  std::printf("  largest save %lld bytes, read and played again at start-up in %.1f ms at most\n",
              static_cast<long long>(std::max(on_ui.largest, queued.largest)),
              std::max(on_ui.slowest_start_ms, queued.slowest_start_ms));
  return 0;
}
