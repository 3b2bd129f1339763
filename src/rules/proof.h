#pragma once
// A match's proof: what a portal needs to play a reported match again with this engine and see
// whether it ends as reported. The setup that decides the match (the seed travels beside it in
// the report), the engine's behaviour signature, and the human's decisions that took effect, in
// order, each with the computer step it came at. The format is described in docs/proof.md;
// stored reports depend on it, so it only ever grows a new version beside the old.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/replay.h"

// The signature `tarvel-sim bench` prints with its defaults: it changes whenever a seed's match
// plays differently, and then a proof of the old engine can no longer be checked by this one.
inline constexpr char ENGINE_SIGNATURE[] = "091fb0878b170471";
// The proof formats this build reads, from the first to the one it writes. Each format is played
// again under the rules revision its matches were played under (match.h): format 1 under the
// first rules, format 2 (the same fields) under revision 2.
inline constexpr int PROOF_FORMAT_FIRST = 1;
inline constexpr int PROOF_FORMAT = 2;
// The rules revision a proof of `format` is played under; none for a format this build cannot
// read.
std::optional<int> proof_rules(int format);
// The format of the proof of a match played under `revision` (a revision this build plays).
int proof_format_of(int revision);
// A replay past this round is not checked to its end (it is stored, unverified).
inline constexpr int PROOF_MAX_ROUND = 2000;

struct Proof {
  int format = PROOF_FORMAT;
  std::string engine = ENGINE_SIGNATURE;
  // size, player_count, level, difficulty (the computers' character), fog, symmetry,
  // first_turn; one human seat, the seed from the report.
  MatchSetup setup{};
  std::vector<RecordedAction> decisions{};

  bool operator==(const Proof&) const = default;
};

// The decisions as their compact text, and back. The parser takes only the text the encoder
// writes (one form for each list of decisions); anything else is no decision list.
std::string encode_decisions(const std::vector<RecordedAction>& decisions);
std::optional<std::vector<RecordedAction>> parse_decisions(std::string_view text);
// Whether parse_decisions takes `text`, without keeping a decision.
bool decisions_readable(std::string_view text);

// The decisions of a text one at a time, as parse_decisions reads them: a replay that reads
// them as it goes never holds a long list whole (each decision takes 16 times its text).
class DecisionReader {
 public:
  explicit DecisionReader(std::string_view text) : text_(text) {}
  // The next decision; false at the end of the text, or at a token that does not read (then
  // `failed`).
  bool next(RecordedAction& a);
  bool failed() const { return failed_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  long long step_ = 0;
  bool after_advance_ = false;
  bool failed_ = false;
};

// Whether a setup is one a portal match can have: the game's sizes, levels and characters,
// 2 to 5 colours, one human, the first mover among them, and no play seed (a proof has none).
bool proof_setup_valid(const MatchSetup& setup);

// The proof of a match the flow recorded: its decisions that took effect, as a replay judges
// them (a tap beside the map with nothing selected, a speed-up, a decision after the end are
// dropped), in the format of the record's rules. Empty for a match with more than one human
// seat, or with a play seed.
std::optional<Proof> proof_of(const MatchRecord& record);

// What a replay of a proof says about a reported result.
struct ProofCheck {
  enum class Verdict {
    verified,    // the replay ends in the reported result at the reported round
    unverified,  // another engine, or a match past PROOF_MAX_ROUND: not checked
    refused,     // the proof does not hold; `why` says where
  };
  Verdict verdict = Verdict::refused;
  std::string why{};
  int steps = 0;  // the computer steps the replay took: what it cost
};

// Told of everything the checking replay's match does, so a caller can take what it needs from
// the one replay it pays for; `watching` comes first, with the match it is about to follow.
class ReplayWatcher : public MatchListener {
 public:
  virtual void watching(const Match& /*match*/) {}
};

// Plays the proof with the engine from `seed` and compares its end with the report: the human
// (seat 0) won or lost, at round `round`. Every decision must take effect at the step it names,
// and none may be left once the match is over.
ProofCheck check_proof(const Proof& proof, std::int64_t seed, bool won, int round,
                       ReplayWatcher* watcher = nullptr);
// The same over the decisions' text (`proof.decisions` is not read), reading each decision as
// the replay reaches it. The text must be one decisions_readable takes.
ProofCheck check_proof(const Proof& proof, std::string_view decisions, std::int64_t seed, bool won,
                       int round, ReplayWatcher* watcher = nullptr);
