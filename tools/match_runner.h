#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/match.h"

// A whole match played by the opponent policy in every seat, seat 0 included: the simulator's
// and the benchmarks' common loop.
struct SimOutcome {
  int winner = -1;
  MatchResult::How how = MatchResult::How::elimination;
  int round = 0;
  int strikes = 0;
  std::vector<int> counts{};  // final cells per colour
  std::vector<Cell> cells{};  // final state of every cell
};

struct SimMatch {
  MatchSetup setup{};
  Character character = Character::firm;
  int max_rounds = 500;
};

class MatchRunner {
 public:
  static SimOutcome play(const SimMatch& match);
  // Folds an outcome into a running 64-bit hash of behaviour (FNV-1a).
  static std::uint64_t fold(std::uint64_t hash, const SimOutcome& outcome);
  // Not FNV's own offset basis (a digit short of it), but the signature has always started here.
  static constexpr std::uint64_t HASH_START = 1469598103934665603ull;
};
