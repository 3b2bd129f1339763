#pragma once

#include <algorithm>
#include <climits>
#include <vector>

#include "rules/hex.h"

// Maps a cell address to a position in a list, over the bounding box of the addresses, so that
// lookups cost an index instead of a scan. Addresses outside the box are simply absent.
class AddressIndex {
 public:
  template <typename Range, typename Get>
  AddressIndex(const Range& items, Get address) {
    int min_q = INT_MAX, min_r = INT_MAX, max_q = INT_MIN, max_r = INT_MIN;
    for (const auto& item : items) {
      const Hex::Address a = address(item);
      min_q = std::min(min_q, a.q);
      min_r = std::min(min_r, a.r);
      max_q = std::max(max_q, a.q);
      max_r = std::max(max_r, a.r);
    }
    if (min_q > max_q) return;
    min_q_ = min_q;
    min_r_ = min_r;
    width_ = max_q - min_q + 1;
    height_ = max_r - min_r + 1;
    slots_.assign(static_cast<std::size_t>(width_) * height_, -1);
    int pos = 0;
    // A later address hides an earlier one at the same place.
    for (const auto& item : items) {
      const Hex::Address a = address(item);
      slots_[slot(a.q, a.r)] = pos++;
    }
  }

  // The position of the address, or -1.
  int find(int q, int r) const {
    const int dq = q - min_q_;
    const int dr = r - min_r_;
    if (dq < 0 || dr < 0 || dq >= width_ || dr >= height_) return -1;
    return slots_[slot(q, r)];
  }
  int find(Hex::Address a) const { return find(a.q, a.r); }

 private:
  std::size_t slot(int q, int r) const {
    return static_cast<std::size_t>(r - min_r_) * width_ + static_cast<std::size_t>(q - min_q_);
  }

  int min_q_ = 0;
  int min_r_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<int> slots_;
};

// An index into n entries from one draw: the integer part of draw * n. The clamp only matters
// for a scenario generator that returns 1 or more.
inline int pick_index(double draw, int n) {
  const int i = static_cast<int>(draw * n);
  return std::clamp(i, 0, n - 1);
}
