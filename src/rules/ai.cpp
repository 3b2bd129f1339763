#include "rules/ai.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "rules/address_index.h"

namespace {

// Least chance a character accepts in the first pass.
double least_chance(Character character) {
  if (character == Character::rash) return 1.0 / 3.0;
  if (character == Character::master) return 1.0;
  return 2.0 / 3.0;
}

bool valid_seat(const MatchState& state) {
  return state.turn >= 0 && state.turn < static_cast<int>(state.players.size());
}

// The best strike of one pass so far; a later one replaces it only with a strictly higher score.
struct Pick {
  int score = std::numeric_limits<int>::min();
  int from = -1;
  int to = -1;
  bool found() const { return from >= 0; }
  void offer(int s, int f, int t) {
    if (s > score) {
      score = s;
      from = f;
      to = t;
    }
  }
  AiAction action() const { return AiAction{AiAction::Type::attack, from, to}; }
};

}  // namespace

double Ai::chance(int attack_dice, int defense_dice) {
  int captures = 0;
  for (int swing : {-1, 1})
    if (attack_dice + swing > defense_dice) ++captures;
  return captures / 2.0;
}

namespace {

using Policy = Ai::Policy;

}  // namespace

Ai::Policy Ai::policy(const MatchState& state) {
  if (!valid_seat(state)) return {};
  const int seat = state.turn;
  // A seat without a character plays as a firm one.
  const Character character = state.players[seat].difficulty.value_or(Character::firm);
  const double least = least_chance(character);
  // Chances are only 0, 0.5 or 1: 1 from two dice more, 0.5 from as many or one more. So the
  // first pass reduces to a least lead in dice, and its score to whole numbers.
  return Policy{least <= 0.5 + 0.000000001 ? 0 : 2, character != Character::master};
}

namespace {

// Second pass, the sure chip: a strike that cannot capture, weakening a target that other own
// cells are then sure to take whatever their swing.
// `each(try_from)` calls try_from with every striker, in id order.
template <typename Each>
AiAction sure_chip_of(const MatchState& state, Each&& each) {
  const int seat = state.turn;
  const Cell* cells = state.cells.data();
  const std::vector<int>* adj = state.adj.data();
  Pick chip;
  each([&](int id) {
    const int ad = cells[id].dice;
    for (int to : adj[id]) {
      const int dd = cells[to].dice;
      if (cells[to].owner == seat || !(ad + 1 < dd)) continue;
      const int worse_rest = dd - ad + 1;
      int finishers = 0;
      for (int nb : adj[to]) {
        const Cell& c = cells[nb];
        if (nb != id && c.owner == seat && c.dice >= worse_rest + 2) ++finishers;
      }
      if (finishers > 0) chip.offer(40 - ad + finishers, id, to);
    }
  });
  return chip.found() ? chip.action() : AiAction{};
}

AiAction sure_chip(const MatchState& state, const int* strikers, int count) {
  return sure_chip_of(state, [&](auto&& try_from) {
    for (int k = 0; k < count; ++k) try_from(strikers[k]);
  });
}

// The decision over the seat's strikers, given in id order. `lowest` is no more than the dice of
// any cell and `highest` no less, so that no strike from `ad` dice leads by more than
// ad - lowest, and none at all by more than highest - lowest.
AiAction decide(const MatchState& state, const Policy& policy, const int* strikers, int count,
                int lowest, int highest) {
  const int seat = state.turn;
  const Cell* cells = state.cells.data();
  const std::vector<int>* adj = state.adj.data();

  // First pass: the best strike with at least the least lead, by 100 x chance + 10 x lead; a
  // later strike replaces the best only with a strictly higher score. That score rises strictly
  // with the lead (50 + 10 x lead below a lead of 2, 100 + 10 x lead from there), so the best
  // strike is simply the first one with the greatest lead. A striker whose greatest possible lead
  // cannot beat the best so far is passed over unread.
  int best_lead = policy.least_lead - 1;
  int best_from = -1;
  int best_to = -1;
  // Once the best leads by as much as any strike can, no later one replaces it.
  const int greatest = highest - lowest;
  for (int k = 0; k < count && best_lead < greatest; ++k) {
    const int id = strikers[k];
    const int ad = cells[id].dice;
    if (ad - lowest <= best_lead) continue;
    for (int to : adj[id]) {
      const int lead = ad - cells[to].dice;
      // Whose neighbour is whose is a coin toss to the processor, so the best is kept by masks
      // instead of a branch.
      const int better = -static_cast<int>((cells[to].owner != seat) & (lead > best_lead));
      best_lead ^= (best_lead ^ lead) & better;
      best_from ^= (best_from ^ id) & better;
      best_to ^= (best_to ^ to) & better;
    }
  }
  if (best_from >= 0) return AiAction{AiAction::Type::attack, best_from, best_to};
  if (!policy.chips) return {};
  return sure_chip(state, strikers, count);
}

}  // namespace

AiAction Ai::choose(const MatchState& state) {
  if (!valid_seat(state)) return {};
  const int seat = state.turn;
  // The strikes are walked in list_attacks order (own cells by id, neighbours by slot) without
  // building the list: the computer turn asks before every strike. The walk is kept free of
  // unpredictable branches, since whose cell is whose is a coin toss to the processor.
  const int n = static_cast<int>(std::min(state.cells.size(), state.adj.size()));
  const Cell* cells = state.cells.data();
  int small[512];
  std::vector<int> large;
  int* strikers = small;
  if (n > 512) {
    large.resize(n);
    strikers = large.data();
  }
  int count = 0;
  // A scenario board may hold cells with fewer dice than any match gives, so the bound on the
  // lead is read from the board itself.
  int lowest = 1;
  int highest = Sim::MAX_DICE;
  for (int id = 0; id < n; ++id) {
    strikers[count] = id;
    count += (cells[id].owner == seat) & (cells[id].dice >= 2);
    lowest = std::min(lowest, cells[id].dice);
    highest = std::max(highest, cells[id].dice);
  }
  for (std::size_t id = n; id < state.cells.size(); ++id) {
    lowest = std::min(lowest, cells[id].dice);
    highest = std::max(highest, cells[id].dice);
  }
  return decide(state, policy(state), strikers, count, lowest, highest);
}

AiAction Ai::choose(const MatchState& state, std::span<const int> strikers) {
  if (!valid_seat(state)) return {};
  return decide(state, policy(state), strikers.data(), static_cast<int>(strikers.size()), 1,
                Sim::MAX_DICE);
}

AiAction Ai::choose(const MatchState& state, const Strikers& strikers, const Policy& policy) {
  if (!valid_seat(state)) return {};
  // The first pass as decide() takes it, from each striker's best kept beside it: the first
  // striker with the greatest lead, at its first target with that lead.
  const std::span<const std::uint64_t> bits = strikers.bits();
  int best_lead = policy.least_lead - 1;
  int best_from = -1;
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) {
      const int id = static_cast<int>(w * 64) + std::countr_zero(b);
      const int lead = strikers.lead(id);
      const int better = -static_cast<int>(lead > best_lead);
      best_lead ^= (best_lead ^ lead) & better;
      best_from ^= (best_from ^ id) & better;
    }
  }
  if (best_from >= 0)
    return AiAction{AiAction::Type::attack, best_from, strikers.target(best_from)};
  if (!policy.chips) return {};
  return sure_chip_of(state, [&](auto&& try_from) {
    for (std::size_t w = 0; w < bits.size(); ++w)
      for (std::uint64_t b = bits[w]; b != 0; b &= b - 1)
        try_from(static_cast<int>(w * 64) + std::countr_zero(b));
  });
}

namespace {

// The greedy placing behind place_spoils and spread_spoils: `put(id, count)` hears each cell
// filled, in order, before the next.
template <typename Put>
void spoils(MatchState& state, int points, Put&& put) {
  if (points <= 0) return;
  const int seat = state.turn;
  const int n = static_cast<int>(std::min(state.cells.size(), state.adj.size()));
  Cell* cells = state.cells.data();
  // Each cell with room scores its dice, plus 10 on the border. Owners do not change while
  // placing, and a die only raises the winner's own score, so the winner keeps winning until it
  // is full and the others keep their scores: the greedy choice die by die is the same as
  // filling whole cells, each time the best remaining one, the lowest id among equals.
  // Scores are small whole numbers (1 .. MAX_DICE + 9), so the order is a counting sort: by
  // falling score, in id order within a score.
  constexpr int TOP = Sim::MAX_DICE + 10;
  int small_ids[512];
  unsigned char small_ranks[512];
  std::vector<int> large_ids;
  std::vector<unsigned char> large_ranks;
  int* ids = small_ids;
  unsigned char* ranks = small_ranks;
  if (n > 512) {
    large_ids.resize(n);
    large_ranks.resize(n);
    ids = large_ids.data();
    ranks = large_ranks.data();
  }
  int start[TOP + 2] = {};
  int room = 0;
  bool low_ranked = false;
  // The cells with room first, without a branch on whose cell is whose (a coin toss to the
  // processor); `ids` is overwritten below with the same cells in the same order.
  int with_room = 0;
  for (int id = 0; id < n; ++id) {
    ids[with_room] = id;
    with_room += (cells[id].owner == seat) & (cells[id].dice < Sim::MAX_DICE);
  }
  for (int k = 0; k < with_room; ++k) {
    const int id = ids[k];
    const Cell& c = cells[id];
    bool border = false;
    for (int nb : state.adj[id]) border |= cells[nb].owner != seat;
    // Only a scenario board scores below zero; such cells share one last rank, sorted below.
    const int score = c.dice + (border ? 10 : 0);
    const int rank = score >= 0 ? TOP - score : TOP + 1;
    ids[room] = id;
    ranks[room] = static_cast<unsigned char>(rank);
    ++start[rank];
    ++room;
    low_ranked |= rank > TOP;
  }
  for (int k = 0, sum = 0; k <= TOP + 1; ++k) {
    const int here = start[k];
    start[k] = sum;
    sum += here;
  }
  int small_order[512];
  std::vector<int> large_order;
  int* order = small_order;
  if (n > 512) {
    large_order.resize(n);
    order = large_order.data();
  }
  for (int k = 0; k < room; ++k) order[start[ranks[k]]++] = ids[k];
  if (low_ranked) {
    // The last rank, after the counting pass, runs from where rank TOP ended to the end.
    auto score = [&](int id) {
      bool border = false;
      for (int nb : state.adj[id]) border = border || cells[nb].owner != seat;
      return static_cast<long long>(cells[id].dice) + (border ? 10 : 0);
    };
    std::stable_sort(order + start[TOP], order + room,
                     [&](int a, int b) { return score(a) > score(b); });
  }
  for (int k = 0; k < room && points > 0; ++k) {
    const int id = order[k];
    // The same dice place_point would add one at a time, up to the limit.
    const int add = static_cast<int>(
        std::min<long long>(points, static_cast<long long>(Sim::MAX_DICE) - cells[id].dice));
    cells[id].dice += add;
    put(id, add);
    points -= add;
  }
}

}  // namespace

std::vector<int> Ai::place_spoils(MatchState& state, int points) {
  std::vector<int> placed;
  spoils(state, points, [&placed](int id, int add) { placed.insert(placed.end(), add, id); });
  return placed;
}

int Ai::spread_spoils(MatchState& state, int points) {
  int placed = 0;
  spoils(state, points, [&placed](int, int add) { placed += add; });
  return placed;
}

int Ai::spread_spoils(MatchState& state, int points, const Tally& tally) {
  if (points <= 0) return 0;
  const int seat = state.turn;
  Cell* cells = state.cells.data();
  const std::span<const std::uint64_t> own = tally.cells_of(seat);
  // The same whole cells as spoils() fills, best score first and by id within a score, found
  // without sorting: the room of each score tells which scores are filled whole and which one
  // takes what is left, cell by cell in id order. Match boards score 1 .. MAX_DICE - 1 + 10.
  constexpr int SCORES = Sim::MAX_DICE + 10;
  int room_at[SCORES] = {};
  int small_ids[512];
  unsigned char small_scores[512];
  std::vector<int> large_ids;
  std::vector<unsigned char> large_scores;
  int* ids = small_ids;
  unsigned char* scores = small_scores;
  if (own.size() * 64 > 512) {
    large_ids.resize(own.size() * 64);
    large_scores.resize(own.size() * 64);
    ids = large_ids.data();
    scores = large_scores.data();
  }
  // The cells with room, without a branch on how many dice each holds.
  int with_room = 0;
  for (std::size_t w = 0; w < own.size(); ++w) {
    for (std::uint64_t b = own[w]; b != 0; b &= b - 1) {
      const int id = static_cast<int>(w * 64) + std::countr_zero(b);
      ids[with_room] = id;
      with_room += cells[id].dice < Sim::MAX_DICE;
    }
  }
  for (int k = 0; k < with_room; ++k) {
    const int id = ids[k];
    const int score = cells[id].dice + 10 * static_cast<int>(tally.border(id));
    scores[k] = static_cast<unsigned char>(score);
    room_at[score] += Sim::MAX_DICE - cells[id].dice;
  }
  // Scores above `cut` are filled whole; cells of score `cut` share `left` in id order.
  int left = points;
  int cut = SCORES - 1;
  for (; cut >= 0 && room_at[cut] < left; --cut) left -= room_at[cut];
  // Which cell gets what is a coin toss to the processor: masks, not branches.
  for (int k = 0; k < with_room; ++k) {
    const int id = ids[k];
    const int room = Sim::MAX_DICE - cells[id].dice;
    const int whole = -static_cast<int>(scores[k] > cut);
    const int shared = -static_cast<int>(scores[k] == cut);
    const int share = std::min(left, room) & shared;
    left -= share;
    cells[id].dice += (room & whole) | share;
  }
  return points - left;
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
