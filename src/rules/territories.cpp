// Territories and starting dice of a new match. The order of the draws below is part of what a
// seed means: seeds, then one draw per cell taken in growth, then the dice seat by seat.
#include <algorithm>
#include <cmath>
#include <deque>

#include "rules/address_index.h"
#include "rules/map_steps.h"
#include "rules/match.h"
#include "rules/sim.h"

namespace {

constexpr int FAR = 1000000000;
constexpr int DEAL_DRAWS = 20000;

double column_x(const Cell& c) {
  return c.q + 0.5 * Hex::parity(c.r);
}

// The state of the territories' growth, shared by its two equal ways.
struct Growth {
  const std::vector<std::vector<int>>& adj;
  std::vector<int>& owner;
  std::vector<std::vector<int>>& edge;
  std::vector<int>& count;
  const std::vector<int>& target;
  int& unowned;
  int total;
  int n;
};

// Options listed every pass: for each of the seat's cells in acquisition order, the cell's free
// neighbours in slot order. Used when two seats share a seed, which only a map with fewer cells
// than seats gives.
void grow_listed(Growth& g, const Generator& rand) {
  std::vector<int> options;
  options.reserve(static_cast<std::size_t>(g.total) * 6);
  for (int pass = 0; pass < 6 * g.total; ++pass) {
    bool took = false;
    for (int k = 0; k < g.n && g.unowned > 0; ++k) {
      if (g.count[k] >= g.target[k]) continue;
      options.clear();
      std::vector<int>& mine = g.edge[k];
      std::size_t kept = 0;
      for (std::size_t i = 0; i < mine.size(); ++i) {
        const std::size_t before = options.size();
        for (int nb : g.adj[mine[i]])
          if (g.owner[nb] < 0) options.push_back(nb);
        if (options.size() > before) mine[kept++] = mine[i];
      }
      mine.resize(kept);
      if (options.empty()) continue;
      const int chosen = options[pick_index(rand(), static_cast<int>(options.size()))];
      g.owner[chosen] = k;
      mine.push_back(chosen);
      g.count[k] += 1;
      --g.unowned;
      took = true;
    }
    if (!took) break;
  }
}

// The same options without listing them: each cell keeps its number of free neighbours and each
// seat the sum over its list, and the drawn option is found by walking the list to the cell
// that holds it. Every listed cell belongs to the one seat whose list holds it.
void grow_counted(Growth& g, const Generator& rand) {
  const int total = g.total;
  // Who lists a cell as a neighbour, as often as it does: those lose a free neighbour when the
  // cell is taken.
  std::vector<int> first(total + 1, 0);
  for (int id = 0; id < total; ++id)
    for (int nb : g.adj[id]) first[nb + 1] += 1;
  for (int id = 0; id < total; ++id) first[id + 1] += first[id];
  std::vector<int> listed_by(first[total]);
  {
    std::vector<int> at(first.begin(), first.end() - 1);
    for (int id = 0; id < total; ++id)
      for (int nb : g.adj[id]) listed_by[at[nb]++] = id;
  }
  std::vector<int> free_around(total, 0);
  for (int id = 0; id < total; ++id)
    for (int nb : g.adj[id]) free_around[id] += g.owner[nb] < 0;
  std::vector<int> options(g.n, 0);
  for (int k = 0; k < g.n; ++k) options[k] = free_around[g.edge[k].front()];

  for (int pass = 0; pass < 6 * total; ++pass) {
    bool took = false;
    for (int k = 0; k < g.n && g.unowned > 0; ++k) {
      if (g.count[k] >= g.target[k] || options[k] == 0) continue;
      int i = pick_index(rand(), options[k]);
      // Walk to the option, dropping cells without a free neighbour on the way: they hold no
      // option now or later, and the rest keep their order.
      std::vector<int>& mine = g.edge[k];
      std::size_t kept = 0;
      std::size_t at = 0;
      int holder = -1;
      for (; at < mine.size(); ++at) {
        const int c = mine[at];
        if (free_around[c] == 0) continue;
        mine[kept++] = c;
        if (i < free_around[c]) {
          holder = c;
          ++at;
          break;
        }
        i -= free_around[c];
      }
      for (; at < mine.size(); ++at) mine[kept++] = mine[at];
      mine.resize(kept);
      int chosen = -1;
      for (int nb : g.adj[holder]) {
        if (g.owner[nb] >= 0) continue;
        if (i-- == 0) {
          chosen = nb;
          break;
        }
      }
      g.owner[chosen] = k;
      for (int j = first[chosen]; j < first[chosen + 1]; ++j) {
        const int c = listed_by[j];
        free_around[c] -= 1;
        if (g.owner[c] >= 0) options[g.owner[c]] -= 1;
      }
      mine.push_back(chosen);
      options[k] += free_around[chosen];
      g.count[k] += 1;
      --g.unowned;
      took = true;
    }
    if (!took) break;
  }
}

// Breadth-first walk from the cells already in `queue`: a neighbour is taken (and walked on from)
// only when it gets nearer than it was, so a walk from a new source stops where it brings nothing.
void relax(std::vector<int>& queue, std::vector<int>& dist,
           const std::vector<std::vector<int>>& adj) {
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int c = queue[head];
    for (int nb : adj[c]) {
      if (dist[nb] > dist[c] + 1) {
        dist[nb] = dist[c] + 1;
        queue.push_back(nb);
      }
    }
  }
}

}  // namespace

std::vector<int> MapSteps::_targets(int cell_count, int n) {
  if (n <= 0) return {};
  std::vector<int> target(n, cell_count / n);
  // The remainder goes to the last seats: the opener never gets the extra cells.
  for (int k = 0; k < cell_count % n; ++k) target[n - 1 - k] += 1;
  return target;
}

std::vector<int> MapSteps::_distances(int cell_count, const Adjacency& adj,
                                      const std::vector<int>& sources) {
  std::vector<int> dist(std::max(cell_count, 0), FAR);
  std::vector<int> queue;
  queue.reserve(dist.size());
  for (int s : sources) {
    dist[s] = 0;
    queue.push_back(s);
  }
  relax(queue, dist, adj);
  return dist;
}

std::vector<int> MapSteps::_farthest_seeds(int count, const Adjacency& adj, int n,
                                           const Generator& rand) {
  std::vector<int> seeds;
  if (count <= 0 || n <= 0) return seeds;
  // The distances to the nearest seed are kept from one seed to the next: a new seed only
  // shortens them, and a walk from it that stops wherever it brings nothing shorter gives
  // exactly the distances a walk from all seeds at once gives.
  std::vector<int> dist(count, FAR);
  std::vector<int> queue;
  queue.reserve(count);
  auto spread = [&](int seed) {
    dist[seed] = 0;
    queue.clear();
    queue.push_back(seed);
    relax(queue, dist, adj);
  };
  seeds.push_back(pick_index(rand(), count));
  while (static_cast<int>(seeds.size()) < n) {
    spread(seeds.back());
    int best = 0;
    for (int id = 1; id < count; ++id)
      if (dist[id] > dist[best]) best = id;  // ties stay with the lowest id
    seeds.push_back(best);
  }
  return seeds;
}

int MapSteps::_nearest_owner(const Adjacency& adj, const std::vector<int>& owner, int start) {
  std::vector<char> seen(owner.size(), 0);
  std::vector<int> queue{start};
  seen[start] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (int nb : adj[queue[head]]) {
      if (owner[nb] >= 0) return owner[nb];
      if (!seen[nb]) {
        seen[nb] = 1;
        queue.push_back(nb);
      }
    }
  }
  return -1;
}

void MapSteps::_assign_grown(std::vector<Cell>& cells, const Adjacency& adj, int n,
                             const Generator& rand) {
  const int total = static_cast<int>(cells.size());
  if (total == 0 || n <= 0) return;
  std::vector<int> owner(total, -1);
  // Each seat's cells in acquisition order, seed first, with those that have no free neighbour
  // left dropped: a cell never becomes free again, so such a cell adds no option in any later
  // pass, and dropping it keeps the options and their order exactly as the whole list gives them.
  std::vector<std::vector<int>> edge(n);
  std::vector<int> count(n, 1);
  const std::vector<int> target = _targets(total, n);

  const std::vector<int> seeds = _farthest_seeds(total, adj, n, rand);
  int unowned = total;
  for (int k = 0; k < n; ++k) {
    if (owner[seeds[k]] < 0) --unowned;
    owner[seeds[k]] = k;
    edge[k].reserve(total);
    edge[k].push_back(seeds[k]);
  }

  // A free cell bordering k of the seat's cells is listed k times among its options, so
  // well-surrounded cells are likelier picks.
  Growth g{adj, owner, edge, count, target, unowned, total, n};
  bool distinct = true;
  for (int k = 0; k < n; ++k) distinct = distinct && owner[seeds[k]] == k;
  if (distinct)
    grow_counted(g, rand);
  else
    grow_listed(g, rand);

  // Cells walled off from every seat still below its target go to the nearest owner; cells
  // filled earlier in this sweep count as owned for the later ones.
  for (int id = 0; id < total && unowned > 0; ++id) {
    if (owner[id] >= 0) continue;
    owner[id] = std::max(0, _nearest_owner(adj, owner, id));
    --unowned;
  }
  for (int id = 0; id < total; ++id) cells[id].owner = owner[id];
}

double MapSteps::_symmetry_axis(const std::vector<Cell>& cells) {
  if (cells.empty()) return 0.0;
  double lo = column_x(cells[0]);
  double hi = lo;
  for (const Cell& c : cells) {
    lo = std::min(lo, column_x(c));
    hi = std::max(hi, column_x(c));
  }
  return (lo + hi) / 2.0;
}

void MapSteps::_assign_symmetric(std::vector<Cell>& cells) {
  const double axis = _symmetry_axis(cells);
  for (Cell& c : cells) c.owner = column_x(c) < axis ? 0 : 1;
}

void MapSteps::_place_dice(std::vector<Cell>& cells, int n, const Generator& rand, bool symmetry) {
  const bool mirrored = symmetry && symmetry_allowed(n - 1);
  const double axis = mirrored ? _symmetry_axis(cells) : 0.0;
  const AddressIndex index(cells, [](const Cell& c) { return Hex::Address{c.q, c.r}; });

  std::vector<int> group;
  group.reserve(cells.size());
  // On a mirrored map only seat 0 is dealt; seat 1's dice are copies.
  const int dealt_seats = mirrored ? 1 : n;
  for (int seat = 0; seat < dealt_seats; ++seat) {
    group.clear();
    for (const Cell& c : cells)
      if (c.owner == seat) group.push_back(c.id);
    if (group.empty()) continue;
    const int size = static_cast<int>(group.size());
    int extra = size;
    for (int draws = 0; extra > 0 && draws < DEAL_DRAWS; ++draws) {
      Cell& c = cells[group[pick_index(rand(), size)]];
      if (c.dice >= Sim::MAX_DICE) {
        const bool all_full = std::all_of(group.begin(), group.end(),
                                          [&](int id) { return cells[id].dice >= Sim::MAX_DICE; });
        if (all_full) break;
        continue;  // the draw is spent, nothing placed
      }
      c.dice += 1;
      if (mirrored) {
        const int mq = static_cast<int>(std::lround(2 * axis - c.q - Hex::parity(c.r)));
        const int m = index.find(mq, c.r);
        if (m >= 0) cells[m].dice = c.dice;  // a copy, not an increment
      }
      --extra;
    }
  }
}
