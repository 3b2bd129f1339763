// Map shapes: which addresses of the generating grid are cells, and in which order they are
// numbered. Every draw here comes from the match's generator, so the steps and their order are
// what makes a seed give the same map everywhere.
#include <algorithm>
#include <cmath>

#include "rules/address_index.h"
#include "rules/map_steps.h"
#include "rules/sim.h"

namespace {

// Distances are single-precision vectors with single-precision lengths (the map's look was tuned
// that way); the components are formed in double and rounded once to float. No fused
// multiply-add: the engine is built with -ffp-contract=off.
float length_f(double x, double y) {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  return std::sqrt(fx * fx + fy * fy);
}

double largest_distance(double x, double y) {
  const float d = length_f(x, y);
  return d == 0.0f ? 1.0 : static_cast<double>(d);
}

Hex::Address address_of(const Hex::Address& a) {
  return a;
}

}  // namespace

std::vector<Cell> MapSteps::_stamp(const Pairs& pairs) {
  std::vector<Cell> cells;
  cells.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    cells.push_back({static_cast<int>(i), pairs[i].q, pairs[i].r, 0, 1});
  return cells;
}

std::vector<Cell> MapSteps::_rectangle(int cols, int rows) {
  Pairs pairs;
  pairs.reserve(static_cast<std::size_t>(std::max(cols, 0)) * std::max(rows, 0));
  for (int r = 0; r < rows; ++r)
    for (int q = 0; q < cols; ++q) pairs.push_back({q, r});
  return _stamp(pairs);
}

int MapSteps::_mirror_q(int q, int r, int axis) {
  return 2 * axis - q - Hex::parity(r);
}

MapSteps::Pairs MapSteps::_largest_component(const Pairs& pairs) {
  const AddressIndex index(pairs, address_of);
  std::vector<char> visited(pairs.size(), 0);
  std::vector<int> stack;
  stack.reserve(pairs.size());
  Pairs best;
  Pairs part;
  part.reserve(pairs.size());
  for (std::size_t start = 0; start < pairs.size(); ++start) {
    if (visited[start]) continue;
    part.clear();
    visited[start] = 1;
    stack.push_back(static_cast<int>(start));
    while (!stack.empty()) {
      const int pos = stack.back();
      stack.pop_back();
      part.push_back(pairs[pos]);
      // Marked when pushed, taken from the end: the last neighbour pushed is visited next.
      for (const Hex::Address& nb : Hex::neighbors(pairs[pos].q, pairs[pos].r)) {
        const int j = index.find(nb);
        if (j >= 0 && !visited[j]) {
          visited[j] = 1;
          stack.push_back(j);
        }
      }
    }
    if (part.size() > best.size()) best.swap(part);  // of equal parts the first found stays
  }
  return best;
}

std::vector<Cell> MapSteps::_blob(const MapSize& size, const Generator& rand) {
  const double cx = (size.cols - 1) / 2.0;
  const double cy = (size.rows - 1) / 2.0;
  const double max_d = largest_distance(cx, cy);
  const std::size_t least =
      std::max<std::size_t>(12, static_cast<std::size_t>(std::floor(size.cols * size.rows * 0.42)));
  Pairs kept;
  kept.reserve(static_cast<std::size_t>(size.cols) * size.rows);
  for (int attempt = 0; attempt < 40; ++attempt) {
    kept.clear();
    for (int r = 0; r < size.rows; ++r) {
      for (int q = 0; q < size.cols; ++q) {
        const double d = length_f(q - cx, (r - cy) * 0.92) / max_d;
        if (rand() > 0.06 + d * 0.62) kept.push_back({q, r});
      }
    }
    Pairs part = _largest_component(kept);
    if (part.size() >= least) return _stamp(part);
  }
  return _rectangle(size.cols, size.rows);
}

MapSteps::Pairs MapSteps::_symmetric_pairs(int axis, int rows, const Generator& rand, bool shaped) {
  const double cy = (rows - 1) / 2.0;
  const double max_d = largest_distance(axis, cy);
  Pairs pairs;
  pairs.reserve(static_cast<std::size_t>(std::max(rows, 0)) * 2 * std::max(axis, 0));
  for (int r = 0; r < rows; ++r) {
    for (int q = 0; q <= 2 * axis; ++q) {
      const double x = q + 0.5 * Hex::parity(r);
      if (x >= axis) continue;  // only the left half; nothing ever sits on the axis
      if (shaped) {
        const double d = length_f(x - axis, (r - cy) * 0.92) / max_d;
        if (rand() <= 0.05 + d * 0.58) continue;
      }
      pairs.push_back({q, r});
      pairs.push_back({_mirror_q(q, r, axis), r});
    }
  }
  return pairs;
}

std::vector<Cell> MapSteps::_symmetric_blob(const MapSize& size, const Generator& rand) {
  const int axis = size.cols / 2;
  const std::size_t least = std::max<std::size_t>(
      12, static_cast<std::size_t>(std::floor((2 * axis + 1) * size.rows * 0.36)));
  for (int attempt = 0; attempt < 40; ++attempt) {
    const Pairs part = _largest_component(_symmetric_pairs(axis, size.rows, rand, true));
    // A part that crosses the axis holds every mirror; one that does not keeps nothing here.
    const AddressIndex index(part, address_of);
    Pairs mirrored;
    mirrored.reserve(part.size());
    for (const Hex::Address& a : part)
      if (index.find(_mirror_q(a.q, a.r, axis), a.r) >= 0) mirrored.push_back(a);
    const Pairs whole = _largest_component(mirrored);
    if (whole.size() >= least && whole.size() % 2 == 0) return _stamp(whole);
  }
  return _stamp(_symmetric_pairs(axis, size.rows, rand, false));
}
