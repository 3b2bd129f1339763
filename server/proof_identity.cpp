#include "proof_identity.h"

#include <algorithm>
#include <vector>

#include "rules/vocabulary.h"

namespace portal {

namespace {

// Past this many bytes the pending events go into the hash, so a long match never holds its
// whole story in memory.
constexpr std::size_t kFlushAt = 16 * 1024;

}  // namespace

ProofIdentity::ProofIdentity(const MatchSetup& setup, std::int64_t seed) {
  // A first word of its own, so a later kind of identity can never meet this one.
  put_text("tarvel match 1");
  tag('M');
  put(seed & 0xffffffff);
  put_text(std::string(Vocabulary::key(setup.size)));
  put(setup.player_count);
  put(setup.symmetry);
  put_text(std::string(Vocabulary::key(setup.level)));
  put_text(std::string(Vocabulary::key(setup.difficulty)));
  put(setup.fog);
  put(setup.first_turn);
}

void ProofIdentity::tag(char what) {
  if (pending_.size() >= kFlushAt) flush();
  pending_ += what;
}

void ProofIdentity::put(std::int64_t number) {
  // Zigzag, then seven bits a byte: nearly every number of a match is one byte, and the hash
  // (most of this watcher's cost) has that much less to digest.
  auto bits = (static_cast<std::uint64_t>(number) << 1) ^ static_cast<std::uint64_t>(number >> 63);
  while (bits >= 0x80) {
    pending_ += static_cast<char>((bits & 0x7f) | 0x80);
    bits >>= 7;
  }
  pending_ += static_cast<char>(bits);
}

void ProofIdentity::put_text(const std::string& text) {
  put(static_cast<std::int64_t>(text.size()));
  pending_ += text;
}

void ProofIdentity::flush() {
  hash_.addData(QByteArrayView(pending_.data(), static_cast<qsizetype>(pending_.size())));
  pending_.clear();
}

void ProofIdentity::struck(const AttackResult& r, bool, bool) {
  tag('S');
  put(r.from_id);
  put(r.to_id);
  put(r.attacker);
  put(r.defender);
  put(r.from_before);
  put(r.to_before);
  put(r.win);
  put(r.swing);
  put(r.remaining);
  // "overrun", "chip" or "tie": told apart by their first letter.
  const std::string_view mode = Vocabulary::key(r.mode);
  pending_ += mode.empty() ? '-' : mode.front();
}

void ProofIdentity::add_spent() {
  if (!match_) return;
  std::vector<int> cells = match_->spent();
  std::sort(cells.begin(), cells.end());
  tag('P');
  put(static_cast<std::int64_t>(cells.size()));
  for (int cell : cells) put(cell);
}

void ProofIdentity::journal(const JournalEvent& event) {
  if (event.kind != JournalEvent::Kind::spread) return;
  tag('E');
  put(event.colour);
  put(event.gained);
  put(event.extra);
  // The human's points are theirs to place; a computer's follow from the board and the seed.
  const bool human = match_ && event.colour >= 0 &&
                     event.colour < static_cast<int>(match_->state().players.size()) &&
                     match_->state().players[static_cast<std::size_t>(event.colour)].human;
  if (human) add_spent();
}

void ProofIdentity::turn_begun(bool) {
  if (!match_) return;
  tag('T');
  put(match_->state().turn);
  put(match_->state().round);
}

void ProofIdentity::concluded(const MatchResult& result) {
  // Points placed in a turn the match ended in (a surrender while spending) are on the board too.
  add_spent();
  tag('R');
  put(static_cast<int>(result.how));
  put(result.winner);
  put(result.tied);
  put(result.full);
}

QString ProofIdentity::digest() {
  flush();
  return QString::fromLatin1(hash_.result().toHex());
}

}  // namespace portal
