#include "rules/replay.h"

// Whether one of the screens' own dialogs shows, as the record tells.
class Replay::Dialogs final : public MatchListener {
 public:
  bool offers_held() const override { return shown; }
  bool shown = false;
};

ReplayEnd Replay::play(const MatchRecord& record) {
  Match match(record.setup, MatchRules::of_revision(record.revision));
  match.begin();
  return play(match, record.actions);
}

ReplayEnd Replay::play(Match& match, const std::vector<RecordedAction>& actions, int until) {
  Dialogs dialogs;
  match.set_listener(&dialogs);
  for (const RecordedAction& a : actions) {
    if (a.kind == RecordedAction::Kind::act && a.action.kind == HumanAction::Kind::start) break;
    _run_to(match, dialogs, a.step);
    switch (a.kind) {
      case RecordedAction::Kind::act:
        match.act(a.action);
        break;
      case RecordedAction::Kind::dialog_opened:
        match.offer_replaced();
        dialogs.shown = true;
        break;
      case RecordedAction::Kind::dialog_closed:
        dialogs.shown = false;
        match.recheck();
        break;
    }
  }
  _run_to(match, dialogs, until);
  match.set_listener(nullptr);
  return {match.state(), match.phase(), match.journal(), match.result(), match.steps()};
}

void Replay::_run_to(Match& match, const Dialogs& dialogs, int step) {
  // An open offer or a dialog holds the computer until the human answers, as in the game.
  while (match.phase() == Phase::ai && !match.offer_open() && !dialogs.shown &&
         match.steps() < step)
    match.computer_step();
}
