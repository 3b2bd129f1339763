/*
 * Builds generators from a callable or a seed; an empty one draws 0.0.
 */
#include "rules/rng.h"

Generator Generator::from_function(std::function<double()> fn) {
  Generator g;
  g.fn_ = std::move(fn);
  return g;
}

double Generator::draw_from_function() const {
  return fn_ ? fn_() : 0.0;
}

Generator mulberry32(std::int64_t seed) {
  auto rng = std::make_shared<Rng>();
  // The mask keeps the low 32 bits, so 4294967301 seeds like 5.
  rng->a = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed & 0xFFFFFFFFll));
  return Generator(std::move(rng));
}
