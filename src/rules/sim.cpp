#include "rules/sim.h"

#include <algorithm>
#include <cmath>

#include "rules/address_index.h"
#include "rules/map_steps.h"
#include "rules/match.h"
#include "rules/vocabulary.h"

namespace {

// A level outside the list (a value cast from a number) counts as the first, as a level word
// the game does not know does.
Level kept_level(Level level) {
  return Vocabulary::known(level) ? level : Level::easy;
}

bool valid_cell(const MatchState& state, int id) {
  return id >= 0 && id < static_cast<int>(state.cells.size());
}

}  // namespace

const MapSize* Sim::size_of(Size size) {
  const auto at = static_cast<std::size_t>(size);
  return at < SIZES.size() ? &SIZES[at] : nullptr;
}

double Sim::level_share(Level level) {
  for (const LevelShare& l : LEVEL_SHARE)
    if (l.level == level) return l.share;
  return 0.0;
}

// ---- Making a state ----------------------------------------------------------------------

MatchState Sim::create(const MatchSetup& opts) {
  // The order of these steps fixes the sequence of draws, and so the map a seed gives.
  const MapSize* size = size_of(opts.size);
  if (!size) size = size_of(Size::M);
  const int n = std::clamp(opts.player_count, 2, 5);
  const int humans = std::clamp(opts.humans, 1, n);
  const std::int64_t seed = opts.seed & 0xFFFFFFFFll;
  Generator rand = ::mulberry32(seed);
  const bool symmetry = opts.symmetry && symmetry_allowed(n - 1);

  std::vector<Cell> cells =
      symmetry ? MapSteps::_symmetric_blob(*size, rand) : MapSteps::_blob(*size, rand);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i].id = static_cast<int>(i);
  MapSteps::Adjacency adj = MapSteps::_build_adj(cells);
  if (symmetry)
    MapSteps::_assign_symmetric(cells);
  else
    MapSteps::_assign_grown(cells, adj, n, rand);
  MapSteps::_place_dice(cells, n, rand, symmetry);

  MatchState state;
  state.cells = std::move(cells);
  state.adj = std::move(adj);
  state.players = MapSteps::_make_players(n, humans, opts.difficulty);
  // A negative opening seat is outside the setup's range; its non-negative remainder keeps the
  // state valid instead of naming a seat that does not exist.
  state.turn = ((opts.first_turn % n) + n) % n;
  state.first = state.turn;
  state.round = 1;
  state.level = kept_level(opts.level);
  state.fog = opts.fog;
  state.seed = seed;
  state.size = static_cast<Size>(size - SIZES.data());
  state.symmetry = symmetry;
  state.rand = opts.play_seed ? ::mulberry32(*opts.play_seed & 0xFFFFFFFFll) : std::move(rand);
  return state;
}

MatchState Sim::from_parts(const PartsSetup& opts) {
  MatchState state;
  state.cells.reserve(opts.cells.size());
  int largest_owner = -1;
  for (std::size_t i = 0; i < opts.cells.size(); ++i) {
    const Cell& c = opts.cells[i];
    state.cells.push_back({static_cast<int>(i), c.q, c.r, c.owner, c.dice});
    largest_owner = std::max(largest_owner, c.owner);
  }
  const int count = opts.player_count > 0 ? opts.player_count : std::max(1, largest_owner + 1);
  state.adj = MapSteps::_build_adj(state.cells);
  state.players = MapSteps::_make_players(count, opts.humans, opts.difficulty);
  state.turn = opts.first_turn;
  state.first = opts.first_turn;
  state.round = 1;
  state.level = kept_level(opts.level);
  state.fog = opts.fog;
  state.seed = opts.seed;
  state.size = opts.size;
  state.symmetry = false;
  state.rand = opts.rand;
  return state;
}

Census Sim::census(const MatchState& state) {
  const int n = static_cast<int>(state.players.size());
  Census out;
  out.counts.assign(n, 0);
  out.dice.assign(n, 0);
  for (const Cell& c : state.cells) {
    if (c.owner < 0 || c.owner >= n) continue;  // a scenario may name a seat it lacks
    out.counts[c.owner] += 1;
    out.dice[c.owner] += c.dice;
  }
  for (int seat = 0; seat < n; ++seat)
    if (out.counts[seat] > 0) out.alive.push_back(seat);
  return out;
}

MapSteps::Adjacency MapSteps::_build_adj(const std::vector<Cell>& cells) {
  const AddressIndex index(cells, [](const Cell& c) { return Hex::Address{c.q, c.r}; });
  Adjacency adj(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Gathered first, so that each list is allocated once at its size.
    int row[6];
    int count = 0;
    for (const Hex::Address& nb : Hex::neighbors(cells[i].q, cells[i].r)) {
      const int j = index.find(nb);
      if (j >= 0) row[count++] = cells[j].id;
    }
    adj[i].assign(row, row + count);
  }
  return adj;
}

std::vector<Player> MapSteps::_make_players(int count, int humans, Character difficulty) {
  std::vector<Player> players;
  players.reserve(std::max(count, 0));
  for (int i = 0; i < count; ++i) {
    Player p{i, i < humans, std::nullopt};
    if (!p.human) p.difficulty = difficulty;
    players.push_back(p);
  }
  return players;
}

bool MapSteps::_has_cells(const MatchState& state, int seat) {
  return std::any_of(state.cells.begin(), state.cells.end(),
                     [seat](const Cell& c) { return c.owner == seat; });
}

// ---- Combat and the turn economy ---------------------------------------------------------

std::optional<AttackResult> Sim::attack(MatchState& state, int from_id, int to_id,
                                        const Generator& rand_override) {
  if (!valid_cell(state, from_id) || !valid_cell(state, to_id)) return std::nullopt;
  Cell& from = state.cells[from_id];
  Cell& to = state.cells[to_id];
  if (from.owner != state.turn) return std::nullopt;
  if (from.dice < 2 || to.owner == from.owner) return std::nullopt;
  if (from_id >= static_cast<int>(state.adj.size())) return std::nullopt;
  // The whole list is read rather than searched: where the target sits in it is a coin toss to
  // the processor, and the computer's strikes come here thousands of times a second.
  bool near = false;
  for (int nb : state.adj[from_id]) near |= nb == to_id;
  if (!near) return std::nullopt;
  const Generator& rand = rand_override ? rand_override : state.rand;
  if (!rand) return std::nullopt;  // nothing to draw the swing from

  const int swing = rand() < 0.5 ? -1 : 1;
  const int from_before = from.dice;
  const int to_before = to.dice;
  const int attacker = from.owner;
  const int defender = to.owner;
  const int power = from_before + swing;
  auto result = [&](bool win, StrikeMode mode) {
    return std::optional<AttackResult>(
        std::in_place, AttackResult{win, mode, from_id, to_id, swing, to.dice, from_before,
                                    to_before, attacker, defender});
  };
  from.dice = 1;
  if (power > to_before) {
    to.dice = std::min(power - to_before, MAX_DICE);
    to.owner = attacker;
    return result(true, StrikeMode::overrun);
  }
  if (power < to_before) {
    to.dice = to_before - power;
    return result(false, StrikeMode::chip);
  }
  to.dice = 1;
  return result(false, StrikeMode::tie);
}

bool Sim::place_point(MatchState& state, int cell_id) {
  if (!valid_cell(state, cell_id)) return false;
  Cell& c = state.cells[cell_id];
  if (c.owner != state.turn || c.dice >= MAX_DICE) return false;
  c.dice += 1;
  return true;
}

int Sim::place_points(MatchState& state, int cell_id, int count) {
  int placed = 0;
  while (placed < count && place_point(state, cell_id)) ++placed;
  return placed;
}

bool Sim::take_point(MatchState& state, int cell_id) {
  if (!valid_cell(state, cell_id)) return false;
  Cell& c = state.cells[cell_id];
  if (c.owner != state.turn || c.dice <= 1) return false;
  c.dice -= 1;
  return true;
}

namespace {

template <typename HasCells>
int advance_over(MatchState& state, HasCells&& has_cells) {
  const int n = static_cast<int>(state.players.size());
  if (n <= 0) return state.turn;
  for (int step = 0; step < n; ++step) {
    const int next = (((state.turn + 1) % n) + n) % n;
    // Wrapping to the lowest seat starts a new round, even while passing over empty seats.
    if (next <= state.turn) state.round += 1;
    state.turn = next;
    if (has_cells(next)) return next;
  }
  return state.turn;
}

}  // namespace

int Sim::advance(MatchState& state) {
  return advance_over(state, [&state](int seat) { return MapSteps::_has_cells(state, seat); });
}

int Sim::advance(MatchState& state, std::span<const int> counts) {
  return advance_over(state, [counts](int seat) {
    return seat >= 0 && seat < static_cast<int>(counts.size()) && counts[seat] > 0;
  });
}

std::vector<AttackOption> Sim::list_attacks(const MatchState& state, int player_id) {
  std::vector<AttackOption> out;
  const int n = static_cast<int>(state.cells.size());
  for (int id = 0; id < n && id < static_cast<int>(state.adj.size()); ++id) {
    const Cell& c = state.cells[id];
    if (c.owner != player_id || c.dice < 2) continue;
    for (int nb : state.adj[id]) {
      const Cell& t = state.cells[nb];
      if (t.owner != player_id) out.push_back({id, nb, c.dice, t.dice});
    }
  }
  return out;
}

bool Sim::known(const MatchState& state, int cell_id, int viewer_id) {
  if (!state.fog || viewer_id < 0) return true;
  if (!valid_cell(state, cell_id)) return false;
  if (state.cells[cell_id].owner == viewer_id) return true;
  if (cell_id >= static_cast<int>(state.adj.size())) return false;
  for (int nb : state.adj[cell_id])
    if (state.cells[nb].owner == viewer_id) return true;
  return false;
}

int Sim::spend_budget(const MatchState& state, int player_id) {
  const int seat = player_id < 0 ? state.turn : player_id;
  int owned = 0;
  for (const Cell& c : state.cells) owned += c.owner == seat;  // no branch on a coin toss
  return spend_budget(state, seat, owned);
}

int Sim::spend_budget(const MatchState& state, int seat, int owned) {
  const int n = static_cast<int>(state.players.size());
  if (state.round != 1 || n <= 0) return owned;
  const int w = (((seat - state.first) % n) + n) % n;
  int budget = owned * (1 + w);
  if (w == 1) {
    const double share = level_share(state.level);
    // std::round takes halves away from zero, as the handicap wants.
    if (share > 0) budget += static_cast<int>(std::round(state.cells.size() * share));
  }
  return budget;
}

// ---- Stall detection ---------------------------------------------------------------------

std::optional<TradePair> Sim::repeated_trade(const std::vector<Flip>& flips,
                                             const std::vector<std::vector<int>>& adj) {
  if (flips.size() < 4) return std::nullopt;
  const Flip* last = flips.data() + flips.size() - 4;
  // Two cells taken twice each in the last four captures: the first is a, the other b. This
  // asks after every capture, and almost always the four hold a third cell.
  const int a = last[0].id;
  int b = 0;
  bool has_b = false;
  int captured_a = 1;
  for (int k = 1; k < 4; ++k) {
    const int id = last[k].id;
    if (id == a) {
      ++captured_a;
    } else if (!has_b || id == b) {
      b = id;
      has_b = true;
    } else {
      return std::nullopt;  // a third cell
    }
  }
  if (!has_b) return std::nullopt;  // one cell only
  bool two_seats = false;
  for (int k = 1; k < 4; ++k) two_seats |= last[k].by != last[0].by;
  if (!two_seats) return std::nullopt;
  if (a < 0 || a >= static_cast<int>(adj.size())) return std::nullopt;
  if (std::find(adj[a].begin(), adj[a].end(), b) == adj[a].end()) return std::nullopt;
  if (captured_a != 2) return std::nullopt;  // two cells in four flips: 2 and 2, or not a trade
  return TradePair{a, b};
}

bool Sim::attacks_elsewhere(const MatchState& state, int a, int b) {
  for (int seat : census(state).alive)
    for (const AttackOption& o : list_attacks(state, seat))
      if (o.to != a && o.to != b) return true;
  return false;
}
