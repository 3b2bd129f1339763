/*
 * Turns a recorded match into a list of decisions that took effect, and judges such a list by
 * playing it on a fresh Match. Both sides step through ReplayDriver with the same round limit:
 * proof_of drops a decision the driver reports as having no effect, and play_check refuses a proof
 * that holds one. In between, the decisions travel as text, written by encode_decisions and read
 * by DecisionReader, which the parser, the readability test and the text form of check_proof
 * share. Steps are absolute in a RecordedAction and relative in the text.
 */
#include "rules/proof.h"

#include <limits>

#include "rules/vocabulary.h"

namespace {

using Kind = HumanAction::Kind;

// Only the fields a decision of its kind uses, so that one decision has one text.
RecordedAction plain(const RecordedAction& a, int step) {
  // The step is the caller's, not the record's: proof_of passes the count its own replay stood at,
  // the value play_check later compares.
  RecordedAction out{a.kind, {}, step};
  if (a.kind == RecordedAction::Kind::act) {
    out.action.kind = a.action.kind;
    if (a.action.kind == Kind::tap || a.action.kind == Kind::hold) out.action.cell = a.action.cell;
  }
  return out;
}

// These letters must stay in step with the switch in DecisionReader::next. A start has no letter:
// it gives '?', which the reader refuses.
char letter_of(const RecordedAction& a) {
  if (a.kind == RecordedAction::Kind::dialog_opened) return 'o';
  if (a.kind == RecordedAction::Kind::dialog_closed) return 'c';
  switch (a.action.kind) {
    case Kind::tap:
      return 't';
    case Kind::hold:
      return 'h';
    case Kind::undo:
      return 'u';
    case Kind::auto_spend:
      return 'a';
    case Kind::request_end:
      return 'e';
    case Kind::accept_stall:
      return 'y';
    case Kind::decline_stall:
      return 'n';
    case Kind::surrender:
      return 's';
    case Kind::start:
      break;
  }
  return '?';
}

// A whole number as the encoder writes it: digits without a leading zero, at most nine.
std::optional<int> number(std::string_view text) {
  // Nine digits keep the sum below within a 32-bit int (at most 999999999). "0" reads as zero,
  // while "07" is refused because the encoder would write "7".
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// A tap on cell 12 and an undo at step 0, then an end request at step 3, give "t12 u +3 e". Steps
// must not decrease along the list: a smaller one writes no token and would read back at the later
// step.
std::string encode_decisions(const std::vector<RecordedAction>& decisions) {
  std::string out;
  int step = 0;
  auto token = [&out](const std::string& t) {
    if (!out.empty()) out += ' ';
    out += t;
  };
  for (const RecordedAction& a : decisions) {
    if (a.step > step) {
      token('+' + std::to_string(a.step - step));
      step = a.step;
    }
    std::string t(1, letter_of(a));
    if (a.kind == RecordedAction::Kind::act &&
        (a.action.kind == Kind::tap || a.action.kind == Kind::hold))
      t += std::to_string(a.action.cell);
    token(t);
  }
  return out;
}

bool DecisionReader::next(RecordedAction& a) {
  // Reading past the last token sets at_ to one beyond the size, which ends the loop. After a
  // trailing space at_ equals the size instead, so one more, empty token is read and refused. An
  // empty text is a valid empty list.
  while (!failed_ && at_ <= text_.size() && !text_.empty()) {
    const std::size_t space = text_.find(' ', at_);
    const std::string_view t =
        text_.substr(at_, space == std::string_view::npos ? std::string_view::npos : space - at_);
    at_ = space == std::string_view::npos ? text_.size() + 1 : space + 1;
    if (t.empty()) return fail();  // a space at either end or two in a row
    const std::string_view rest = t.substr(1);
    // The output is overwritten for every token, even an advance or one that fails, so it means
    // something only when the call returns true.
    a = RecordedAction{RecordedAction::Kind::act, {}, 0};
    bool advance = false;
    switch (t[0]) {
      case '+': {
        // One gap has one spelling: "+0" is refused, and "+1 +2" must be written "+3".
        const std::optional<int> n = number(rest);
        if (!n || *n == 0 || after_advance_) return fail();
        // The sum is wider than int, so it can pass the int limit by one advance and still be
        // compared correctly on the next line.
        step_ += *n;
        if (step_ > std::numeric_limits<int>::max()) return fail();
        advance = true;
        break;
      }
      case 't':
      case 'h': {
        a.action.kind = t[0] == 't' ? Kind::tap : Kind::hold;
        // A tap beside the map is "t-1"; a hold is always on a cell.
        if (t[0] == 't' && rest == "-1") {
          a.action.cell = -1;
        } else {
          const std::optional<int> cell = number(rest);
          if (!cell) return fail();
          a.action.cell = *cell;
        }
        break;
      }
      default: {
        if (!rest.empty()) return fail();
        switch (t[0]) {
          case 'u':
            a.action.kind = Kind::undo;
            break;
          case 'a':
            a.action.kind = Kind::auto_spend;
            break;
          case 'e':
            a.action.kind = Kind::request_end;
            break;
          case 'y':
            a.action.kind = Kind::accept_stall;
            break;
          case 'n':
            a.action.kind = Kind::decline_stall;
            break;
          case 's':
            a.action.kind = Kind::surrender;
            break;
          case 'o':
            a.kind = RecordedAction::Kind::dialog_opened;
            break;
          case 'c':
            a.kind = RecordedAction::Kind::dialog_closed;
            break;
          default:
            return fail();
        }
      }
    }
    after_advance_ = advance;
    if (!advance) {
      a.step = int(step_);
      return true;
    }
  }
  // A step count with no decision after it says nothing.
  if (after_advance_) return fail();
  return false;
}

std::optional<std::vector<RecordedAction>> parse_decisions(std::string_view text) {
  std::vector<RecordedAction> out;
  DecisionReader reader(text);
  RecordedAction a;
  while (reader.next(a)) out.push_back(a);
  if (reader.failed()) return std::nullopt;
  return out;
}

std::optional<int> proof_rules(int format) {
  // Until a format changes without the rules, a format's number is its revision's.
  if (format < PROOF_FORMAT_FIRST || format > PROOF_FORMAT) return std::nullopt;
  return format;
}

int proof_format_of(int revision) {
  return revision;
}

bool decisions_readable(std::string_view text) {
  DecisionReader reader(text);
  RecordedAction a;
  while (reader.next(a)) {
  }
  return !reader.failed();
}

// Symmetry counts opponents, not seats, hence the minus one: a symmetric map passes with
// player_count 2 and fails with 3.
bool proof_setup_valid(const MatchSetup& s) {
  return Vocabulary::known(s.size) && s.player_count >= 2 && s.player_count <= 5 && s.humans == 1 &&
         Vocabulary::known(s.level) && Vocabulary::known(s.difficulty) && s.first_turn >= 0 &&
         s.first_turn < s.player_count && (!s.symmetry || symmetry_allowed(s.player_count - 1)) &&
         !s.play_seed;
}

std::optional<Proof> proof_of(const MatchRecord& record) {
  // A match with dice of the portal's own needs no proof: the portal played it.
  if (record.setup.humans != 1 || record.setup.play_seed || !rules_known(record.revision))
    return std::nullopt;
  Proof proof;
  proof.format = proof_format_of(record.revision);
  proof.setup = record.setup;
  Match match(record.setup, MatchRules::of_revision(record.revision));
  match.begin();
  // Never past the round where checking stops, as the check plays it.
  ReplayDriver driver(match, nullptr, PROOF_MAX_ROUND);
  for (const RecordedAction& a : record.actions) {
    if (a.kind == RecordedAction::Kind::act && a.action.kind == Kind::start) break;
    driver.run_to(a.step);
    // Taken before the decision is applied, because play_check also compares the step count before
    // applying.
    const int step = match.steps();
    if (driver.apply(a)) proof.decisions.push_back(plain(a, step));
  }
  return proof;
}

namespace {

// The replay behind check_proof, over decisions `next` hands out one at a time; `steps` gets
// what it took, whichever way it ends.
template <typename Next>
ProofCheck play_check(const Proof& proof, Next&& next, std::int64_t seed, bool won, int round,
                      ReplayWatcher* watcher, int& steps) {
  using Verdict = ProofCheck::Verdict;
  // The order decides the verdict: an unknown format is refused whatever the engine, but a known
  // format from another engine is unverified before its setup is even looked at.
  const std::optional<int> revision = proof_rules(proof.format);
  if (!revision) return {Verdict::refused, "format"};
  if (proof.engine != ENGINE_SIGNATURE) return {Verdict::unverified, "engine"};
  if (!proof_setup_valid(proof.setup)) return {Verdict::refused, "setup"};
  if (round > PROOF_MAX_ROUND) return {Verdict::unverified, "round"};
  MatchSetup setup = proof.setup;
  // Keeps the low 32 bits, so the match never starts from a negative seed: -1 becomes 4294967295.
  setup.seed = seed & 0xffffffff;
  MatchRules rules = MatchRules::of_revision(*revision);
  rules.keep_journal = false;
  Match match(setup, rules);
  // Each computer step and each decision is one step of the engine.
  struct Count {
    // The destructor writes the cost on every return path. It must be declared after the match, so
    // that it is destroyed first and can still read the step count.
    const Match& match;
    int& steps;
    int decisions = 0;
    ~Count() { steps = match.steps() + decisions; }
  } count{match, steps};
  match.begin();
  // The round where checking stops bounds every run of the computer.
  ReplayDriver driver(match, watcher, PROOF_MAX_ROUND);
  if (watcher) watcher->watching(match);
  RecordedAction a;
  while (next(a)) {
    if (a.kind == RecordedAction::Kind::act && a.action.kind == Kind::start)
      return {Verdict::refused, "start"};
    // Counted before it is played, so a decision that gets refused is part of the cost too.
    ++count.decisions;
    driver.run_to(a.step);
    // Asked before the other tests, so that a match stopped by the round limit comes out
    // unverified rather than refused for a step it could not reach.
    if (match.state().round > PROOF_MAX_ROUND) return {Verdict::unverified, "round"};
    if (match.phase() == Phase::over) return {Verdict::refused, "after the end"};
    // If the match comes to rest at step 5, a decision naming step 7 is refused here.
    if (match.steps() != a.step) return {Verdict::refused, "step"};
    if (!driver.apply(a)) return {Verdict::refused, "no effect"};
  }
  // With no decisions left, the computers play on as far as they can. If the match then still
  // waits for the human, it is not over and is refused as unfinished.
  driver.run_to(std::numeric_limits<int>::max());
  if (match.state().round > PROOF_MAX_ROUND) return {Verdict::unverified, "round"};
  const std::optional<MatchResult>& result = match.result();
  if (match.phase() != Phase::over || !result) return {Verdict::refused, "unfinished"};
  if (result->tied) return {Verdict::refused, "draw"};
  // A match won by nobody (winner -1) counts as a loss for the human. Draws were refused just
  // above.
  const bool human_won = result->winner >= 0 && result->winner == match.holder();
  if (human_won != won) return {Verdict::refused, "result"};
  if (match.state().round != round) return {Verdict::refused, "round"};
  return {Verdict::verified, {}};
}

}  // namespace

ProofCheck check_proof(const Proof& proof, std::int64_t seed, bool won, int round,
                       ReplayWatcher* watcher) {
  int steps = 0;
  std::size_t i = 0;
  const auto next = [&](RecordedAction& a) {
    if (i >= proof.decisions.size()) return false;
    a = proof.decisions[i++];
    return true;
  };
  ProofCheck check = play_check(proof, next, seed, won, round, watcher, steps);
  check.steps = steps;
  return check;
}

ProofCheck check_proof(const Proof& proof, std::string_view decisions, std::int64_t seed, bool won,
                       int round, ReplayWatcher* watcher) {
  int steps = 0;
  DecisionReader reader(decisions);
  ProofCheck check = play_check(
      proof, [&](RecordedAction& a) { return reader.next(a); }, seed, won, round, watcher, steps);
  check.steps = steps;
  // A bad token ends the reader just as the end of the text does, so the replay may have judged a
  // shortened list; its verdict is replaced unless it already refused for a reason of its own.
  // Tokens the replay never reached are not examined, hence the need for decisions_readable
  // beforehand.
  if (reader.failed() && check.verdict != ProofCheck::Verdict::refused) {
    return {ProofCheck::Verdict::refused, "unreadable", steps};
  }
  return check;
}
