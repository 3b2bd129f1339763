#pragma once
// The match flow: one match from its start to its result, paced for a person. The engine's
// Match plays it (the human's turn actions, each computer step, the ends of turns, the stall
// watcher); the flow adds only time (the pause between computer strikes, the wait behind a
// dialog, the speed-up, the battle banner's time) and what it tells the screens, through
// FlowScreens. The screens read the match through view(), never the flow's own state.
//
// Every decision of the person at the device enters through act(), and only there, so that a
// match can be recorded and replayed: the same seed and the same actions give the same match
// (record() holds them, each with its moment, for Replay::play).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/flow_screens.h"
#include "app/match_end.h"
#include "app/match_saves.h"
#include "app/match_texts.h"
#include "app/match_view.h"
#include "clock/scheduler.h"
#include "records/history.h"
#include "records/match_save.h"
#include "records/record_files.h"
#include "records/store.h"
#include "rules/map_code.h"
#include "rules/match.h"
#include "rules/replay.h"

class MatchFlow : public MatchViews {
 public:
  static constexpr int LOG_LIMIT = 14;
  static constexpr int FLIP_LIMIT = StallWatch::FLIP_LIMIT;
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
  // Asked first of every action act() receives: false holds it back (the map of the day sends
  // each decision to the portal and carries it out only once the answer came). Empty: all pass.
  std::function<bool(const HumanAction&)> gate;

  // ---- The other way to begin: a prepared match (a fixed scenario, a resumed match) and the
  // captures remembered so far. Shown as a new match is, with an empty journal.
  void begin_prepared(MatchState state, std::vector<Flip> flips = {});
  // A match already under way that `record` (its setup and the decisions so far) replays: shown
  // where it stands, with its journal, its points and an open stall offer; a computer turn goes
  // on. The saved match resumes through here.
  void begin_prepared(Match match, MatchRecord record);

  // ---- The map of the day. Its attempt is played on the portal, which holds what the save
  // would: no save is kept of it here, no report goes (the portal rated it), and its end is
  // kept at the day's level. `result_lines` adds its lines to the result dialog (the place on
  // the day's board). `begun`: the match is under way already and only goes on.
  struct DailyEnd {
    std::function<QStringList()> result_lines;
  };
  void begin_daily(Match match, bool begun, DailyEnd end);
  bool daily() const { return daily_.has_value(); }
  // A match of `setup` played here from its start (the day's map as practice, with a play seed
  // of this device's own). It keeps no save: the save's form has no room for a play seed.
  void start_setup(const MatchSetup& setup);

  // ---- The saved match: the current match's record, kept on disk so that a game that was
  // killed or closed mid-match can go on. Without a path (the default) the flow keeps none.
  static constexpr double SAVE_SECONDS = MatchSaves::SAVE_SECONDS;
  // Keeps the saves at `path` from now on, and reads the one there: a save that replays to where
  // it was left is offered (resumable); one whose match had ended is removed; a damaged or
  // foreign one (another format, an engine that plays otherwise, decisions that do not fit the
  // match) is set aside beside it.
  void keep_saves(const QString& path);
  bool resumable() const { return saves_.resumable(); }
  // The offered match's map seed and the round it stands in, as the player knows it (the map
  // code and the turn label say the same); none without an offer.
  std::optional<std::pair<std::int64_t, int>> resumable_at() const { return saves_.resumable_at(); }
  // Continues the saved match where it was left; nothing without one. The menu's settings take
  // the match's own, so that "Та же карта" gives its map again.
  void resume_saved();
  // Writes the save at once (the application goes to the background, the window closes); nothing
  // unless a match is under way. Decisions are saved at most every SAVE_SECONDS, and every turn
  // boundary at once.
  void save_now();

  // ---- What the screens read.
  MatchView view() const override;
  bool has_match() const override { return match_.has_value(); }
  // The match itself, for the records and the tests that look behind the view; null before the
  // first match.
  const Match* match() const { return match_ ? &*match_ : nullptr; }
  // The view's phase alone, for the many callers that need nothing else.
  Phase phase() const { return match_ ? match_->phase() : Phase::menu; }
  // The current match's setup and decisions, each with its moment (empty before a start).
  const MatchRecord& record() const { return record_; }
  // What a report to the portal says of the match that just ended, its proof checked; none
  // without a match.
  std::optional<MatchEndReport> report(bool won) const;

  // ---- Called by Main.
  // Leaves the match for the menu: a running computer turn stops, phase "menu", and the screens
  // show the menu.
  void to_menu();
  // The same without the menu, for a screen that takes its place (the name gate).
  void leave_match();
  // The dialog sheet's closing rule: ignored in "over"; declines an open stall offer;
  // otherwise hides the sheet and looks for a stall offer that waited behind the dialog.
  void close_modal();
  // Carries out the dialog acts that belong to the match (again, same, stall_yes, stall_no,
  // surrender, menu) and returns true; Main's own acts return false.
  bool match_act(DialogAct act);
  // Opens one of the screens' own dialogs (pause, rules). Every dialog that opens replaces
  // the stall offer, and while one shows the computer waits and no offer opens.
  void open_modal(const QString& title, const QStringList& lines,
                  const std::vector<ModalButton>& buttons);

 private:
  class Listener;

  // The human's decisions: reached only through act().
  void _start_game(std::int64_t seed);
  // `begun`: the match is under way already (a resumed one) and only goes on.
  void _begin(Match match, bool begun = false);
  void _go_on();
  void _request_end();
  void _undo();
  void _auto_spend();

  // What the engine tells, shown.
  void _on_struck(const AttackResult& result, bool seen, bool by_human);
  void _on_turn_begun(bool human);
  void _on_offer(const StallWatch::Offer& offer);
  void _on_declined();
  // `full`: the stall was a full board nobody struck on.
  void _conclude(int winner_id, match_texts::Ending ending, bool full = false);
  std::vector<ModalButton> _result_buttons() const;

  // Writes a decision (or a dialog of the screens' own opening or closing) into the record.
  void _note(RecordedAction::Kind kind, const HumanAction& action = {});
  std::int64_t _fresh_seed() const;
  void _log(const QString& line);
  void _show_banner(const AttackResult& result, bool by_human);
  void _hide_banner(int token);
  void _show_dialog(const QString& title, const QStringList& lines,
                    const std::vector<ModalButton>& buttons);
  void _hide_dialog();
  // The save: the point a replay must stop at, taken after every decision and at every turn
  // start (a computer turn that was under way starts again from its beginning or from the last
  // decision made in it); the write within SAVE_SECONDS; and its end.
  void _mark();
  void _save_soon();
  // `once_saved`: only when the records' save queued before it got through (the end of a
  // match: a save left behind by a failed write replays to its end, and the next start removes
  // it).
  void _drop_save(bool once_saved = false);
  QString _level_key() const;

  // One run of a computer turn: the loop, its 0.08 s check while a dialog shows, and its
  // 0.34 s pause counted down frame by frame. Each resumption checks the run's token first.
  void _run_ai();
  void _ai_loop(int token, int colour);
  void _ai_pause(int token, int colour, double left);
  bool _ai_current(int token, int colour) const;

  records::Config& config_;
  clk::Scheduler& scheduler_;
  FlowScreens& screens_;
  records::RecordFiles& files_;
  RandomSource fresh_;
  std::unique_ptr<Listener> listener_;
  MatchEnd end_;
  MatchSaves saves_;

  std::optional<Match> match_;  // none until the first match; replaced whole by the next
  MatchRecord record_;
  QStringList log_lines_;
  int ai_token_ = 0;
  bool skip_ai_ = false;
  bool dialog_shown_ = false;
  int banner_token_ = 0;
  // The computer strike the banner shows (none while it shows the human's, or nothing).
  std::optional<AttackResult> followed_;
  int human_turns_ = 0;
  // The match's record replays it from its setup (not so for a fixed scenario).
  bool replayable_ = false;
  std::optional<DailyEnd> daily_;
  // Callbacks left on the scheduler hold a weak copy: once the flow is gone they do nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
