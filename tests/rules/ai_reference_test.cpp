// The policy's fast paths against a plain reading of its rules, over boards from real matches.
#include <gtest/gtest.h>

#include "rules/ai.h"
#include "rules/vocabulary.h"

namespace {

// Counts the chip strikes literal_choose returns, so the test can check at its end that the second
// pass really ran.
int chips_seen = 0;

// Two passes over the listed strikes: first the best one whose capture chance reaches the
// character's threshold, then, except for master, a chip that a neighbour can finish. A seat
// without a difficulty plays as firm.
AiAction literal_choose(const MatchState& s) {
  const int seat = s.turn;
  const Character character = s.players[seat].difficulty.value_or(Character::firm);
  const std::vector<AttackOption> list = Sim::list_attacks(s, seat);
  if (list.empty()) return {AiAction::Type::end, -1, -1};
  const double least = character == Character::rash     ? 1.0 / 3.0
                       : character == Character::master ? 1.0
                                                        : 2.0 / 3.0;
  const AttackOption* best = nullptr;
  double best_score = 0;
  for (const AttackOption& o : list) {
    const double p = Ai::chance(o.ad, o.dd);
    // The slack keeps a chance that equals the threshold from being dropped through floating-point
    // rounding.
    if (p + 0.000000001 < least) continue;
    // Chance outweighs lead: 9 on 8 scores 50 + 10 = 60, while the sure 5 on 3 scores 100 + 20 =
    // 120.
    const double score = 100 * p + 10 * (o.ad - o.dd);
    // The strict comparison leaves equal scores with the first strike in list order, which the
    // fast path has to match.
    if (!best || score > best_score) best = &o, best_score = score;
  }
  if (best) return {AiAction::Type::attack, best->from, best->to};
  if (character == Character::master) return {AiAction::Type::end, -1, -1};
  best = nullptr;
  int best_chip = 0;
  for (const AttackOption& o : list) {
    // Only targets that survive even an upward swing count as chips: 4 on 8 qualifies, 5 on 6
    // could end in a tie and does not.
    if (!(o.ad + 1 < o.dd)) continue;
    // What the target keeps after a downward swing: 4 on 8 leaves 5. A finisher then needs 7,
    // since 7 - 1 - 5 still captures with one die.
    const int worse = o.dd - o.ad + 1;
    int finishers = 0;
    for (int nb : s.adj[o.to])
      if (nb != o.from && s.cells[nb].owner == seat && s.cells[nb].dice >= worse + 2) ++finishers;
    if (finishers == 0) continue;
    // Fewer striker dice score higher, and one more finisher weighs as much as one die: 3 on 6
    // with one finisher gives 40 - 3 + 1 = 38.
    const int score = 40 - o.ad + finishers;
    if (!best || score > best_chip) best = &o, best_chip = score;
  }
  if (best) {
    ++chips_seen;
    return {AiAction::Type::attack, best->from, best->to};
  }
  return {AiAction::Type::end, -1, -1};
}

// Puts the points down one at a time, scoring the cells afresh for each, and returns the chosen
// ids in order. It changes s, so the caller passes a copy.
std::vector<int> literal_spoils(MatchState& s, int points) {
  std::vector<int> out;
  while (points > 0) {
    int best = -1, best_score = 0;
    for (const Cell& c : s.cells) {
      if (c.owner != s.turn || c.dice >= Sim::MAX_DICE) continue;
      int score = c.dice;
      for (int nb : s.adj[c.id])
        if (s.cells[nb].owner != s.turn) {
          // A full cell was skipped above, so an inner cell scores less than 10 and every border
          // cell outranks it. The break grants the bonus once, however many foreign neighbours
          // there are.
          score += 10;
          break;
        }
      if (best < 0 || score > best_score) best = c.id, best_score = score;
    }
    // A refused placement must end the loop too, since points would otherwise never go down.
    if (best < 0 || !Sim::place_point(s, best)) break;
    out.push_back(best);
    --points;
  }
  return out;
}

// Plays 36 matches, three characters by twelve seeds, with two to five seats. The computer's own
// choices drive the board, and each is compared with the plain rules before it is carried out.
TEST(AiReference, ChooseAndSpoilsMatchTheirPlainRulesThroughWholeMatches) {
  int decisions = 0;
  for (const Character character : {Character::rash, Character::firm, Character::master}) {
    for (std::int64_t seed = 1; seed <= 12; ++seed) {
      MatchState s = Sim::create({.size = seed % 2 ? Size::S : Size::M,
                                  .player_count = 2 + static_cast<int>(seed % 4),
                                  .seed = seed});
      // Mixed characters make every kind of board show up on every seat's turn.
      for (Player& p : s.players) p.difficulty = character;
      // Seat 0 goes without a difficulty, so the firm fallback is compared as well.
      s.players[0].difficulty = std::nullopt;
      // Kept capture by capture across the whole match, as a match keeps it.
      Tally tally(s);
      // The turn limit ends matches in which no seat ever wins.
      for (int turn = 0; turn < 120 && Sim::census(s).alive.size() > 1; ++turn) {
        // The strikers a computer turn keeps from its start, strike by strike.
        Strikers kept;
        kept.gather(s, tally);
        const Ai::Policy policy = Ai::policy(s);
        for (int strikes = 0; strikes < 200; ++strikes) {
          const AiAction fast = Ai::choose(s);
          const AiAction plain = literal_choose(s);
          ++decisions;
          ASSERT_EQ(fast.type, plain.type)
              << Vocabulary::key(character) << " seed " << seed << " turn " << turn;
          ASSERT_EQ(fast.from, plain.from);
          ASSERT_EQ(fast.to, plain.to);
          // The same decision from a caller that lists the strikers itself.
          std::vector<int> strikers;
          for (const Cell& c : s.cells)
            if (c.owner == s.turn && c.dice >= 2) strikers.push_back(c.id);
          const AiAction listed = Ai::choose(s, strikers);
          ASSERT_EQ(listed.type, plain.type);
          ASSERT_EQ(listed.from, plain.from);
          ASSERT_EQ(listed.to, plain.to);
          // Strikers with no foreign neighbour may be left out.
          std::erase_if(strikers, [&s](int id) {
            for (int nb : s.adj[id])
              if (s.cells[nb].owner != s.turn) return false;
            return true;
          });
          const AiAction bordering = Ai::choose(s, strikers);
          ASSERT_EQ(bordering.type, plain.type);
          ASSERT_EQ(bordering.from, plain.from);
          ASSERT_EQ(bordering.to, plain.to);
          const AiAction from_kept = Ai::choose(s, kept, policy);
          ASSERT_EQ(from_kept, plain)
              << Vocabulary::key(character) << " seed " << seed << " turn " << turn;
          if (fast.type == AiAction::Type::end) break;
          const std::optional<AttackResult> struck = Sim::attack(s, fast.from, fast.to);
          if (!struck) break;
          // The tally takes the strike first because after_strike is handed the tally and should
          // find it up to date.
          tally.capture(*struck);
          kept.after_strike(s, tally, *struck);
        }
        // The running tally must agree with a fresh count after the turn's strikes, before any
        // dice are placed.
        ASSERT_EQ(tally.counts(), Sim::census(s).counts);
        for (const Cell& c : s.cells) {
          bool border = false;
          for (int nb : s.adj[c.id]) border = border || s.cells[nb].owner != c.owner;
          ASSERT_EQ(tally.border(c.id), border) << "cell " << c.id << " seed " << seed;
        }
        const int budget = Sim::spend_budget(s);
        // Both copies are taken before place_spoils changes s, so all three placings start from
        // the same board.
        MatchState copy = s;
        MatchState counted = s;
        const std::vector<int> placed = Ai::place_spoils(s, budget);
        EXPECT_EQ(placed, literal_spoils(copy, budget));
        // The placing from the tally's cells: as many dice, on the same cells.
        EXPECT_EQ(Ai::spread_spoils(counted, budget, tally), static_cast<int>(placed.size()));
        for (std::size_t id = 0; id < s.cells.size(); ++id)
          ASSERT_EQ(counted.cells[id].dice, s.cells[id].dice)
              << "seed " << seed << " turn " << turn;
        Sim::advance(s);
      }
    }
  }
  // Guards against matches that end early and leave the comparisons above with little to compare.
  EXPECT_GT(decisions, 2000);
  EXPECT_GT(chips_seen, 20);  // the sure-chip pass was exercised, not only the first one
}

}  // namespace
