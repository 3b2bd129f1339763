#include "match_runner.h"

#include <algorithm>
#include <deque>

#include "rules/ai.h"

namespace {

constexpr std::size_t KEPT_FLIPS = 12;

void finish(SimOutcome& out, const MatchState& state, int winner, const char* how) {
  out.winner = winner;
  out.how = how;
  out.round = state.round;
  out.counts = Sim::census(state).counts;
  out.cells = state.cells;
}

// The colour with the most cells, or -1 when two or more share the most.
int leader(const std::vector<int>& counts) {
  int best = -1;
  int most = -1;
  bool shared = false;
  for (int seat = 0; seat < static_cast<int>(counts.size()); ++seat) {
    if (counts[seat] > most) {
      most = counts[seat];
      best = seat;
      shared = false;
    } else if (counts[seat] == most) {
      shared = true;
    }
  }
  return shared ? -1 : best;
}

}  // namespace

SimOutcome MatchRunner::play(const SimMatch& match) {
  SimOutcome out;
  MatchState state = Sim::create(match.setup);
  for (Player& p : state.players) {
    p.human = false;
    p.difficulty = match.character;
  }
  std::vector<Flip> flips;
  flips.reserve(KEPT_FLIPS + 1);

  // Cells per colour, kept up to date capture by capture instead of counting the board again.
  std::vector<int> counts = Sim::census(state).counts;
  int alive = 0;
  for (int c : counts) alive += c > 0;
  auto last_alive = [&counts] {
    for (int seat = 0; seat < static_cast<int>(counts.size()); ++seat)
      if (counts[seat] > 0) return seat;
    return -1;
  };

  // The cells of the seat on turn that can strike, in id order: gathered once a turn and then
  // kept strike by strike, so that each decision need not walk the whole board for them. Cells
  // with no foreign neighbour are left out; during the seat's own turn no neighbour turns
  // foreign, so a striker once surrounded stays useless until the turn ends.
  std::vector<int> strikers;
  strikers.reserve(state.cells.size());
  auto borders_foe = [&state](int id) {
    for (int nb : state.adj[id])
      if (state.cells[nb].owner != state.turn) return true;
    return false;
  };
  std::vector<int> owned(state.cells.size());
  auto gather_strikers = [&] {
    // Own cells with two dice or more first, without a branch on whose cell is whose.
    const int n = static_cast<int>(state.cells.size());
    int count = 0;
    for (int id = 0; id < n; ++id) {
      owned[count] = id;
      count += (state.cells[id].owner == state.turn) & (state.cells[id].dice >= 2);
    }
    strikers.clear();
    for (int k = 0; k < count; ++k)
      if (borders_foe(owned[k])) strikers.push_back(owned[k]);
  };
  // A strike always leaves one die on the striking cell, and a capture of two dice or more
  // may give the seat a new striker.
  // Positions are counted rather than searched for: the list is short, and a binary search's
  // turns are hard to predict.
  auto position = [&strikers](int id) {
    std::size_t at = 0;
    for (int s : strikers) at += s < id;
    return at;
  };
  auto after_strike = [&](const AttackResult& res) {
    const std::size_t from = position(res.from_id);
    if (from < strikers.size() && strikers[from] == res.from_id)
      strikers.erase(strikers.begin() + static_cast<std::ptrdiff_t>(from));
    if (res.win && res.remaining >= 2 && borders_foe(res.to_id))
      strikers.insert(strikers.begin() + static_cast<std::ptrdiff_t>(position(res.to_id)),
                      res.to_id);
  };

  for (;;) {
    if (alive <= 1) {
      finish(out, state, last_alive(), "elimination");
      return out;
    }
    if (state.round > match.max_rounds) {
      finish(out, state, -1, "rounds");
      return out;
    }
    gather_strikers();
    for (;;) {
      const AiAction action = Ai::choose(state, strikers);
      if (action.type == "end") break;
      const std::optional<AttackResult> res = Sim::attack(state, action.from, action.to);
      if (!res) break;
      ++out.strikes;
      after_strike(*res);
      if (!res->win) continue;
      flips.push_back({res->to_id, res->attacker});
      if (flips.size() > KEPT_FLIPS) flips.erase(flips.begin());
      counts[res->attacker] += 1;
      if (--counts[res->defender] == 0) --alive;
      if (alive <= 1) {
        finish(out, state, last_alive(), "elimination");
        return out;
      }
      const std::optional<TradePair> pair = Sim::repeated_trade(flips, state.adj);
      if (pair && !Sim::attacks_elsewhere(state, pair->a, pair->b)) {
        finish(out, state, leader(counts), "stall");
        return out;
      }
    }
    Ai::place_spoils(state, Sim::spend_budget(state));
    Sim::advance(state);
  }
}

std::uint64_t MatchRunner::fold(std::uint64_t hash, const SimOutcome& o) {
  auto mix = [&hash](std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  };
  mix(o.winner);
  for (char c : o.how) mix(c);
  mix(o.round);
  mix(o.strikes);
  for (const Cell& c : o.cells) {
    mix(c.owner);
    mix(c.dice);
  }
  return hash;
}
