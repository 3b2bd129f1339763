#pragma once
// The costliest proof the portal takes: the scripted human's match on the largest map with five
// hard colours, declining every stall offer and played on past the round a replay checks to, its
// decision text filled up to the portal's cap with dialog marks that change nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rules/proof.h"
#include "support/scripted_match.h"

namespace test_support {

// The longest decision text the portal takes (its kProofCap).
inline constexpr std::size_t PROOF_TEXT_CAP = 256 * 1024;

// The proof for one seed, or none when its match ends before the round cap.
inline std::optional<Proof> costliest_proof(std::int64_t seed) {
  MatchSetup setup;
  setup.size = Size::XXL;
  setup.player_count = 5;
  setup.level = Level::hard;
  setup.difficulty = Character::firm;
  setup.seed = seed;
  Script script;
  script.take_offers = false;
  script.stop_after_round = PROOF_MAX_ROUND;
  script.most_steps = 2000000;
  const ScriptedMatch m = play_scripted(setup, script);
  if (m.result || m.round <= PROOF_MAX_ROUND) return std::nullopt;
  Proof proof = *proof_of(m.record);
  // Marks go in front of the first decision, at its step, so they change nothing the match does.
  const int at = proof.decisions.empty() ? 0 : proof.decisions.front().step;
  std::vector<RecordedAction> marks;
  while (encode_decisions(proof.decisions).size() + 4 * (marks.size() / 2 + 1) < PROOF_TEXT_CAP) {
    marks.push_back({RecordedAction::Kind::dialog_opened, {}, at});
    marks.push_back({RecordedAction::Kind::dialog_closed, {}, at});
  }
  proof.decisions.insert(proof.decisions.begin(), marks.begin(), marks.end());
  while (!proof.decisions.empty() && encode_decisions(proof.decisions).size() > PROOF_TEXT_CAP)
    proof.decisions.erase(proof.decisions.begin(), proof.decisions.begin() + 2);
  return proof;
}

}  // namespace test_support
