#pragma once
// One match, from its first turn to its result, played by the engine alone: the human's turn
// actions, one computer step at a time, the ends of turns, the decided-match check and the stall
// watcher. It knows no time and no screens: the game's flow decides when the next computer step
// comes and shows what happened; the simulator and a replay call the steps back to back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/ai.h"
#include "rules/sim.h"
#include "rules/turn.h"

// Whether a mirror-symmetric map may be made: only for a duel, one computer opponent.
bool symmetry_allowed(int opponents);

// Where a match stands. `menu`: the player left it.
enum class Phase { menu, play, spend, ai, over };

// One decision of the human. `cell` is used by tap and hold (-1: a tap beside the map); `seed`
// by start (-1 draws a fresh one; a recording carries the seed that was drawn, so that it
// replays the same map).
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

// One entry of the match's journal, as the engine tells it; the game words it.
struct JournalEvent {
  enum class Kind {
    map,     // a new match began: `seed`, `size`
    strike,  // a strike the human could see: `strike`
    spread,  // a colour's end of turn: `colour`, `gained` points placed, `extra` of them the
             // opening bonus; `hidden` when the fog hides the spread from the human
  };
  Kind kind = Kind::map;
  std::int64_t seed = 0;
  Size size = Size::M;
  AttackResult strike{};
  int colour = -1;
  int gained = 0;
  int extra = 0;
  bool hidden = false;

  bool operator==(const JournalEvent&) const = default;
};

// How a match ended.
struct MatchResult {
  enum class How {
    elimination,  // one colour left, or no human seat left (winner -1), or surrender
    stall,        // ended on points from the stall offer; `tied`: a draw (winner -1)
    rounds,       // the simulator's round limit (winner -1)
  };
  How how = How::elimination;
  int winner = -1;
  bool tied = false;
  bool full = false;  // a stall: the full board nobody struck on, not a traded pair

  bool operator==(const MatchResult&) const = default;
};

// A finished match from the human player's side, as the history and the portal keep it.
enum class PlayerResult : std::uint8_t { win, loss };

// The revisions of the match rules. A rule that changes how a match plays gets a new revision,
// and a proof or a save keeps the one it was played under, so that it is played again under that
// rule and means what it meant when it was made.
//   1: a declined full-board offer waits for the next strike.
//   2: it also comes back after StallWatch::FULL_RETURN_ROUNDS rounds without a strike.
inline constexpr int RULES_FIRST = 1;
// What a new match of this build plays.
inline constexpr int RULES_REVISION = 2;

inline constexpr bool rules_known(int revision) {
  return revision >= RULES_FIRST && revision <= RULES_REVISION;
}

// What differs between the game and the simulator, and nothing else.
struct MatchRules {
  bool needs_human = true;        // lost once no human seat holds a cell
  bool watch_turn_starts = true;  // ask the stall watcher at every turn start too
  bool accept_stall = false;      // an offer ends the match at once
  int max_rounds = -1;            // the last round played; below 0, no limit
  bool keep_strikers = false;     // the simulator's fast form of the computer's decision
  bool followed = true;           // someone follows it: keep the journal and the selection
  bool keep_journal = true;       // false: the listener hears each entry, none is kept (a
                                  // long replay would hold megabytes of them)
  bool full_board = true;         // the stall watcher's full-board rule
  int revision = RULES_REVISION;  // which rules of the game a match plays (above)

  // The game's rules of `revision`, for a match played again from a proof or a save that says
  // which rules it was played under.
  static MatchRules of_revision(int revision) {
    MatchRules rules;
    rules.revision = revision;
    return rules;
  }
};

// Told of everything a screen may show, in the order it happens. Every method does nothing by
// default, so a headless caller listens to nothing.
class MatchListener {
 public:
  virtual ~MatchListener() = default;
  // The human placed `count` points on a cell.
  virtual void placed(int /*count*/) {}
  // A strike was made; `seen`: the human can see it (always without fog).
  virtual void struck(const AttackResult& /*result*/, bool /*seen*/, bool /*by_human*/) {}
  virtual void journal(const JournalEvent& /*event*/) {}
  // The match changed in a way the screens draw.
  virtual void changed() {}
  // A turn began (before the stall watcher is asked).
  virtual void turn_begun(bool /*human*/) {}
  // A computer colour's turn began and waits for its first step.
  virtual void computer_to_move() {}
  virtual void offer_opened(const StallWatch::Offer& /*offer*/) {}
  // The player declined the offer.
  virtual void offer_declined() {}
  virtual void concluded(const MatchResult& /*result*/) {}
  // A dialog of the screens' own is showing: an offer waits until it closes.
  virtual bool offers_held() const { return false; }
};

class Match {
 public:
  // A new match from its setup (the setup is kept in the state).
  explicit Match(const MatchSetup& setup, MatchRules rules = {});
  // A match from a prepared state and the captures remembered so far (a fixed scenario, a
  // resumed match, the simulator's seats). Its journal starts empty.
  Match(MatchState state, std::vector<Flip> flips, MatchRules rules = {});

  void set_listener(MatchListener* listener) { listener_ = listener; }

  // Begins the first turn (once, after the caller has set its listener and shown the match).
  void begin();

  // ---- The human's decisions (refused where they do not apply).
  void tap(int cell_id);
  void hold(int cell_id);
  void undo();
  void auto_spend();
  void request_end();
  void accept_stall();
  void decline_stall();
  void surrender();
  // Applies one decision; a start is the caller's (it makes a new Match).
  void act(const HumanAction& action);

  // ---- The rest of the match.
  // One step of the computer colour on turn: a strike, or the end of its turn (then the next
  // turn begins). Returns false when it did nothing (not a computer's turn).
  enum class Step { none, struck, ended };
  Step computer_step();
  // Computer steps until the human must decide (or an offer waits for an answer, or the match
  // is over). Returns the number of steps taken.
  int run_computer();
  // A dialog closed: the watcher looks again.
  void recheck();
  // Another dialog replaced the offer (it is no longer showing, and no longer open).
  void offer_replaced() { offer_open_ = false; }
  // The player left the match for the menu.
  void leave() { phase_ = Phase::menu; }

  // ---- What it holds.
  const MatchState& state() const { return state_; }
  Phase phase() const { return phase_; }
  int selection() const { return selection_; }
  int holder() const { return holder_; }
  int points() const { return points_; }
  const std::vector<int>& spent() const { return spent_; }
  const std::vector<JournalEvent>& journal() const { return journal_; }
  // Entries logged so far, kept or not.
  std::size_t logged() const { return logged_; }
  const StallWatch& watch() const { return watch_; }
  bool offer_open() const { return offer_open_; }
  const std::optional<StallWatch::Offer>& offer() const { return offer_; }
  const std::optional<MatchResult>& result() const { return result_; }
  const Tally& tally() const { return tally_; }
  // Computer steps taken so far: the moment a decision came, for a replay.
  int steps() const { return steps_; }
  int strikes() const { return strikes_; }

  bool human_on_turn() const;
  // Whether the colour on turn still has a cell with room for a point.
  bool has_room() const;
  // Whether a hold on `cell_id` would place points: an own cell with room, while the human
  // spends and has points left.
  bool may_fill(int cell_id) const;
  // Whether the fog lets the human see a strike between the two cells.
  bool strike_seen(int from_id, int to_id) const;

 private:
  void _begin_turn();
  void _finish_turn();
  bool _over_check();
  void _conclude(MatchResult result);
  bool _handoff_if_full();
  bool _place_spoil(int cell_id);
  int _fill_to_max(int cell_id);
  void _try_attack(int from_id, int to_id);
  void _keep_focus(const AttackResult& result);
  void _note_flip(const AttackResult& result);
  void _offer_stall();
  void _log(JournalEvent event);
  void _first_holder();
  void _apply_revision();
  Step _step();
  void _changed() {
    if (listener_) listener_->changed();
  }

  MatchState state_;
  MatchRules rules_;
  // None for a headless caller: the simulator's strikes are the engine's most frequent calls,
  // and a test of a pointer costs less than a call that does nothing.
  MatchListener* listener_ = nullptr;
  Phase phase_ = Phase::play;
  int selection_ = -1;
  int holder_ = 0;
  int points_ = 0;
  std::vector<int> spent_;
  std::vector<JournalEvent> journal_;
  std::size_t logged_ = 0;
  Tally tally_;
  StallWatch watch_;
  Strikers strikers_;
  Ai::Policy policy_{};  // the colour on turn's, read at its turn's start (with the strikers)
  bool offer_open_ = false;
  std::optional<StallWatch::Offer> offer_;
  std::optional<MatchResult> result_;
  int steps_ = 0;
  int strikes_ = 0;
};

// Taken in by the computer's step: they run after every strike of the simulator.

[[gnu::always_inline]] inline bool Match::_over_check() {
  const std::optional<int> winner = Turn::decided(state_, tally_, rules_.needs_human);
  if (!winner) return false;
  _conclude({MatchResult::How::elimination, *winner});
  return true;
}

[[gnu::always_inline]] inline void Match::_note_flip(const AttackResult& result) {
  if (phase_ == Phase::over || !result.win) return;
  watch_.note_capture(result);
  _offer_stall();
}

[[gnu::always_inline]] inline void Match::_offer_stall() {
  if (offer_open_ || phase_ == Phase::over || phase_ == Phase::menu) return;
  if (listener_ && listener_->offers_held()) return;
  const std::optional<StallWatch::Offer> offer = watch_.check(state_, tally_);
  if (!offer) return;
  offer_ = offer;
  if (rules_.accept_stall) {
    _conclude({MatchResult::How::stall, offer->leader.tied ? -1 : offer->leader.seat,
               offer->leader.tied, offer->full});
    return;
  }
  if (listener_) listener_->offer_opened(*offer);
  offer_open_ = true;
}
