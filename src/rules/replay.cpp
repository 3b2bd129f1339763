/*
 * Plays a list of timed decisions into a Match and reports where it ends. For each decision the
 * driver first lets the computer step up to the recorded count, then applies it, so order and
 * counts together fix the outcome. Resuming a save does the same on a fresh match, then compares
 * step count and digest before handing the match over. The driver is the match's listener while it
 * lives, so the match must outlive it.
 */
#include "rules/replay.h"

#include "rules/fnv1a.h"

namespace {

// Everything a decision can change that a later one or the end depends on. A decision that
// leaves all of it as it was took no effect.
struct Mark {
  Phase phase;
  int selection, holder, points, steps, strikes, turn, round;
  std::size_t spent, journal;
  bool offer_open, over, shown;
  bool operator==(const Mark&) const = default;
};

Mark mark_of(const Match& m, bool shown) {
  return {m.phase(),      m.selection(),   m.holder(),
          m.points(),     m.steps(),       m.strikes(),
          m.state().turn, m.state().round, m.spent().size(),
          m.logged(),     m.offer_open(),  m.result().has_value(),
          shown};
}

}  // namespace

ReplayDriver::ReplayDriver(Match& match, MatchListener* relay, int last_round)
    : match_(match), relay_(relay), last_round_(last_round) {
  match_.set_listener(this);
}

ReplayDriver::~ReplayDriver() {
  match_.set_listener(nullptr);
}

// Takes no step when the count is already reached. With a last round of 3, steps go on through
// round 3 and stop once the round reads 4.
void ReplayDriver::run_to(int step) {
  while (match_.phase() == Phase::ai && !match_.offer_open() && !shown_ && match_.steps() < step &&
         match_.state().round <= last_round_)
    match_.computer_step();
}

bool ReplayDriver::apply(const RecordedAction& a) {
  const Mark before = mark_of(match_, shown_);
  switch (a.kind) {
    case RecordedAction::Kind::act:
      match_.act(a.action);
      break;
    case RecordedAction::Kind::dialog_opened:
      match_.offer_replaced();
      shown_ = true;
      break;
    case RecordedAction::Kind::dialog_closed:
      // Cleared before the recheck, because offers_held() answers from this flag and would still
      // hold offers back.
      shown_ = false;
      match_.recheck();
      break;
  }
  return !(mark_of(match_, shown_) == before);
}

void ReplayDriver::placed(int count) {
  if (relay_) relay_->placed(count);
}
void ReplayDriver::struck(const AttackResult& result, bool seen, bool by_human) {
  if (relay_) relay_->struck(result, seen, by_human);
}
void ReplayDriver::journal(const JournalEvent& event) {
  if (relay_) relay_->journal(event);
}
void ReplayDriver::turn_begun(bool human) {
  if (relay_) relay_->turn_begun(human);
}
void ReplayDriver::concluded(const MatchResult& result) {
  if (relay_) relay_->concluded(result);
}

ReplayEnd Replay::play(const MatchRecord& record) {
  Match match(record.setup, MatchRules::of_revision(record.revision));
  match.begin();
  return play(match, record.actions);
}

ReplayEnd Replay::play(Match& match, const std::vector<RecordedAction>& actions, int until) {
  {
    // The inner scope detaches the driver before the result is read, so the match keeps no pointer
    // to a dead listener.
    ReplayDriver driver(match);
    for (const RecordedAction& a : actions) {
      if (a.kind == RecordedAction::Kind::act && a.action.kind == HumanAction::Kind::start) break;
      driver.run_to(a.step);
      driver.apply(a);
    }
    driver.run_to(until);
  }
  return {match.state(), match.phase(), match.journal(), match.result(), match.steps()};
}

std::uint64_t match_digest(const Match& match) {
  const MatchState& s = match.state();
  Fnv1a d;
  d.add(match.steps());
  d.add(int(match.phase()));
  d.add(s.turn);
  d.add(s.round);
  d.add(match.points());
  d.add(match.selection());
  d.add(std::int64_t(match.journal().size()));
  d.add(std::int64_t(match.spent().size()));
  for (int cell : match.spent()) d.add(cell);
  d.add(std::int64_t(s.cells.size()));
  // Owner and dice share one number: owner 2 with 5 dice gives 2 * 256 + 5 = 517.
  for (const Cell& c : s.cells) d.add(std::int64_t(c.owner) << 8 | c.dice);
  return d.value();
}

Resumed Replay::resume(const MatchRecord& saved, int steps, std::uint64_t digest) {
  Resumed out;
  out.record = saved;
  MatchRecord& record = out.record;
  bool dialog = false;
  for (const RecordedAction& a : record.actions) {
    if (a.kind == RecordedAction::Kind::dialog_opened) dialog = true;
    if (a.kind == RecordedAction::Kind::dialog_closed) dialog = false;
  }
  // A flag still set proves the list is not empty, so back() is valid. Closing at the last
  // decision's step lets the computer go on from there to `steps`; with the dialog open, run_to
  // would take none.
  if (dialog)
    record.actions.push_back({RecordedAction::Kind::dialog_closed, {}, record.actions.back().step});

  // Under the rules it was played with: a save of an older build goes on as that match.
  Match match(record.setup, MatchRules::of_revision(record.revision));
  const int cells = int(match.state().cells.size());
  for (const RecordedAction& a : record.actions)
    if (a.action.cell < -1 || a.action.cell >= cells) return out;
  match.begin();
  play(match, record.actions, steps);
  // Asked before the steps and digest are compared, so a finished match is reported as decided
  // whatever they say.
  if (match.result()) {
    out.fit = Resumed::Fit::decided;
    return out;
  }
  if (match.phase() == Phase::menu || match.steps() != steps || match_digest(match) != digest)
    return out;
  out.fit = Resumed::Fit::resumes;
  out.match.emplace(std::move(match));
  return out;
}
