#pragma once

#include <memory>
#include <vector>

#include "rules/sim.h"

// Small fixtures of the rule tests: scripted generators and scenes made of cells.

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
