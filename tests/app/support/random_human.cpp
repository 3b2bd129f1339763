/*
 * Drives a match with weighted random actions and checks the result from outside. Each step()
 * looks at the current view, deals with a dialog first, then gives up if the match has run too
 * long, and otherwise acts according to the phase. When the step is to let time pass, the board is
 * compared before and after, and a forbidden change is left in `fault`. check_invariants() is
 * separate: it reads the view and the recorded screens and returns text describing what does not
 * agree.
 */
#include "app/support/random_human.h"

#include <sstream>

namespace {

bool is_result(const QString& title) {
  return title == "Победа" || title == "Поражение" || title == "Ничья";
}

}  // namespace

int result_dialogs(const RecordingScreens& screens) {
  int n = 0;
  // A bool adds as 0 or 1, so this counts the matching titles.
  for (const QString& t : screens.titles) n += is_result(t);
  return n;
}

// Size S comes up with probability 0.6 + 0.4 / 5 = 0.68, since the even pick can land on it too;
// the other four get 0.08 each. Computers range from 1 to 4 and the round limit from 6 to 35.
void RandomHuman::choose_config(records::Config& config) {
  static const char* sizes[] = {"S", "M", "L", "XL", "XXL"};
  static const char* characters[] = {"rash", "firm", "master"};
  static const char* levels[] = {"easy", "medium", "hard"};
  // Small maps more often: they end sooner, so more whole matches fit in the time.
  const int size = chance() < 0.6 ? 0 : pick(5);
  config.size = sizes[size];
  config.bots = 1 + pick(4);
  config.difficulty = characters[pick(3)];
  config.level = levels[pick(3)];
  config.fog = chance() < 0.4;
  config.symmetry = chance() < 0.3;
  round_limit = 6 + pick(30);
}

int RandomHuman::random_own_cell(const FlowRig& rig) {
  const MatchState& s = *rig.flow.view().state;
  std::vector<int> own;
  for (const Cell& c : s.cells)
    if (c.owner == s.turn) own.push_back(c.id);
  // With no cell of its own the colour yields -1, which the caller passes on as a tap or hold
  // outside the board.
  return own.empty() ? -1 : own[pick(int(own.size()))];
}

void RandomHuman::let_time_pass(FlowRig& rig) {
  static const double steps[] = {1.0 / 60, 1.0 / 30, 0.05, 0.1, 0.2};
  const double dt = steps[pick(5)];
  const Phase phase = rig.flow.view().phase;
  // Only a computer turn moves the board on by itself, and never behind a dialog.
  if ((phase == Phase::ai && !rig.screens.modal) || !rig.flow.view().state) {
    rig.sched.frame(dt);
    return;
  }
  // A copy, because the frame below may change the live state and the comparison needs the old
  // owners and dice.
  const std::vector<Cell> before = rig.flow.view().state->cells;
  const int turn = rig.flow.view().state->turn;
  rig.sched.frame(dt);
  // The phase is compared first, so if the frame ended in another phase the state is not
  // dereferenced here.
  if (rig.flow.view().phase != phase || rig.flow.view().state->turn != turn) {
    fault = "time alone changed the turn outside a computer turn or behind a dialog";
    return;
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].owner != rig.flow.view().state->cells[i].owner ||
        before[i].dice != rig.flow.view().state->cells[i].dice) {
      fault = "a cell changed by itself outside a computer turn or behind a dialog";
      return;
    }
  }
}

void RandomHuman::strike(FlowRig& rig) {
  // The options are a list of their own, so the chosen one stays valid after the first tap changes
  // the match.
  const MatchState& s = *rig.flow.view().state;
  const std::vector<AttackOption> options = Sim::list_attacks(s, s.turn);
  if (options.empty()) {
    rig.flow.act(HumanAction::request_end());
    return;
  }
  const AttackOption& o = options[pick(int(options.size()))];
  // The first tap selects the attacking cell and the second names its target, the same two steps a
  // person makes.
  rig.flow.act(HumanAction::tap(o.from));
  rig.flow.act(HumanAction::tap(o.to));
}

void RandomHuman::step(FlowRig& rig) {
  MatchFlow& f = rig.flow;
  RecordingScreens& sc = rig.screens;
  const MatchView v = f.view();
  if (!v.state || v.phase == Phase::over || v.phase == Phase::menu) return;
  // One draw decides the whole branch: the thresholds below are cumulative, so the gap between two
  // neighbours is the chance of that action. In a stall offer 0.6 falls between 0.35 and 0.7 and
  // declines. Helpers such as strike() draw again for their own choices.
  const double r = chance();

  // Dialogs come before the phase, because one may be open over a computer turn as well as over
  // the human's. This branch returns, so the code below can count on no dialog showing.
  if (sc.modal) {
    if (v.stall_open) {
      if (r < 0.35)
        f.match_act(DialogAct::stall_yes);
      else if (r < 0.7)
        f.match_act(DialogAct::stall_no);
      else if (r < 0.85)
        f.close_modal();  // Esc
      else
        let_time_pass(rig);
    } else if (r < 0.5) {
      f.close_modal();  // "Продолжить"
    } else if (r < 0.53) {
      f.match_act(DialogAct::surrender);
    } else if (r < 0.532) {
      // The gap is just 0.002, so few matches are cut short here and most of the run still reaches
      // a result.
      f.to_menu();  // "В меню": the match is left unfinished
    } else if (r < 0.6 && v.phase != Phase::ai) {
      // During a computer turn this range falls through to passing time instead.
      f.act(HumanAction::request_end());  // Enter acts on the match under the dialog
    } else {
      let_time_pass(rig);
    }
    return;
  }

  if (v.state->round > round_limit) {
    // Giving up goes through the pause dialog, as a person would do it, and may happen in a
    // computer turn too.
    sc.open_pause();
    f.match_act(DialogAct::surrender);
    return;
  }

  const int n = int(v.state->cells.size());
  switch (v.phase) {
    case Phase::ai:
      if (r < 0.8)
        let_time_pass(rig);
      else if (r < 0.87)
        f.act(HumanAction::request_end());  // "Ускорить"
      else if (r < 0.9)
        sc.open_pause();
      else if (r < 0.9002)
        f.to_menu();
      else
        f.act(HumanAction::tap(pick(n)));  // does nothing
      break;
    // The tap on pick(n + 1) - 1 covers -1 as well as the real cells: with 5 cells it gives -1 to
    // 4, so a tap outside the board is tried too. The last range, 0.19 of the draws, ends the
    // phase.
    case Phase::play:
      if (r < 0.2)
        let_time_pass(rig);
      else if (r < 0.6)
        strike(rig);
      else if (r < 0.75)
        f.act(HumanAction::tap(pick(n + 1) - 1));
      else if (r < 0.77)
        f.act(HumanAction::hold(pick(n)));
      else if (r < 0.79)
        f.act(HumanAction::undo());
      else if (r < 0.81)
        sc.open_pause();
      else
        f.act(HumanAction::request_end());
      break;
    // Taps and holds go mostly to the colour's own cells, where points can be placed, and undo
    // takes some back, so the point count is checked while it moves both ways.
    case Phase::spend:
      if (r < 0.1)
        let_time_pass(rig);
      else if (r < 0.35)
        f.act(HumanAction::tap(random_own_cell(rig)));
      else if (r < 0.5)
        f.act(HumanAction::hold(random_own_cell(rig)));
      else if (r < 0.62)
        f.act(HumanAction::undo());
      else if (r < 0.7)
        f.act(HumanAction::auto_spend());
      else if (r < 0.75)
        f.act(HumanAction::tap(pick(n + 1) - 1));
      else if (r < 0.77)
        sc.open_pause();
      else
        f.act(HumanAction::request_end());
      break;
    default:
      break;
  }
}

std::string check_invariants(const FlowRig& rig) {
  const MatchView f = rig.flow.view();
  const RecordingScreens& sc = rig.screens;
  std::ostringstream out;
  if (!f.state) return f.phase == Phase::menu ? "" : "a phase without a match";
  const MatchState& s = *f.state;
  const int seats = int(s.players.size());
  for (const Cell& c : s.cells) {
    if (c.dice < 1 || c.dice > Sim::MAX_DICE) out << "cell " << c.id << " holds " << c.dice << "; ";
    if (c.owner < 0 || c.owner >= seats) out << "cell " << c.id << " owner " << c.owner << "; ";
  }
  // Returns at once, since players[s.turn] is read right below and a bad index must not get there.
  if (s.turn < 0 || s.turn >= seats) return "turn out of range";
  const bool human = s.players[s.turn].human;
  switch (f.phase) {
    case Phase::play:
    case Phase::spend:
      if (!human) out << "a human phase on a computer's turn; ";
      break;
    case Phase::ai:
      if (human) out << "a computer phase on the human's turn; ";
      break;
    case Phase::over:
      if (!sc.modal || !is_result(sc.title)) out << "over without the result dialog; ";
      if (f.selection != -1) out << "a selection after the end; ";
      break;
    case Phase::menu:
      break;
  }
  if (f.phase == Phase::play || f.phase == Phase::spend || f.phase == Phase::ai) {
    // A decided match must have been concluded at once.
    const Census census = Sim::census(s);
    // With only computers alive, or a single colour left, nothing remains to be decided. For
    // example, alive seats {1, 2}, both computers, give humans == 0.
    int humans = 0;
    for (int seat : census.alive) humans += s.players[seat].human;
    if (humans == 0 || census.alive.size() < 2) out << "a decided match still being played; ";
  }
  if (f.phase == Phase::spend) {
    if (f.points < 0) out << "negative points; ";
    // Placing or undoing moves a point between the two sides and must leave the sum alone: a
    // budget of 5 with 2 placed leaves 3. The budget is worked out afresh from the current board,
    // so it must not shift as dice land.
    if (f.points + int(f.spent.size()) != Sim::spend_budget(s))
      out << "points " << f.points << " + spent " << f.spent.size() << " != budget "
          << Sim::spend_budget(s) << "; ";
    for (int id : f.spent)
      if (id < 0 || id >= int(s.cells.size()) || s.cells[id].owner != s.turn)
        out << "a spent point on cell " << id << " that is not the colour's; ";
  } else if (f.phase == Phase::play || f.phase == Phase::ai) {
    if (f.points != 0 || !f.spent.empty()) out << "points outside spending; ";
  }
  if (f.selection < -1 || f.selection >= int(s.cells.size())) out << "selection out of range; ";
  if (f.log_lines.size() > MatchFlow::LOG_LIMIT) out << "journal too long; ";
  if (f.flips.size() > std::size_t(MatchFlow::FLIP_LIMIT)) out << "too many flips; ";
  // Checked in both directions: the flag must not outlive an offer that another dialog replaced,
  // nor be missing while the offer shows.
  if (f.stall_open != (sc.modal && sc.title == "Поле остановилось"))
    out << "stall_open does not match the dialog showing; ";
  if (f.holder != 0) out << "holder is not the human; ";
  return out.str();
}
