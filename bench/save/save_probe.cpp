// Times every save of the match that a person's decisions would cause, on the thread that makes
// them, over long matches on the largest map: the record grows with every decision, so the last
// saves of a match are the dearest. Prints the percentiles of one save and the largest file.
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
  void _render_hud() override {}
  void _open_modal(const QString&, const QStringList&, const std::vector<ModalButton>&) override {}
  void _hide_modal() override {}
  void _banner_show(const QString&, const QString&) override {}
  void _banner_hide() override {}
  void _play_cue(Cue) override {}
  void _vibrate(int) override {}
  void _keep_awake(bool) override {}
  void _show_game() override {}
  void _show_menu() override {}
  void _dismiss_cue() override {}
  void _queue_refit() override {}
  void _report_rating(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvel-save-probe FOLDER\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  const QString path = dir + "/" + records::MATCH_SAVE_FILE;

  std::vector<double> us;
  qint64 largest = 0;
  double slowest_start_ms = 0;
  std::mt19937 rng(7);
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    clk::ManualScheduler sched;
    Unseen screens;
    records::Config config;
    config.size = "XXL";
    config.bots = 4;
    records::Stats stats;
    records::Profile player;
    records::HallEntries hall;
    records::RecordFiles files(dir + "/tarvel.cfg", dir + "/hall.json");
    MatchFlow flow(sched, screens, {config, stats, player, hall, files}, [seed] { return seed; });
    flow.keep_saves(path);
    flow.act(HumanAction::start(seed));
    bool resumes = true;  // every save read back so far resumed
    const auto decide = [&](const HumanAction& a) {
      flow.act(a);
      QElapsedTimer t;
      t.start();
      flow.save_now();
      us.push_back(double(t.nsecsElapsed()) / 1000.0);
      largest = std::max(largest, QFileInfo(path).size());
      if (us.size() % 100 != 0 || flow.phase() == Phase::over) return;
      // The next start reads the save and plays it again before the menu offers it.
      clk::ManualScheduler later;
      MatchFlow reader(later, screens, {config, stats, player, hall, files});
      QElapsedTimer r;
      r.start();
      reader.keep_saves(path);
      slowest_start_ms = std::max(slowest_start_ms, double(r.nsecsElapsed()) / 1e6);
      resumes = resumes && reader.resumable();
    };
    for (int guard = 0; guard < 200000 && flow.phase() != Phase::over; ++guard) {
      const MatchView v = flow.view();
      if (v.state->round > 80) {
        decide(HumanAction::surrender());
        break;
      }
      if (!resumes) {
        std::fprintf(stderr, "save-probe: a save does not resume\n");
        return 1;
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
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::size_t(q * double(us.size() - 1))]; };
  std::printf(
      "save: %zu saves over 12 matches (XXL, 4 opponents): p50 %.0f us, p99 %.0f us, max %.0f "
      "us; largest save %lld bytes, read and played again at start-up in %.1f ms at most\n",
      us.size(), at(0.5), at(0.99), us.back(), static_cast<long long>(largest), slowest_start_ms);
  return 0;
}
