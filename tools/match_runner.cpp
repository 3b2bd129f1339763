#include "match_runner.h"

#include "rules/fnv1a.h"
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
  Fnv1a h(hash);
  h.add(o.winner);
  // The ending's word, letter by letter: the signature has always hashed it so.
  for (char c : Vocabulary::key(o.how)) h.add(c);
  h.add(o.round);
  h.add(o.strikes);
  for (const Cell& c : o.cells) {
    h.add(c.owner);
    h.add(c.dice);
  }
  return h.value();
}
