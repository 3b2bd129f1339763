#pragma once
// The match flow: one match from its start to its result. It holds the match state and every
// variable the game screen, the board and the hints read; it runs the human's turn actions, the
// computer turns (one strike at a time, paced on the scheduler) and the stall offer, and it
// reaches the screens only through FlowScreens.
//
// Every decision of the person at the device enters through act(), and only there, so that a
// match can be recorded and replayed: the same seed and the same actions give the same match.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/flow_screens.h"
#include "clock/scheduler.h"
#include "records/history.h"
#include "records/record_files.h"
#include "records/store.h"
#include "rules/ai.h"
#include "rules/sim.h"

enum class Phase { menu, play, spend, ai, over };

// "menu", "play", "spend", "ai" or "over".
QString phase_name(Phase phase);

// One decision of the human. `cell` is used by tap and hold (-1: a tap beside the map); `seed`
// by start (-1 draws a fresh one; the action handed to MatchFlow::on_act carries the seed that
// was drawn, so a recording replays the same map).
struct HumanAction {
  enum class Kind {
    start,  // "Начать партию", "Новая карта" (seed -1), "Та же карта" (the old seed)
    tap,    // a tap on the board: select, strike, or place one point
    hold,   // a hold on a cell while spending: fill it up to nine
    undo,   // take the last placed point back
    auto_spend,     // spread the remaining points at random
    request_end,    // the end button or Enter; during a computer turn, the speed-up
    accept_stall,   // "Закончить" in the stall offer
    decline_stall,  // "Играть дальше", Esc or closing while the stall offer shows
    surrender,      // "Сдаться" in the pause dialog
  };
  Kind kind = Kind::tap;
  int cell = -1;
  std::int64_t seed = -1;

  static HumanAction start(std::int64_t seed = -1) { return {Kind::start, -1, seed}; }
  static HumanAction tap(int cell) { return {Kind::tap, cell, -1}; }
  static HumanAction hold(int cell) { return {Kind::hold, cell, -1}; }
  static HumanAction undo() { return {Kind::undo, -1, -1}; }
  static HumanAction auto_spend() { return {Kind::auto_spend, -1, -1}; }
  static HumanAction request_end() { return {Kind::request_end, -1, -1}; }
  static HumanAction accept_stall() { return {Kind::accept_stall, -1, -1}; }
  static HumanAction decline_stall() { return {Kind::decline_stall, -1, -1}; }
  static HumanAction surrender() { return {Kind::surrender, -1, -1}; }

  bool operator==(const HumanAction&) const = default;
};

// The player's records, owned by Main, and where the flow writes them at the end of a match.
struct FlowRecords {
  records::Config& config;
  records::Stats& stats;
  records::Profile& player;
  records::HallEntries& hall_entries;
  records::RecordFiles& files;
};

class MatchFlow {
 public:
  static constexpr int LOG_LIMIT = 14;
  static constexpr int FLIP_LIMIT = 12;
  static constexpr double BANNER_SECONDS = 0.98;
  static constexpr double AI_PAUSE_SECONDS = 0.34;
  static constexpr double AI_DIALOG_CHECK_SECONDS = 0.08;
  static constexpr int VIBRATE_CAPTURE_MS = 12;
  static constexpr int VIBRATE_STRIKE_MS = 8;

  // A fresh 32-bit value from the platform's general random source (never the match's own).
  using RandomSource = std::function<std::uint32_t()>;

  // Without `fresh`, QRandomGenerator::system() supplies the seeds of new matches.
  MatchFlow(clk::Scheduler& scheduler, FlowScreens& screens, FlowRecords records,
            RandomSource fresh = {});
  ~MatchFlow();
  MatchFlow(const MatchFlow&) = delete;
  MatchFlow& operator=(const MatchFlow&) = delete;

  // ---- The one way in for the human's decisions.
  void act(const HumanAction& action);
  // Called with every action act() receives, before it is carried out (a start carries its
  // drawn seed). For recording a match; empty by default.
  std::function<void(const HumanAction&)> on_act;

  // ---- Called by Main.
  // The first step of Main's `_show_menu`: a running computer turn stops, phase "menu".
  void _enter_menu();
  // The dialog sheet's closing rule: ignored in "over"; declines an open stall offer;
  // otherwise hides the sheet and looks for a stall offer that waited behind the dialog.
  void _close_modal();
  // Carries out the dialog acts that belong to the match ("again", "same", "stall-yes",
  // "stall-no", "surrender", "menu") and returns true; any other act returns false for Main's
  // own dispatcher.
  bool _match_act(const QString& act);
  // Every dialog that opens replaces the stall offer: Main calls this from its `_open_modal`.
  void _note_modal_opened() { stall_open = false; }

  // ---- The match lifecycle.
  void _begin_turn();
  void _finish_turn();
  bool _over_check();
  // `how`: "" (elimination or surrender), "stall" or "draw". A match concludes once.
  void _conclude(int winner_id, const QString& how = QString());

  // ---- Turn actions, shared by the human's and the computer's strikes.
  bool _has_room() const;
  bool _handoff_if_full();
  bool _place_spoil(int cell_id);
  int _fill_to_max(int cell_id);
  void _keep_focus(const AttackResult& result);
  bool _battle_visible(int from_id, int to_id) const;
  QString _battle_line(const AttackResult& result) const;
  void _show_banner(const AttackResult& result);
  void _hide_banner(int token);
  // The banner's two lines for a strike just made (reads the cells as they are now).
  QStringList _banner_text(const AttackResult& result) const;

  // ---- The computer turn runner.
  void _run_ai();

  // ---- The stall offer.
  void _note_flip(const AttackResult& result);
  void _offer_stall();

  // ---- Texts.
  // The seed as the player sees it: its low 32 bits in lowercase base 36.
  static QString _base36(std::int64_t n);
  // "очко", "очка" or "очков", agreeing with n.
  static QString _points_word(int n);

  // ---- What the game screen, the board and the hints read.
  std::optional<MatchState> state;  // none until the first match; replaced whole by the next
  Phase phase = Phase::menu;
  int selection = -1;
  int holder = 0;
  int points = 0;
  std::vector<int> spent;
  QStringList log_lines;  // newest first, at most LOG_LIMIT
  std::vector<Flip> flips;
  QString stall_muted;
  bool stall_open = false;
  int stall_leader = -1;
  bool stall_tied = false;
  int ai_token = 0;
  bool skip_ai = false;
  int _banner_token = 0;
  QString cue_dismissed;  // the game screen's cue memory; emptied at every human turn start

  records::Config& config;
  records::Stats& stats;
  records::Profile& player;
  records::HallEntries& hall_entries;

  // Whether the colour on turn is a human seat.
  bool human_on_turn() const;

 private:
  // The human's decisions: reached only through act().
  void _start_game(std::int64_t seed);
  void _on_tap(int cell_id);
  void _on_hold(int cell_id);
  void _undo();
  void _auto_spend();
  void _request_end();
  void _try_attack(int from_id, int to_id);
  void _accept_stall();
  void _decline_stall();
  void _surrender();

  std::int64_t _fresh_seed() const;
  void _log(const QString& line);
  void _open_modal(const QString& title, const QStringList& lines,
                   const std::vector<ModalButton>& buttons);
  void _remember_hall(bool won);
  void _save_store();
  QString _level_key() const;
  // Both cells of a strike's result lie on the current map.
  bool _strike_on_map(const AttackResult& result) const;

  // One run of a computer turn: the loop, its 0.08 s check while a dialog shows, and its
  // 0.34 s pause counted down frame by frame. Each resumption checks the run's token first.
  void _ai_loop(int token, int colour);
  void _ai_pause(int token, int colour, double left);
  bool _ai_current(int token, int colour) const;

  clk::Scheduler& scheduler_;
  FlowScreens& screens_;
  records::RecordFiles& files_;
  RandomSource fresh_;
  // Callbacks left on the scheduler hold a weak copy: once the flow is gone they do nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
