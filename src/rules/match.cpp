/*
 * Runs one match as a machine of phases: a human seat goes from play to spend, a computer seat
 * stays in ai, and over is final. Human actions and computer steps strike through Sim::attack, and
 * both kinds of turn close in _finish_turn, which places the dice, advances the state and opens
 * the next turn. The tally has to hear of a strike before anything counts cells again, since turn
 * starts, budgets and the advance read it instead of the board. The listener is optional and is
 * told of events as they happen. Call begin() once after construction to open the first turn.
 */
#include "rules/match.h"

#include <algorithm>

bool symmetry_allowed(int opponents) {
  return opponents == 1;
}

// The tally is built from state_, so state_ must stay declared before tally_ in the class: members
// are initialised in that order.
Match::Match(const MatchSetup& setup, MatchRules rules)
    : state_(Sim::create(setup)), rules_(rules), tally_(state_) {
  _apply_revision();
  state_.setup = setup;
  if (rules_.followed) _log({JournalEvent::Kind::map, state_.setup.seed, state_.size});
  _first_holder();
}

// Takes up a given position with its earlier flips. Unlike the constructor from a setup, it logs
// no map event.
Match::Match(MatchState state, std::vector<Flip> flips, MatchRules rules)
    : state_(std::move(state)), rules_(rules), tally_(state_), watch_(std::move(flips)) {
  _apply_revision();
  _first_holder();
}

void Match::_apply_revision() {
  if (rules_.revision >= 2) watch_.return_full_offer(StallWatch::FULL_RETURN_ROUNDS);
}

// The holder is the seat through whose eyes fog is judged. It starts as the first human, or seat 0
// without one, but a human on turn takes precedence: with humans in seats 0 and 2 and seat 2 to
// move, it is 2. Later it moves only when a human's turn begins, so it stays with the last human
// while computers play.
void Match::_first_holder() {
  holder_ = 0;
  for (const Player& p : state_.players) {
    if (p.human) {
      holder_ = p.id;
      break;
    }
  }
  if (human_on_turn()) holder_ = state_.turn;
}

void Match::begin() {
  _begin_turn();
}

// Start does nothing here, as begin() opens the match. The other kinds go to methods that check
// the phase themselves, so an action arriving at the wrong time is ignored.
void Match::act(const HumanAction& action) {
  switch (action.kind) {
    case HumanAction::Kind::start:
      return;
    case HumanAction::Kind::tap:
      return tap(action.cell);
    case HumanAction::Kind::hold:
      return hold(action.cell);
    case HumanAction::Kind::undo:
      return undo();
    case HumanAction::Kind::auto_spend:
      return auto_spend();
    case HumanAction::Kind::request_end:
      return request_end();
    case HumanAction::Kind::accept_stall:
      return accept_stall();
    case HumanAction::Kind::decline_stall:
      return decline_stall();
    case HumanAction::Kind::surrender:
      return surrender();
  }
}

// ---- Facts ----------------------------------------------------------------------------------

bool Match::human_on_turn() const {
  return state_.turn >= 0 && state_.turn < int(state_.players.size()) &&
         state_.players[state_.turn].human;
}

bool Match::has_room() const {
  return std::any_of(state_.cells.begin(), state_.cells.end(), [&](const Cell& c) {
    return c.owner == state_.turn && c.dice < Sim::MAX_DICE;
  });
}

bool Match::may_fill(int cell_id) const {
  if (phase_ != Phase::spend || !human_on_turn() || points_ <= 0) return false;
  if (cell_id < 0 || cell_id >= int(state_.cells.size())) return false;
  const Cell& cell = state_.cells[cell_id];
  return cell.owner == state_.turn && cell.dice < Sim::MAX_DICE;
}

// Seeing either end is enough. Under fog an id off the board counts as unseen.
bool Match::strike_seen(int from_id, int to_id) const {
  if (!state_.fog) return true;
  const int n = int(state_.cells.size());
  const bool from_seen = from_id >= 0 && from_id < n && Sim::known(state_, from_id, holder_);
  const bool to_seen = to_id >= 0 && to_id < n && Sim::known(state_, to_id, holder_);
  return from_seen || to_seen;
}

// ---- Turns ----------------------------------------------------------------------------------

void Match::_begin_turn() {
  if (phase_ == Phase::over) return;
  selection_ = -1;
  points_ = 0;
  spent_.clear();

  if (tally_.count(state_.turn) == 0) {
    _conclude({MatchResult::How::elimination, tally_.first_alive()});
    return;
  }
  // A negative limit means none. With a limit of 10, round 10 is still played, and the first turn
  // of round 11 ends the match without a winner.
  if (rules_.max_rounds >= 0 && state_.round > rules_.max_rounds) {
    _conclude({MatchResult::How::rounds, -1});
    return;
  }
  if (human_on_turn()) {
    holder_ = state_.turn;
    phase_ = Phase::play;
    if (rules_.full_board) watch_.note_human_turn(state_);
    if (listener_) listener_->turn_begun(true);
    if (rules_.watch_turn_starts) _offer_stall();
  } else {
    phase_ = Phase::ai;
    if (rules_.keep_strikers) {
      // Gathered once for the turn and then updated strike by strike in _step. This comes before
      // the listener is called, so one that steps the computer at once finds strikers and policy
      // ready.
      strikers_.gather(state_, tally_);
      policy_ = Ai::policy(state_);
    }
    if (listener_) listener_->turn_begun(false);
    if (rules_.watch_turn_starts) _offer_stall();
    if (listener_) listener_->computer_to_move();
  }
}

void Match::_finish_turn() {
  if (phase_ == Phase::over) return;
  const int colour = state_.turn;
  // The loop's own count, not a walk over the board: it runs at every turn's end.
  const int owned = tally_.count(colour);
  // The budget is the cells owned plus an extra: 5 cells and a budget of 7 give an extra of 2. It
  // is read before the state advances, while the colour is still on turn.
  const int budget = Sim::spend_budget(state_, colour, owned);
  const int extra = budget - owned;

  int gained = 0;
  if (state_.players[colour].human) {
    // Points the human left over are scattered, not lost: with 8 points and 5 placed by hand, the
    // other 3 go down at random where there is room. The gain then counts both kinds, since spent_
    // holds one entry per die.
    if (points_ > 0) {
      const std::vector<int> cells = Ai::scatter(state_, points_);
      spent_.insert(spent_.end(), cells.begin(), cells.end());
      points_ = 0;
    }
    gained = int(spent_.size());
  } else {
    gained = rules_.keep_strikers ? Ai::spread_spoils(state_, budget, tally_)
                                  : Ai::spread_spoils(state_, budget);
  }
  if ((gained > 0 || extra > 0) && rules_.followed) {
    JournalEvent e;
    e.kind = JournalEvent::Kind::spread;
    e.colour = colour;
    e.gained = gained;
    e.extra = extra;
    // Marks the entry when fog is on and the dice belong to a seat other than the holder.
    e.hidden = state_.fog && colour != holder_;
    _log(std::move(e));
  }
  points_ = 0;
  spent_.clear();

  // Placing dice changes no owner, so the tally's counts still hold here.
  Sim::advance(state_, tally_.counts());
  if (_over_check()) return;
  _begin_turn();
}

// The first result stands: later calls return at once, so the listener hears of one conclusion.
void Match::_conclude(MatchResult result) {
  if (phase_ == Phase::over) return;
  phase_ = Phase::over;
  selection_ = -1;
  result_ = result;
  if (listener_) listener_->concluded(result);
}

// Leaves the winner at -1, as no seat is named.
void Match::surrender() {
  if (phase_ == Phase::over || phase_ == Phase::menu) return;
  _conclude({MatchResult::How::elimination, -1});
}

// ---- The human's turn -----------------------------------------------------------------------

void Match::request_end() {
  if (phase_ == Phase::ai || !human_on_turn()) return;
  if (phase_ == Phase::play) {
    points_ = Sim::spend_budget(state_, state_.turn, tally_.count(state_.turn));
    spent_.clear();
    selection_ = -1;
    phase_ = Phase::spend;
    if (!_handoff_if_full()) _changed();
  } else if (phase_ == Phase::spend) {
    _finish_turn();
  }
}

// An id of -1 stands for a tap off the cells: in play it clears the selection, in spending it
// places nothing.
void Match::tap(int cell_id) {
  if (!human_on_turn() || (phase_ != Phase::play && phase_ != Phase::spend)) return;
  if (cell_id < -1 || cell_id >= int(state_.cells.size())) return;
  const bool own = cell_id >= 0 && state_.cells[cell_id].owner == state_.turn;

  if (phase_ == Phase::spend) {
    if (own) _place_spoil(cell_id);
    if (!_handoff_if_full()) _changed();
    return;
  }
  if (cell_id < 0) {
    selection_ = -1;
    _changed();
    return;
  }
  // Strikes only from an own selected cell with two dice or more to a neighbour. Any other tap on
  // a foreign cell falls through and clears the selection.
  if (!own && selection_ >= 0) {
    const Cell& from = state_.cells[selection_];
    const auto& near = state_.adj[selection_];
    if (from.owner == state_.turn && from.dice >= 2 &&
        std::find(near.begin(), near.end(), cell_id) != near.end()) {
      _try_attack(selection_, cell_id);
      return;
    }
  }
  selection_ = own ? cell_id : -1;
  _changed();
}

// Points and spent_ change together, and only once the die is down, so their sum stays the budget
// and undo can rely on it.
bool Match::_place_spoil(int cell_id) {
  if (phase_ != Phase::spend || points_ <= 0) return false;
  if (!Sim::place_point(state_, cell_id)) return false;
  --points_;
  spent_.push_back(cell_id);
  if (listener_) listener_->placed(1);
  return true;
}

void Match::hold(int cell_id) {
  if (_fill_to_max(cell_id) == 0) return;
  if (!_handoff_if_full()) _changed();
}

int Match::_fill_to_max(int cell_id) {
  if (!human_on_turn() || phase_ != Phase::spend || points_ <= 0) return 0;
  if (cell_id < 0 || cell_id >= int(state_.cells.size())) return 0;
  const Cell& cell = state_.cells[cell_id];
  if (cell.owner != state_.turn) return 0;
  const int need = Sim::MAX_DICE - cell.dice;
  if (need <= 0) return 0;
  const int placed = Sim::place_points(state_, cell_id, std::min(points_, need));
  points_ -= placed;
  // One entry per die, so a fill of 3 dice takes three undos to reverse.
  spent_.insert(spent_.end(), std::size_t(placed), cell_id);
  if (placed > 0 && listener_) listener_->placed(placed);
  return placed;
}

// Takes back the latest die first. It still works with no points left, because running out of
// points alone doesn't end the turn.
void Match::undo() {
  if (phase_ != Phase::spend || spent_.empty()) return;
  if (!Sim::take_point(state_, spent_.back())) return;
  spent_.pop_back();
  ++points_;
  _changed();
}

void Match::auto_spend() {
  if (!human_on_turn() || phase_ != Phase::spend || points_ <= 0) return;
  const std::vector<int> cells = Ai::scatter(state_, points_);
  // Nothing went down, for instance because there is no generator to draw from; the points stay
  // for placing by hand.
  if (cells.empty()) {
    _changed();
    return;
  }
  points_ -= int(cells.size());
  spent_.insert(spent_.end(), cells.begin(), cells.end());
  if (listener_) listener_->placed(int(cells.size()));
  if (!_handoff_if_full()) _changed();
}

// Once the seat's cells are all full, remaining points have nowhere to go, so the turn ends by
// itself. On true the next turn may already have begun, which is why callers skip their own change
// notice.
bool Match::_handoff_if_full() {
  if (phase_ != Phase::spend || has_room()) return false;
  _finish_turn();
  return true;
}

void Match::_try_attack(int from_id, int to_id) {
  // Judged before the strike, because the strike alters the board that the fog is read from.
  const bool seen = strike_seen(from_id, to_id);
  const std::optional<AttackResult> result = Sim::attack(state_, from_id, to_id);
  if (!result) return;
  ++strikes_;
  // Counted at once: whatever the listener shows reads the cells as they are now.
  tally_.capture(*result);
  if (rules_.full_board) watch_.note_strike();
  if (seen && rules_.followed) _log({JournalEvent::Kind::strike, 0, {}, *result});
  if (listener_) listener_->struck(*result, seen, true);
  _keep_focus(*result);
  if (_over_check()) return;
  _note_flip(*result);
  _changed();
}

// Moves the selection onto a captured cell that can strike on, else keeps it on the attacker: a
// captured cell with 4 dice is selected, one with a single die is not.
void Match::_keep_focus(const AttackResult& result) {
  const int n = int(state_.cells.size());
  if (result.from_id < 0 || result.from_id >= n || result.to_id < 0 || result.to_id >= n) return;
  const Cell& target = state_.cells[result.to_id];
  selection_ = target.owner == result.attacker && target.dice >= 2 ? result.to_id : result.from_id;
}

// The count rises whether or not the journal is kept, so logged_ can exceed the journal's length.
void Match::_log(JournalEvent event) {
  ++logged_;
  if (!rules_.keep_journal) {
    if (listener_) listener_->journal(event);
    return;
  }
  journal_.push_back(std::move(event));
  if (listener_) listener_->journal(journal_.back());
}

// ---- The computer's turn --------------------------------------------------------------------

Match::Step Match::computer_step() {
  return _step();
}

// The step's body, taken into both callers: the simulator spends most of its time here.
[[gnu::always_inline]] inline Match::Step Match::_step() {
  if (phase_ != Phase::ai) return Step::none;
  ++steps_;
  const AiAction action =
      rules_.keep_strikers ? Ai::choose(state_, strikers_, policy_) : Ai::choose(state_);
  if (action.type == AiAction::Type::end) {
    _finish_turn();
    return Step::ended;
  }
  if (rules_.followed) selection_ = action.from;
  const bool seen = strike_seen(action.from, action.to);
  const std::optional<AttackResult> result = Sim::attack(state_, action.from, action.to);
  // A refused strike leaves the board as it was, and the same board could bring the same choice
  // again; ending the turn keeps the loop in run_computer from spinning.
  if (!result) {
    _finish_turn();
    return Step::ended;
  }
  ++strikes_;
  tally_.capture(*result);
  if (rules_.full_board) watch_.note_strike();
  // Follows the tally's update, since the strikers are refreshed from both the board and the
  // tally.
  if (rules_.keep_strikers) strikers_.after_strike(state_, tally_, *result);
  if (rules_.followed) {
    _keep_focus(*result);
    if (seen) _log({JournalEvent::Kind::strike, 0, {}, *result});
  }
  if (listener_) {
    listener_->struck(*result, seen, false);
    listener_->changed();
  }
  if (_over_check()) return Step::struck;
  if (result->win) _note_flip(*result);
  return Step::struck;
}

// Plays on through consecutive computer turns until a human is on turn, the match is over or a
// stall offer opens. An open offer pauses it; call it again once the offer is declined. The
// returned count includes steps that end a turn: three strikes and an end make 4.
int Match::run_computer() {
  const int before = steps_;
  while (phase_ == Phase::ai && !offer_open_) _step();
  return steps_ - before;
}

// ---- The stall offer ------------------------------------------------------------------------

void Match::recheck() {
  _offer_stall();
}

void Match::accept_stall() {
  // Only an open offer accepts; a stray accept must not end a match on a stale verdict.
  if (!offer_open_ || !offer_) return;
  offer_open_ = false;
  const Turn::Leader leader = offer_->leader;
  // A tie names no seat: the winner is -1 and the tied flag is passed along.
  _conclude({MatchResult::How::stall, leader.tied ? -1 : leader.seat, leader.tied, offer_->full});
}

void Match::decline_stall() {
  if (!offer_open_) return;
  // The watch is told which offer was refused, and in which round, before the offer closes and the
  // listener hears of it.
  if (offer_) watch_.mute(state_.adj, *offer_, state_.round);
  offer_open_ = false;
  if (listener_) listener_->offer_declined();
}
