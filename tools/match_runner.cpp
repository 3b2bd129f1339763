#include "match_runner.h"

#include "rules/match.h"
#include "rules/vocabulary.h"

SimOutcome MatchRunner::play(const SimMatch& match) {
  MatchState state = Sim::create(match.setup);
  for (Player& p : state.players) {
    p.human = false;
    p.difficulty = match.character;
  }
  // The engine's own loop, without a human seat: a stall is accepted at once, the stall watcher
  // is asked after captures only and for traded pairs only, and nothing is told or written
  // down.
  MatchRules rules;
  rules.needs_human = false;
  rules.watch_turn_starts = false;
  rules.accept_stall = true;
  rules.max_rounds = match.max_rounds;
  rules.keep_strikers = true;
  rules.followed = false;
  rules.full_board = false;
  Match m(std::move(state), {}, rules);
  m.begin();
  m.run_computer();

  SimOutcome out;
  const MatchResult result = m.result().value_or(MatchResult{});
  out.winner = result.winner;
  out.how = result.how;
  out.round = m.state().round;
  out.strikes = m.strikes();
  out.counts = m.tally().counts();
  out.cells = m.state().cells;
  return out;
}

std::uint64_t MatchRunner::fold(std::uint64_t hash, const SimOutcome& o) {
  auto mix = [&hash](std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  };
  mix(o.winner);
  // The ending's word, letter by letter: the signature has always hashed it so.
  for (char c : Vocabulary::key(o.how)) mix(c);
  mix(o.round);
  mix(o.strikes);
  for (const Cell& c : o.cells) {
    mix(c.owner);
    mix(c.dice);
  }
  return hash;
}
