/*
 * Builds match reports whose proofs come from the rules engine. played_report lets a scripted
 * player finish a match and takes the proof from its record, while surrendered writes a
 * one-decision proof by hand; both go through played_body, which adds the proof object to the
 * plain body from match_body. first_played walks through seeds until a match ends the way the test
 * needs.
 */
#include "played_reports.h"

#include <gtest/gtest.h>

#include "portal_process.h"
#include "rules/vocabulary.h"
#include "support/scripted_match.h"

namespace portal_test {

namespace {

template <class Value>
QString word(Value value) {
  // The key is a string_view, which need not end in a zero byte, so its length is passed along.
  const std::string_view key = Vocabulary::key(value);
  return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

// The seed is not among these fields; played_body puts it in the report around the proof.
QJsonObject proof_object(const Proof& proof) {
  return QJsonObject{{"format", proof.format},
                     {"engine", QString::fromStdString(proof.engine)},
                     {"size", word(proof.setup.size)},
                     {"colours", proof.setup.player_count},
                     {"level", word(proof.setup.level)},
                     {"character", word(proof.setup.difficulty)},
                     {"fog", proof.setup.fog},
                     {"symmetry", proof.setup.symmetry},
                     {"first", proof.setup.first_turn},
                     {"decisions", QString::fromStdString(encode_decisions(proof.decisions))}};
}

QJsonObject played_body(const MatchSetup& setup, const Proof& proof, bool won, int round,
                        std::int64_t ms) {
  const std::string seed = std::to_string(setup.seed);
  // The match_id joins the three numbers: seed 7, round 12 and ms 1 give "7-12-1".
  QJsonObject body = match_body(seed + "-" + std::to_string(round) + "-" + std::to_string(ms), seed,
                                won ? "win" : "loss", std::string(Vocabulary::key(setup.level)),
                                std::string(Vocabulary::key(setup.size)));
  body["proof"] = proof_object(proof);
  return body;
}

MatchSetup small_map(std::int64_t seed, const std::string& level) {
  MatchSetup setup;
  setup.size = Size::S;
  setup.player_count = 2;
  // A level the vocabulary does not know falls back to easy without an error.
  setup.level = Vocabulary::parse<Level>(level).value_or(Level::easy);
  setup.difficulty = Character::firm;
  setup.seed = seed;
  return setup;
}

std::optional<PlayedReport> played_report(const MatchSetup& setup) {
  const test_support::ScriptedMatch match = test_support::play_scripted(setup, 60);
  // An unfinished match gives none, just as a tie does.
  if (!match.result || match.result->tied) return std::nullopt;
  const std::optional<Proof> proof = proof_of(match.record);
  if (!proof) return std::nullopt;
  PlayedReport out;
  out.won = match.result->winner == match.holder;
  out.round = match.round;
  out.seed = setup.seed;
  out.setup = setup;
  out.body = played_body(setup, *proof, out.won, out.round);
  return out;
}

PlayedReport first_played(std::int64_t from_seed, bool won, const std::string& level) {
  // Tries at most 1000 seeds, so 5 means 5 to 1004. Draws are passed over, and if nothing fits the
  // test fails and gets an empty report with round 0.
  for (std::int64_t seed = from_seed; seed < from_seed + 1000; ++seed) {
    std::optional<PlayedReport> played = played_report(small_map(seed, level));
    if (played && played->won == won) return *played;
  }
  ADD_FAILURE() << "no " << (won ? "win" : "loss") << " at " << level << " from seed " << from_seed;
  return {};
}

PlayedReport surrendered(const MatchSetup& setup) {
  Proof proof;
  proof.setup = setup;
  proof.decisions = {{RecordedAction::Kind::act, HumanAction::surrender(), 0}};
  PlayedReport out;
  out.round = 1;
  out.seed = setup.seed;
  out.setup = setup;
  // The last 2 keeps this match_id apart from a played one on the same seed, which uses 1: "7-1-2"
  // against "7-1-1".
  out.body = played_body(setup, proof, false, 1, 2);
  return out;
}

}  // namespace portal_test
