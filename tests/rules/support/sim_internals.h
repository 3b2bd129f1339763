#pragma once

#include <memory>
#include <vector>

#include "rules/sim.h"

// Reaches the engine's internal steps, so the map and territory steps can be tested one by one.
struct SimInternals {
  using Pairs = Sim::Pairs;
  using Adjacency = Sim::Adjacency;
  static Adjacency build_adj(const std::vector<Cell>& c) { return Sim::_build_adj(c); }
  static std::vector<Cell> blob(const MapSize& s, const Generator& g) { return Sim::_blob(s, g); }
  static std::vector<Cell> symmetric_blob(const MapSize& s, const Generator& g) {
    return Sim::_symmetric_blob(s, g);
  }
  static Pairs largest_component(const Pairs& p) { return Sim::_largest_component(p); }
  static std::vector<Cell> rectangle(int cols, int rows) { return Sim::_rectangle(cols, rows); }
  static int mirror_q(int q, int r, int axis) { return Sim::_mirror_q(q, r, axis); }
  static Pairs symmetric_pairs(int axis, int rows, const Generator& g, bool shaped) {
    return Sim::_symmetric_pairs(axis, rows, g, shaped);
  }
  static void assign_grown(std::vector<Cell>& c, const Adjacency& a, int n, const Generator& g) {
    Sim::_assign_grown(c, a, n, g);
  }
  static void assign_symmetric(std::vector<Cell>& c) { Sim::_assign_symmetric(c); }
  static void place_dice(std::vector<Cell>& c, int n, const Generator& g, bool sym) {
    Sim::_place_dice(c, n, g, sym);
  }
  static std::vector<int> targets(int cells, int n) { return Sim::_targets(cells, n); }
  static std::vector<int> distances(int n, const Adjacency& a, const std::vector<int>& s) {
    return Sim::_distances(n, a, s);
  }
  static std::vector<int> farthest_seeds(int count, const Adjacency& a, int n, const Generator& g) {
    return Sim::_farthest_seeds(count, a, n, g);
  }
  static int nearest_owner(const Adjacency& a, const std::vector<int>& owner, int start) {
    return Sim::_nearest_owner(a, owner, start);
  }
  static double symmetry_axis(const std::vector<Cell>& c) { return Sim::_symmetry_axis(c); }
};

// A generator that returns the given draws in order, then `rest` forever, counting every draw.
struct Scripted {
  std::shared_ptr<std::vector<double>> draws = std::make_shared<std::vector<double>>();
  std::shared_ptr<int> taken = std::make_shared<int>(0);
  double rest = 0.99;

  explicit Scripted(std::vector<double> d = {}, double r = 0.99) : rest(r) {
    *draws = std::move(d);
  }
  Generator gen() const {
    return Generator::from_function([d = draws, t = taken, r = rest] {
      const int i = (*t)++;
      return i < static_cast<int>(d->size()) ? (*d)[i] : r;
    });
  }
  int count() const { return *taken; }
};

// Counts the draws taken from another generator.
struct Counted {
  std::shared_ptr<int> taken = std::make_shared<int>(0);
  Generator gen(Generator inner) const {
    return Generator::from_function([inner, t = taken] {
      ++*t;
      return inner();
    });
  }
  int count() const { return *taken; }
};

inline std::vector<Cell> cells_of(std::initializer_list<std::array<int, 4>> rows) {
  std::vector<Cell> out;
  for (const auto& r : rows) out.push_back({static_cast<int>(out.size()), r[0], r[1], r[2], r[3]});
  return out;
}

inline MatchState scene(std::initializer_list<std::array<int, 4>> rows, Generator rand = {}) {
  PartsSetup p;
  p.cells = cells_of(rows);
  p.rand = std::move(rand);
  return Sim::from_parts(p);
}
