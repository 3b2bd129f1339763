#pragma once
// What the screens draw, with every fact they show already decided: the board, the game screen
// and its hint read only this, never the match or the flow that paces it.
#include <QString>
#include <QStringList>
#include <vector>

#include "rules/match.h"

// "menu", "play", "spend", "ai" or "over".
QString phase_name(Phase phase);

// A snapshot of the flow's match. `state` points into it (valid until the flow's next change);
// every other fact is a copy.
struct MatchView {
  const MatchState* state = nullptr;  // none before the first match
  Phase phase = Phase::menu;
  int selection = -1;
  int holder = 0;  // the human seat whose eyes the fog follows
  bool human_on_turn = false;
  // The points stock: shown on the human's turn; its number and which caption it carries.
  bool stock_shown = false;
  int stock = 0;
  bool stock_free = false;  // spending: "СВОБОДНО"; before: "К РАСКЛАДКЕ"
  int points = 0;           // points left to place while spending
  std::vector<int> spent;   // the points placed this turn, in order (the undo takes the last)
  bool auto_shown = false;  // "Автораспределение"
  bool undo_shown = false;  // "Отменить очко"
  bool no_strikes = false;  // the human on turn, before spending, has no strike left
  int opening_bonus = 0;    // the colour on turn's head start in the first round
  QStringList log_lines;    // the journal, newest first, at most MatchFlow::LOG_LIMIT
  // Counts the human's turn starts: a cue the player dismissed is forgotten at each.
  int human_turns = 0;
  // The stall offer and the watcher's memory.
  bool stall_open = false;
  int stall_leader = -1;
  bool stall_tied = false;
  QString stall_muted;  // "a:b", smaller id first, or empty
  std::vector<Flip> flips;
  bool speeding = false;  // the speed-up runs the computer turn without pauses
  // The computer strike whose banner shows: its two cells, which the board marks in the
  // striking colour, so a player can follow it on a large map. -1 while there is none.
  int struck_from = -1;
  int struck_to = -1;
  int striker = -1;
  bool dialog_shown = false;

  // One flag per cell. `targets`: the cells the selection may strike; `placeable`: the cells a
  // point may go to now (the human spending, an own cell with room); `visible`: the cells the
  // holder's side sees through the fog (all of them without fog).
  std::vector<char> targets;
  std::vector<char> placeable;
  std::vector<char> visible;
  // One entry per seat: its cells, the dice on them, and whether the fog lets the holder see
  // how many it has.
  std::vector<int> cell_counts;
  std::vector<int> dice_counts;
  std::vector<char> seat_shown;
  // What the hint says of the selection while striking.
  enum class Pick {
    none,   // nothing (or nothing on the map) is selected
    lone,   // the selected cell holds one die and cannot strike
    armed,  // the selected cell may strike
  };
  Pick pick = Pick::none;
  // Whether the menu's settings allow a mirror-symmetric map.
  bool symmetric_allowed = false;

  // Whether a press on `cell_id` may arm a hold: one that would place something. Any other
  // press is a tap, however long.
  bool may_hold(int cell_id) const {
    return cell_id >= 0 && cell_id < int(placeable.size()) && placeable[cell_id];
  }

  // The facts of the cells, worked out from a state as the flow's view does (for a board shown
  // without a flow: a fixed scenario, a benchmark). `may_place`: whether the human is spending
  // with points left.
  static std::vector<char> targets_of(const MatchState& state, Phase phase, int selection);
  static std::vector<char> placeable_of(const MatchState& state, bool may_place);
  // The rule behind `placeable` for one cell, once the human may place at all.
  static bool placeable_cell(const MatchState& state, int cell_id);
  static std::vector<char> visible_of(const MatchState& state, int holder);
};

// Where a screen takes its views from: the flow that paces the match. The screens hold one of
// these, never the flow itself.
class MatchViews {
 public:
  // Whether a match is under way (the view then has its state).
  virtual bool has_match() const = 0;
  virtual MatchView view() const = 0;

 protected:
  ~MatchViews() = default;
};
