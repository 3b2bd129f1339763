// Any bytes as a proof a report carries: the first four pick the setup, the format, the seed and
// the claim, the rest is the decision text. Parsing must not crash and must take only the
// encoder's own form; whatever parses is played again to its end (or its first decision that
// fails), under the rules of its format, from the list and from the text read as the replay
// goes, with the same outcome, and a format no build wrote is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "rules/proof.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "proof reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  using enum Size;
  static const Size sizes[] = {S, M, L, XL, XXL};
  static const Level levels[] = {Level::easy, Level::medium, Level::hard};
  static const Character characters[] = {Character::rash, Character::firm, Character::master};
  Proof proof;
  MatchSetup& s = proof.setup;
  // Small maps mostly, so that each input stays quick.
  s.size = sizes[(data[0] & 7) < 5 ? (data[0] & 7) % 2 : (data[0] & 7) - 3];
  s.player_count = 2 + (data[0] >> 3) % 4;
  s.level = levels[(data[1] & 3) % 3];
  s.difficulty = characters[((data[1] >> 2) & 3) % 3];
  s.fog = data[1] & 16;
  s.symmetry = symmetry_allowed(s.player_count - 1) && (data[1] & 32);
  s.first_turn = (data[1] >> 6) % s.player_count;
  // The three high bits of the first byte: 0 the first format (as the older seeds have it), 1
  // the second, the rest formats no build wrote.
  static const int formats[] = {1,
                                2,
                                0,
                                PROOF_FORMAT + 1,
                                -1,
                                std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min(),
                                1 << 20};
  proof.format = formats[data[0] >> 5];
  const std::int64_t seed = data[2];
  const bool won = data[3] & 1;
  const int round = data[3] >> 1;

  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const auto decisions = parse_decisions(text);
  if (decisions_readable(text) != decisions.has_value()) fail("the two readers disagree");
  if (!decisions) return 0;
  if (encode_decisions(*decisions) != text) fail("a decision text that is not the encoder's own");
  if (!proof_setup_valid(s)) fail("a setup built to be valid was refused");
  proof.decisions = *decisions;
  const ProofCheck check = check_proof(proof, seed, won, round);
  if (check.verdict == ProofCheck::Verdict::refused && check.why.empty()) fail("no reason given");
  if (!proof_rules(proof.format) && check.why != "format") fail("a format no build wrote was read");
  // Read as the replay goes, the same text plays the same way.
  const ProofCheck streamed = check_proof(proof, text, seed, won, round);
  if (streamed.verdict != check.verdict || streamed.why != check.why ||
      streamed.steps != check.steps) {
    fail("the text read as the replay goes plays otherwise than its list");
  }
  return 0;
}
