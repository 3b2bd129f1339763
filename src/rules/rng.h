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
// A copy is independent: a copied Generator (and so a copied MatchState) continues from the
// same position on a sequence of its own, so drawing from a copy never moves the original on.
// Whoever must draw from the match's own sequence holds a reference to it. A function-backed
// generator copies its function, which shares whatever that function shares.
//
// A default-constructed Generator is empty (a state made by Sim::from_parts may have none);
// operations that need a draw and find no generator refuse the request instead.
class Generator {
 public:
  Generator() = default;
  explicit Generator(std::shared_ptr<Rng> rng) : rng_(std::move(rng)) {}
  Generator(const Generator& other) : rng_(own_copy(other.rng_)), fn_(other.fn_) {}
  Generator& operator=(const Generator& other) {
    if (this != &other) {
      rng_ = own_copy(other.rng_);
      fn_ = other.fn_;
    }
    return *this;
  }
  Generator(Generator&&) noexcept = default;
  Generator& operator=(Generator&&) noexcept = default;
  // Any callable source of reals in [0, 1), e.g. a fixed list of draws in a scenario.
  static Generator from_function(std::function<double()> fn);

  double operator()() const { return rng_ ? rng_->next_value() : draw_from_function(); }
  explicit operator bool() const { return rng_ != nullptr || static_cast<bool>(fn_); }

  // The mulberry32 state behind this generator, or null for a function-backed or empty one.
  const Rng* rng() const { return rng_.get(); }

 private:
  static std::shared_ptr<Rng> own_copy(const std::shared_ptr<Rng>& rng) {
    return rng ? std::make_shared<Rng>(*rng) : nullptr;
  }
  double draw_from_function() const;

  std::shared_ptr<Rng> rng_;
  std::function<double()> fn_;
};

// A new generator whose state is the seed's low 32 bits.
Generator mulberry32(std::int64_t seed);
