#pragma once
// The proof a match report may carry, read from its JSON and played again with the game's own
// engine (linked in from the game's rules, never a second copy of them).
#include <QJsonValue>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace portal {

// The longest decision text a proof may carry: ten times the longest a long soak of the game's
// flow produced, rounded up to a power of two.
constexpr std::size_t kProofCap = 256 * 1024;

struct ProofJudgement {
  enum class Kind { verified, unverified, refused, too_large };
  Kind kind = Kind::refused;
  QString error;     // for `refused`: the short text the reply carries; for `unverified`,
                     // the text a portal that takes only verified reports refuses it with
  QString identity;  // for `verified`: what the match did (ProofIdentity), in hex
  // The map as the proof states it (verified or not): a player's later report on the same map
  // is practice.
  std::optional<int> colours;
  std::optional<bool> symmetry;
  int steps = 0;  // the engine steps its replay took (none when it was not played)
};

// The proof as it counts for telling a retry from another report, read without playing it: its
// fields in order, each followed by a space, up to the decisions, whose UTF-8 text follows.
// Empty when a field is missing or of the wrong type (judge_proof refuses such a proof).
std::optional<QString> proof_canonical(const QJsonValue& proof);

// Judges the `proof` value of a report of `result` ("win" or "loss") with `seed`, `size`,
// `level` and `match_id` ("<seed>-<round>-<ms>", as the game writes it).
ProofJudgement judge_proof(const QJsonValue& proof, const QString& result, std::int64_t seed,
                           const QString& size, const QString& level, const QString& match_id);

}  // namespace portal
