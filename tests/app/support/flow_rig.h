#pragma once
// What the flow's tests stand on: a recorder behind the flow's seam (it keeps what the screens
// were asked to show), the manual scheduler, the player's records saved into a temporary
// folder, and small builders of fixed maps.
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <vector>

#include "app/flow_screens.h"
#include "app/match_flow.h"
#include "clock/manual_scheduler.h"
#include "records/history.h"
#include "records/record_files.h"
#include "records/store.h"
#include "rules/sim.h"

class RecordingScreens final : public FlowScreens {
 public:
  MatchFlow* flow = nullptr;
  const records::Stats* stats = nullptr;

  // What is showing now.
  bool modal = false;
  QString title;
  QStringList lines;
  std::vector<ModalButton> buttons;
  bool banner = false;
  QStringList banner_lines;
  bool awake = false;

  // What was asked for, in order.
  std::vector<Cue> cues;
  std::vector<int> vibrations;
  std::vector<QString> titles;  // every dialog the flow opened
  std::vector<bool> reports;
  int renders = 0;
  int banners_shown = 0;
  int dismissed_cues = 0;
  int refits = 0;
  int shown_game = 0;
  int shown_menu = 0;

  void render_hud() override { ++renders; }
  void open_modal(const QString& t, const QStringList& l,
                  const std::vector<ModalButton>& b) override {
    modal = true;
    title = t;
    lines = l;
    buttons = b;
    titles.push_back(t);
  }
  void hide_modal() override { modal = false; }
  void banner_show(const QString& line1, const QString& line2) override {
    banner = true;
    banner_lines = {line1, line2};
    ++banners_shown;
  }
  void banner_hide() override { banner = false; }
  void play_cue(Cue cue) override { cues.push_back(cue); }
  void vibrate(int ms) override { vibrations.push_back(ms); }
  void keep_awake(bool on) override { awake = on; }
  void show_game() override {
    ++shown_game;
    modal = false;
  }
  void show_menu() override;
  void dismiss_cue() override { ++dismissed_cues; }
  void queue_refit() override { ++refits; }
  void report_rating(bool won) override { reports.push_back(won); }

  // Main's pause dialog, as Main opens it (through the flow): any dialog replaces the stall
  // offer.
  void open_pause();
  // The record line of the result dialog, from the counters as they are now.
  QString record_line() const;
  // The texts of the buttons showing.
  QStringList button_texts() const;
};

struct FlowRig {
  QTemporaryDir dir;
  clk::ManualScheduler sched;
  records::Config config;
  records::Stats stats;
  records::Profile player;
  records::HallEntries hall;
  records::RecordFiles files{dir.filePath("tarvel.cfg"), dir.filePath("hall.json")};
  RecordingScreens screens;
  std::uint32_t next_random = 0x1234567u;
  MatchFlow flow;

  FlowRig();
  QString store_path() const { return dir.filePath("tarvel.cfg"); }
  QString hall_path() const { return dir.filePath("hall.json"); }

  // Begins a prepared match from a fixed state (the flow's own prepared start: journal empty,
  // the stall memory the given captures).
  void load(MatchState state, std::vector<Flip> flips = {});
  // Cells of a fixed map.
  const MatchState& s() const { return *flow.view().state; }
  int dice(int id) const { return s().cells[id].dice; }
  int owner(int id) const { return s().cells[id].owner; }
};

struct CellAt {
  int q;
  int r;
  int owner;
  int dice;
};

// A state from explicit cells; `draws` are the generator's values in order, repeated from the
// start when used up (below 0.5: swing -1, from 0.5: swing +1).
MatchState fixed_map(std::initializer_list<CellAt> cells, std::vector<double> draws = {0.9},
                     int players = 0, int first_turn = 0, bool fog = false,
                     const char* level = "easy");
// Cells in one row at (0, 0), (1, 0), ...: each {owner, dice}.
MatchState row_map(std::initializer_list<std::pair<int, int>> cells,
                   std::vector<double> draws = {0.9}, int players = 0, int first_turn = 0,
                   bool fog = false, const char* level = "easy");

inline constexpr double DOWN = 0.1;
inline constexpr double UP = 0.9;
