#pragma once
// What a verified match did, as one digest: two proofs of the same match get the same identity
// however their decision texts are spelled, so a proof counts once however often, by whomever
// and under whichever match_id it is posted.
#include <QCryptographicHash>
#include <QString>
#include <cstdint>
#include <string>

#include "rules/proof.h"

namespace portal {

// Follows the checking replay and feeds a SHA-256 with the events that change the board, in
// order, each a tag byte and its numbers (zigzag, seven bits a byte): the map (seed and setup),
// every strike with its cells and outcome, every turn's end with the points its colour placed, and
// the end of the match. A dialog that opens and closes, a tap that only selects, a point placed and
// taken back leave the board as it was and add nothing. The human's points of one turn count as the
// cells they landed on, in cell order: the board at the turn's end is what the rest of the match is
// played from.
class ProofIdentity final : public ReplayWatcher {
 public:
  ProofIdentity(const MatchSetup& setup, std::int64_t seed);

  void watching(const Match& match) override { match_ = &match; }
  void struck(const AttackResult& result, bool seen, bool by_human) override;
  void journal(const JournalEvent& event) override;
  void turn_begun(bool human) override;
  void concluded(const MatchResult& result) override;

  // The digest in hex (64 characters); call once, after the replay.
  QString digest();

 private:
  void tag(char what);
  void put(std::int64_t number);
  void put_text(const std::string& text);
  void add_spent();
  void flush();

  const Match* match_ = nullptr;
  QCryptographicHash hash_{QCryptographicHash::Sha256};
  std::string pending_;
};

}  // namespace portal
