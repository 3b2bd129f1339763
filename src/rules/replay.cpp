#include "rules/replay.h"

#include <limits>

ReplayEnd Replay::play(const MatchRecord& record) {
  Match match(record.setup);
  match.begin();
  return play(match, record.actions);
}

ReplayEnd Replay::play(Match& match, const std::vector<RecordedAction>& actions) {
  for (const RecordedAction& a : actions) {
    if (a.action.kind == HumanAction::Kind::start) break;
    _run_to(match, a.step);
    match.act(a.action);
  }
  _run_to(match, std::numeric_limits<int>::max());
  return {match.state(), match.phase(), match.journal(), match.result(), match.steps()};
}

void Replay::_run_to(Match& match, int step) {
  // An open offer holds the computer until the human answers it, as the game's dialog does.
  while (match.phase() == Phase::ai && !match.offer_open() && match.steps() < step)
    match.computer_step();
}
