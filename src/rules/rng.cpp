#include "rules/rng.h"

double Rng::next_value() {
  // Unsigned arithmetic keeps the low 32 bits of every sum and product without overflow.
  const std::uint32_t s = static_cast<std::uint32_t>(a) + 0x6D2B79F5u;
  a = static_cast<std::int32_t>(s);
  std::uint32_t t = (s ^ (s >> 15)) * (s | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

Generator Generator::from_function(std::function<double()> fn) {
  Generator g;
  g.fn_ = std::move(fn);
  return g;
}

double Generator::operator()() const {
  if (rng_) return rng_->next_value();
  if (fn_) return fn_();
  return 0.0;
}

Generator Generator::fork() const {
  if (rng_) return Generator(std::make_shared<Rng>(*rng_));
  return *this;
}

Generator mulberry32(std::int64_t seed) {
  auto rng = std::make_shared<Rng>();
  rng->a = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed & 0xFFFFFFFFll));
  return Generator(std::move(rng));
}
