#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The match's random source: mulberry32 over one 32-bit state.
struct Rng {
  std::int32_t a = 0;
  // One step; returns a double in [0, 1).
  double next_value() {
    // Unsigned arithmetic keeps the low 32 bits of every sum and product without overflow.
    const std::uint32_t s = static_cast<std::uint32_t>(a) + 0x6D2B79F5u;
    a = static_cast<std::int32_t>(s);
    std::uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
  }
};

// A generator function: each call returns the next real in [0, 1).
//
// Copies share one sequence: a copied Generator (and so a copied MatchState) draws from the same
// Rng as the original, exactly as every holder of the match's generator must. Use fork() for an
// independent generator that continues from the same position.
//
// A default-constructed Generator is empty (a state made by Sim::from_parts may have none);
// operations that need a draw and find no generator refuse the request instead.
class Generator {
 public:
  Generator() = default;
  explicit Generator(std::shared_ptr<Rng> rng) : rng_(std::move(rng)) {}
  // Any callable source of reals in [0, 1), e.g. a fixed list of draws in a scenario.
  static Generator from_function(std::function<double()> fn);

  double operator()() const { return rng_ ? rng_->next_value() : draw_from_function(); }
  explicit operator bool() const { return rng_ != nullptr || static_cast<bool>(fn_); }

  // An independent generator at the same position (mulberry32 state copied). A function-backed
  // generator is copied as it is.
  Generator fork() const;
  // The mulberry32 state behind this generator, or null for a function-backed or empty one.
  const Rng* rng() const { return rng_.get(); }

 private:
  double draw_from_function() const;

  std::shared_ptr<Rng> rng_;
  std::function<double()> fn_;
};

// A new generator whose state is the seed's low 32 bits.
Generator mulberry32(std::int64_t seed);
