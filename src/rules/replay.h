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

// The one way recorded decisions are played into a match: the game's replay, a save's resume,
// a proof's making and its check all go through here, so that they cannot drift apart. It
// keeps the mark of the screens' own dialogs that the record tells, and passes what the match
// does on to `relay`, if there is one. It listens to the match from its making to its end.
class ReplayDriver final : public MatchListener {
 public:
  // `last_round`: no computer step is taken past this round.
  explicit ReplayDriver(Match& match, MatchListener* relay = nullptr,
                        int last_round = std::numeric_limits<int>::max());
  ~ReplayDriver() override;
  ReplayDriver(const ReplayDriver&) = delete;
  ReplayDriver& operator=(const ReplayDriver&) = delete;

  // Takes computer steps until `step` is reached or the human must answer (an open offer or a
  // dialog holds the computer, as in the game).
  void run_to(int step);
  // One decision, applied as the game applied it; true when it took effect (changed anything a
  // later decision or the end depends on).
  bool apply(const RecordedAction& action);
  // Whether a dialog of the screens' own shows, as the record tells.
  bool dialog_shown() const { return shown_; }

  bool offers_held() const override { return shown_; }
  void placed(int count) override;
  void struck(const AttackResult& result, bool seen, bool by_human) override;
  void journal(const JournalEvent& event) override;
  void turn_begun(bool human) override;
  void concluded(const MatchResult& result) override;

 private:
  Match& match_;
  MatchListener* relay_;
  int last_round_;
  bool shown_ = false;
};

// A fingerprint of where a match stands (the cells, the turn, the round, the phase, the points,
// the placed points, the selection, the steps, the journal's length): a replay of a save must
// land on the same one.
std::uint64_t match_digest(const Match& match);

// What a saved match comes to when it is played again: a match to go on with, one whose end
// had come already, or a save this engine does not land where it was taken.
struct Resumed {
  enum class Fit { resumes, decided, foreign };
  Fit fit = Fit::foreign;
  std::optional<Match> match{};
  // The record the match goes on from (a dialog left open is closed at the end).
  MatchRecord record{};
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
  // A saved match played again: its record, taken after `steps` computer steps where the match
  // stood at `digest`. A save taken while one of the screens' dialogs showed goes on as if the
  // player had closed it.
  static Resumed resume(const MatchRecord& record, int steps, std::uint64_t digest);
};
