#pragma once
// Reports of matches really played by the engine, with the proofs the game attaches, for tests
// that need the portal to verify what they send.
#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <string>

#include "rules/proof.h"

namespace portal_test {

struct PlayedReport {
  QJsonObject body;  // the report as the game sends it, proof included
  bool won = false;
  int round = 0;
  std::int64_t seed = 0;
  MatchSetup setup{};
};

// The proof object of a report, as the game writes it.
QJsonObject proof_object(const Proof& proof);
// A report of `setup`'s match (the seed in the setup) that ended `won` or not at `round`, with
// `proof` and the match_id the game would give it (`ms` its last part).
QJsonObject played_body(const MatchSetup& setup, const Proof& proof, bool won, int round,
                        std::int64_t ms = 1);

// A small map (S, two colours, firm computers) at `level`, played from `seed` by a scripted human
// who strikes only with more dice; none for a draw.
MatchSetup small_map(std::int64_t seed, const std::string& level = "easy");
std::optional<PlayedReport> played_report(const MatchSetup& setup);
// The first match from `from_seed` on (small maps) that ended as asked.
PlayedReport first_played(std::int64_t from_seed, bool won, const std::string& level = "easy");
// A loss on `setup`'s map: a surrender before the first move.
PlayedReport surrendered(const MatchSetup& setup);

}  // namespace portal_test
