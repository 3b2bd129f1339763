#include "proof_identity.h"

#include <algorithm>
#include <vector>

namespace portal {

namespace {

// Past this much text the pending lines go into the hash, so a long match never holds its
// whole story in memory.
constexpr std::size_t kFlushAt = 16 * 1024;

}  // namespace

ProofIdentity::ProofIdentity(const MatchSetup& setup, std::int64_t seed) {
  // A first line of its own, so a later kind of identity can never meet this one.
  add("tarvel match 1");
  add("map " + std::to_string(seed & 0xffffffff) + " " + setup.size + " " +
      std::to_string(setup.player_count) + " " + (setup.symmetry ? "1" : "0") + " " + setup.level +
      " " + setup.difficulty + " " + (setup.fog ? "1" : "0") + " " +
      std::to_string(setup.first_turn));
}

void ProofIdentity::add(const std::string& line) {
  pending_ += line;
  pending_ += '\n';
  if (pending_.size() >= kFlushAt) flush();
}

void ProofIdentity::flush() {
  hash_.addData(QByteArrayView(pending_.data(), static_cast<qsizetype>(pending_.size())));
  pending_.clear();
}

void ProofIdentity::struck(const AttackResult& r, bool, bool) {
  add("strike " + std::to_string(r.from_id) + " " + std::to_string(r.to_id) + " " +
      std::to_string(r.attacker) + " " + std::to_string(r.defender) + " " +
      std::to_string(r.from_before) + " " + std::to_string(r.to_before) + " " + r.mode + " " +
      (r.win ? "1" : "0") + " " + std::to_string(r.swing) + " " + std::to_string(r.remaining));
}

void ProofIdentity::add_spent() {
  if (!match_) return;
  std::vector<int> cells = match_->spent();
  std::sort(cells.begin(), cells.end());
  std::string line = "points";
  for (int cell : cells) line += " " + std::to_string(cell);
  add(line);
}

void ProofIdentity::journal(const JournalEvent& event) {
  if (event.kind != JournalEvent::Kind::spread) return;
  add("spread " + std::to_string(event.colour) + " " + std::to_string(event.gained) + " " +
      std::to_string(event.extra));
  // The human's points are theirs to place; a computer's follow from the board and the seed.
  const bool human = match_ && event.colour >= 0 &&
                     event.colour < static_cast<int>(match_->state().players.size()) &&
                     match_->state().players[static_cast<std::size_t>(event.colour)].human;
  if (human) add_spent();
}

void ProofIdentity::turn_begun(bool) {
  if (!match_) return;
  add("turn " + std::to_string(match_->state().turn) + " " + std::to_string(match_->state().round));
}

void ProofIdentity::concluded(const MatchResult& result) {
  // Points placed in a turn the match ended in (a surrender while spending) are on the board too.
  add_spent();
  add("end " + std::to_string(static_cast<int>(result.how)) + " " + std::to_string(result.winner) +
      " " + (result.tied ? "1" : "0") + " " + (result.full ? "1" : "0"));
}

QString ProofIdentity::digest() {
  flush();
  return QString::fromLatin1(hash_.result().toHex());
}

}  // namespace portal
