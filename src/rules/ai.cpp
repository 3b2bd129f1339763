#include "rules/ai.h"

#include <limits>

#include "rules/address_index.h"

namespace {

// Least chance a character accepts in the first pass.
double least_chance(const std::string& character) {
  if (character == "rash") return 1.0 / 3.0;
  if (character == "master") return 1.0;
  return 2.0 / 3.0;
}

bool valid_seat(const MatchState& state) {
  return state.turn >= 0 && state.turn < static_cast<int>(state.players.size());
}

AiAction strike(const AttackOption& o) {
  return AiAction{"attack", o.from, o.to};
}

}  // namespace

double Ai::chance(int attack_dice, int defense_dice) {
  int captures = 0;
  for (int swing : {-1, 1})
    if (attack_dice + swing > defense_dice) ++captures;
  return captures / 2.0;
}

AiAction Ai::choose(const MatchState& state) {
  if (!valid_seat(state)) return {};
  const int seat = state.turn;
  const std::string character = state.players[seat].difficulty.value_or("firm");
  const std::vector<AttackOption> options = Sim::list_attacks(state, seat);
  if (options.empty()) return {};

  const double least = least_chance(character);
  const AttackOption* best = nullptr;
  double best_score = -std::numeric_limits<double>::infinity();
  for (const AttackOption& o : options) {
    const double p = chance(o.ad, o.dd);
    if (p + 0.000000001 < least) continue;
    const double score = 100.0 * p + 10.0 * (o.ad - o.dd);
    if (score > best_score) {  // equal scores keep the earlier strike
      best_score = score;
      best = &o;
    }
  }
  if (best) return strike(*best);
  if (character == "master") return {};

  // The sure chip: a strike that cannot capture, weakening a target that other own cells are
  // then sure to take whatever their swing.
  best = nullptr;
  int best_chip = std::numeric_limits<int>::min();
  for (const AttackOption& o : options) {
    if (!(o.ad + 1 < o.dd)) continue;
    const int worse_rest = o.dd - o.ad + 1;
    int finishers = 0;
    for (int nb : state.adj[o.to]) {
      const Cell& c = state.cells[nb];
      if (nb != o.from && c.owner == seat && c.dice >= worse_rest + 2) ++finishers;
    }
    if (finishers == 0) continue;
    const int score = 40 - o.ad + finishers;
    if (score > best_chip) {
      best_chip = score;
      best = &o;
    }
  }
  return best ? strike(*best) : AiAction{};
}

std::vector<int> Ai::place_spoils(MatchState& state, int points) {
  std::vector<int> placed;
  const int seat = state.turn;
  const int n = static_cast<int>(state.cells.size());
  while (points > 0) {
    int best = -1;
    int best_score = std::numeric_limits<int>::min();
    for (int id = 0; id < n; ++id) {
      const Cell& c = state.cells[id];
      if (c.owner != seat || c.dice >= Sim::MAX_DICE) continue;
      int score = c.dice;
      if (id < static_cast<int>(state.adj.size())) {
        for (int nb : state.adj[id]) {
          if (state.cells[nb].owner != seat) {
            score += 10;  // border cells come first
            break;
          }
        }
      }
      if (score > best_score) {
        best_score = score;
        best = id;
      }
    }
    if (best < 0 || !Sim::place_point(state, best)) break;
    placed.push_back(best);
    --points;
  }
  return placed;
}

std::vector<int> Ai::scatter(MatchState& state, int points, const Generator& rand) {
  std::vector<int> placed;
  const Generator& source = rand ? rand : state.rand;
  if (!source) return placed;
  const int seat = state.turn;
  std::vector<int> room;
  room.reserve(state.cells.size());
  while (points > 0) {
    // Rebuilt before every die, so a cell that reaches the limit drops out at once.
    room.clear();
    for (const Cell& c : state.cells)
      if (c.owner == seat && c.dice < Sim::MAX_DICE) room.push_back(c.id);
    if (room.empty()) break;
    const int id = room[pick_index(source(), static_cast<int>(room.size()))];
    if (!Sim::place_point(state, id)) break;
    placed.push_back(id);
    --points;
  }
  return placed;
}
