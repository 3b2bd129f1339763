#include "app/replay_cursor.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The game's rules of the record's revision, without the journal kept in the match: each
// snapshot would copy it whole, and the cursor keeps the one journal of the first play.
MatchRules viewer_rules(int revision) {
  MatchRules rules = MatchRules::of_revision(revision);
  rules.keep_journal = false;
  return rules;
}

}  // namespace

// Hears the journal of the first play; the plays after it only walk the same moments again.
class ReplayCursor::Collector final : public MatchListener {
 public:
  explicit Collector(std::vector<JournalEvent>& journal) : journal_(journal) {}
  void journal(const JournalEvent& event) override {
    if (collecting) journal_.push_back(event);
  }
  bool collecting = true;

 private:
  std::vector<JournalEvent>& journal_;
};

ReplayCursor::ReplayCursor(MatchRecord record)
    : ReplayCursor(record, Match(record.setup, viewer_rules(record.revision))) {}

ReplayCursor::ReplayCursor(MatchRecord record, Match match)
    : record_(std::move(record)), collector_(std::make_unique<Collector>(journal_)) {
  match_.emplace(std::move(match));
  // The new match's first entry is told before anyone listens; a match made from a prepared
  // state has told none, and its count is taken as if it had.
  told_before_ = match_->logged();
  journal_.push_back({JournalEvent::Kind::map, record_.setup.seed, match_->state().size});
  driver_ = std::make_unique<ReplayDriver>(*match_, collector_.get());
  match_->begin();
  // Nothing is taken past the start of another match the record holds.
  for (std::size_t i = 0; i < record_.actions.size(); ++i) {
    const RecordedAction& a = record_.actions[i];
    if (a.kind == RecordedAction::Kind::act && a.action.kind == HumanAction::Kind::start) {
      record_.actions.resize(i);
      break;
    }
  }
  do {
    if (live_ % SNAPSHOT_EVERY == 0)
      snapshots_.push_back({*match_, next_, driver_->dialog_shown()});
    moments_.push_back(_moment());
    ++live_;
  } while (_advance());
  --live_;
  collector_->collecting = false;
  result_ = match_->result();
  final_state_ = match_->state();
  at_ = live_;
}

ReplayCursor::~ReplayCursor() {
  driver_.reset();
}

ReplayCursor::Moment ReplayCursor::_moment() const {
  const Match& m = *match_;
  return {m.state().round, m.state().turn, m.phase(), m.logged() + 1 - told_before_, m.steps()};
}

bool ReplayCursor::_advance() {
  Match& m = *match_;
  while (true) {
    const int target = next_ < record_.actions.size() ? record_.actions[next_].step
                                                      : std::numeric_limits<int>::max();
    const int before = m.steps();
    // One computer step at most, under the driver's own rule of when the computer moves.
    if (before < target) driver_->run_to(before + 1);
    if (m.steps() != before) return true;
    if (next_ >= record_.actions.size()) return false;
    // A decision that changed nothing is no moment of its own.
    if (driver_->apply(record_.actions[next_++])) return true;
  }
}

void ReplayCursor::_restore(const Snapshot& snapshot) {
  driver_.reset();
  *match_ = snapshot.match;
  next_ = snapshot.next;
  driver_ = std::make_unique<ReplayDriver>(*match_, collector_.get());
  // A dialog that showed is open again (the offer it replaced is closed already).
  if (snapshot.shown) driver_->apply({RecordedAction::Kind::dialog_opened, {}, match_->steps()});
}

bool ReplayCursor::seek(int index) {
  index = std::clamp(index, 0, size() - 1);
  if (index == at_) return false;
  if (index < live_ || index - live_ >= SNAPSHOT_EVERY) {
    const int kept = index / SNAPSHOT_EVERY;
    _restore(snapshots_[std::size_t(kept)]);
    live_ = kept * SNAPSHOT_EVERY;
  }
  while (live_ < index && _advance()) ++live_;
  at_ = live_;
  return true;
}

bool ReplayCursor::_same_turn(int a, int b) const {
  const Moment& x = moments_[std::size_t(a)];
  const Moment& y = moments_[std::size_t(b)];
  return x.round == y.round && x.turn == y.turn;
}

bool ReplayCursor::forward_turn() {
  int i = at_;
  while (i + 1 < size() && _same_turn(i + 1, at_)) ++i;
  return seek(i + 1);
}

bool ReplayCursor::back_turn() {
  int i = at_;
  while (i > 0 && _same_turn(i - 1, at_)) --i;
  if (i == at_ && i > 0) {
    --i;
    while (i > 0 && _same_turn(i - 1, i)) --i;
  }
  return seek(i);
}

int ReplayCursor::round_start(int round) const {
  const auto it = std::lower_bound(moments_.begin(), moments_.end(), round,
                                   [](const Moment& m, int r) { return m.round < r; });
  return it == moments_.end() ? size() - 1 : int(it - moments_.begin());
}

bool ReplayCursor::to_round(int round) {
  return seek(round_start(round));
}
