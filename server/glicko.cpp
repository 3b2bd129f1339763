/*
 * Turns one player's standing and a period's games into a new standing. Ratings and deviations
 * move to an internal scale centred on zero, where the games are summed into a variance and an
 * improvement. The volatility is solved first, since the new deviation depends on it and the
 * rating step on that deviation.
 */
#include "glicko.h"

#include <cmath>
#include <numbers>

namespace portal {

namespace {

constexpr double kScale = 173.7178;
constexpr double kBase = 1500.0;
constexpr double kEpsilon = 0.000001;

// Falls from 1 at phi 0 towards 0 as phi grows, so games against uncertain opponents count for
// less.
double g(double phi) {
  return 1.0 / std::sqrt(1.0 + 3.0 * phi * phi / (std::numbers::pi * std::numbers::pi));
}

double expected(double mu, double mu_j, double phi_j) {
  return 1.0 / (1.0 + std::exp(-g(phi_j) * (mu - mu_j)));
}

// The new volatility by the Illinois variant of regula falsi, as the published description
// prescribes; it converges in a handful of steps for any sane input.
double new_volatility(double sigma, double phi, double v, double delta, double tau) {
  // The search runs on the log of sigma squared, so sigma must not be zero; halving the result on
  // return gives sigma back.
  const double a = std::log(sigma * sigma);
  auto f = [&](double x) {
    const double ex = std::exp(x);
    const double num = ex * (delta * delta - phi * phi - v - ex);
    const double den = 2.0 * (phi * phi + v + ex) * (phi * phi + v + ex);
    return num / den - (x - a) / (tau * tau);
  };
  double big_a = a;
  double big_b = 0.0;
  if (delta * delta > phi * phi + v) {
    big_b = std::log(delta * delta - phi * phi - v);
  } else {
    // Steps down by tau until f is no longer negative; the cap ends the walk on bad input.
    int k = 1;
    while (f(a - k * tau) < 0.0 && k < 1000) ++k;
    big_b = a - k * tau;
  }
  double fa = f(big_a);
  double fb = f(big_b);
  for (int step = 0; step < 200 && std::fabs(big_b - big_a) > kEpsilon; ++step) {
    const double c = big_a + (big_a - big_b) * fa / (fb - fa);
    const double fc = f(c);
    if (fc * fb <= 0.0) {
      big_a = big_b;
      fa = fb;
    } else {
      // The root was not crossed, so the old end stays; halving its value pulls the next guess
      // towards it.
      fa /= 2.0;
    }
    big_b = c;
    fb = fc;
  }
  return std::exp(big_a / 2.0);
}

}  // namespace

Standing glicko2_update(const Standing& player, std::span<const Outcome> games, double tau) {
  const double mu = (player.rating - kBase) / kScale;
  const double phi = player.deviation / kScale;
  const double sigma = player.volatility;
  // Without games v_inv would be zero. Deviation 200 with volatility 0.06 grows to about 200.27.
  if (games.empty()) {
    const double phi_star = std::sqrt(phi * phi + sigma * sigma);
    return {player.rating, phi_star * kScale, sigma};
  }
  double v_inv = 0.0;
  double sum = 0.0;
  for (const Outcome& game : games) {
    const double mu_j = (game.opponent_rating - kBase) / kScale;
    const double phi_j = game.opponent_deviation / kScale;
    const double e = expected(mu, mu_j, phi_j);
    v_inv += g(phi_j) * g(phi_j) * e * (1.0 - e);
    sum += g(phi_j) * (game.score - e);
  }
  const double v = 1.0 / v_inv;
  const double delta = v * sum;
  const double sigma_new = new_volatility(sigma, phi, v, delta, tau);
  const double phi_star = std::sqrt(phi * phi + sigma_new * sigma_new);
  const double phi_new = 1.0 / std::sqrt(1.0 / (phi_star * phi_star) + 1.0 / v);
  const double mu_new = mu + phi_new * phi_new * sum;
  Standing out;
  out.rating = kBase + kScale * mu_new;
  out.deviation = kScale * phi_new;
  out.volatility = sigma_new;
  // One NaN or infinity discards the whole update, never just one field.
  if (!std::isfinite(out.rating) || !std::isfinite(out.deviation) ||
      !std::isfinite(out.volatility)) {
    return player;
  }
  return out;
}

}  // namespace portal
