#pragma once
// FNV-1a over whole numbers, eight bytes each, lowest first: the hash behind the behaviour
// signature and the saved match's digest. Both are stored or quoted, so it never changes.
#include <cstdint>

class Fnv1a {
 public:
  static constexpr std::uint64_t START = 0xcbf29ce484222325ull;

  explicit Fnv1a(std::uint64_t start = START) : h_(start) {}
  void add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= std::uint64_t(v >> (8 * i)) & 0xffu;
      h_ *= 0x100000001b3ull;
    }
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_;
};
