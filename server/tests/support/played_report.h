#pragma once
// The report, with the proof the game would attach, of a real match on a small map played by a
// scripted human.
#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <string>

#include "portal_process.h"
#include "rules/proof.h"
#include "support/scripted_match.h"

namespace portal_test {

// None for a draw, which the game never reports.
inline std::optional<QJsonObject> played_report(std::int64_t seed) {
  MatchSetup setup;
  setup.size = "S";
  setup.player_count = 2;
  setup.level = "easy";
  setup.difficulty = "firm";
  setup.seed = seed;
  const test_support::ScriptedMatch match = test_support::play_scripted(setup, 60);
  if (!match.result || match.result->tied) return std::nullopt;
  const std::optional<Proof> proof = proof_of(match.record);
  if (!proof) return std::nullopt;
  const bool won = match.result->winner == match.holder;
  const std::string seed_text = std::to_string(seed);
  QJsonObject body = match_body(seed_text + "-" + std::to_string(match.round) + "-1", seed_text,
                                won ? "win" : "loss", "easy", "S");
  body["proof"] =
      QJsonObject{{"format", proof->format},
                  {"engine", QString::fromStdString(proof->engine)},
                  {"size", "S"},
                  {"colours", 2},
                  {"level", "easy"},
                  {"character", "firm"},
                  {"fog", false},
                  {"symmetry", false},
                  {"first", 0},
                  {"decisions", QString::fromStdString(encode_decisions(proof->decisions))}};
  return body;
}

}  // namespace portal_test
