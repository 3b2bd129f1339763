#pragma once
// A match played again from its record: the seed and setup, and the human's decisions each with
// the moment it came. The engine alone plays it, with no time and no screens, and lands on the
// same board and the same journal as the game did.
#include <limits>
#include <optional>
#include <vector>

#include "rules/match.h"

// One decision and when it came: after how many computer steps of the match (Match::steps).
// A decision made while the human is on turn carries the count the turn began with; one made
// while a computer colour moves (a surrender from the pause, an answer to the stall offer)
// pins where in the computer's turn it fell. The screens' own dialogs (the pause, the rules)
// opening and closing are kept too: while one shows, the computer waits and no offer opens,
// and a closing looks for an offer again.
struct RecordedAction {
  enum class Kind { act, dialog_opened, dialog_closed };
  Kind kind = Kind::act;
  HumanAction action{};
  int step = 0;

  bool operator==(const RecordedAction&) const = default;
};

// Everything a match needs to be played again. A start among the actions is not part of the
// match (the record of the next match begins there).
struct MatchRecord {
  MatchSetup setup{};
  std::vector<RecordedAction> actions{};
  // The rules the match was played under (RULES_REVISION for a match of this build).
  int revision = RULES_REVISION;

  bool operator==(const MatchRecord&) const = default;
};

// Where a replay ends: the match once no computer step is left to take before the human's next
// decision (or an open offer waits, or the match is over).
struct ReplayEnd {
  MatchState state{};
  Phase phase = Phase::play;
  std::vector<JournalEvent> journal{};
  std::optional<MatchResult> result{};
  int steps = 0;
};

class Replay {
 public:
  // Rules for a replay are the game's: the same as a match the flow plays.
  // The game's rules of the record's revision over a new match from the record's setup.
  static ReplayEnd play(const MatchRecord& record);
  // The same over a match already begun (a prepared state). After the last decision the
  // computer moves on until `until` steps are taken at most: a match saved while a computer
  // colour moved stops where the save was anchored.
  static ReplayEnd play(Match& match, const std::vector<RecordedAction>& actions,
                        int until = std::numeric_limits<int>::max());

 private:
  class Dialogs;
  // Takes computer steps until `step` is reached or the human must answer.
  static void _run_to(Match& match, const Dialogs& dialogs, int step);
};
