#pragma once
// The turn rules that do not depend on time or screens, shared by every caller of the engine:
// the cells each colour holds, kept capture by capture; the decided-match check; the opening
// bonus; the computer's strikers; and the stall watcher.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "rules/sim.h"

// Cells per colour, kept up to date capture by capture instead of counting the board again
// after every strike (only a capture moves a cell from one colour to another). With them it keeps
// which cells each colour holds and how many foreign neighbours each cell has, so that the
// computer's turn reads one seat's cells and a cell's border without walking the board; those
// hold for boards a match makes, where every cell belongs to a seat of the match.
class Tally {
 public:
  Tally() = default;
  explicit Tally(const MatchState& state);

  void capture(const AttackResult& result) {
    if (!result.win) return;
    const auto n = static_cast<unsigned>(counts_.size());
    if (static_cast<unsigned>(result.attacker) >= n || static_cast<unsigned>(result.defender) >= n)
      return;  // a scenario may name a seat it lacks
    if (counts_[result.attacker]++ == 0) ++alive_;
    if (--counts_[result.defender] == 0) --alive_;
    if (static_cast<unsigned>(result.to_id) >= static_cast<unsigned>(cells_)) return;
    const std::size_t word = static_cast<std::size_t>(result.to_id) >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (result.to_id & 63);
    owned_[static_cast<std::size_t>(result.defender) * words_ + word] &= ~bit;
    owned_[static_cast<std::size_t>(result.attacker) * words_ + word] |= bit;
    // The captured cell stops being foreign to the attacker's neighbours and becomes foreign to
    // the defender's; its own count is taken again.
    const std::uint64_t* won = owned_.data() + static_cast<std::size_t>(result.attacker) * words_;
    const std::uint64_t* lost = owned_.data() + static_cast<std::size_t>(result.defender) * words_;
    auto holds = [](const std::uint64_t* bits, int id) {
      return static_cast<int>((bits[id >> 6] >> (id & 63)) & 1);
    };
    int foreign = 0;
    for (int nb : around_[result.to_id]) {
      foreign_[nb] += holds(lost, nb) - holds(won, nb);
      foreign += 1 - holds(won, nb);
    }
    foreign_[result.to_id] = foreign;
  }

  const std::vector<int>& counts() const { return counts_; }
  // The seat's cells as bits by id (bit id % 64 of word id / 64), for walks over one seat's
  // cells that need not read the whole board; empty for a seat outside the list.
  std::span<const std::uint64_t> cells_of(int seat) const {
    if (seat < 0 || seat >= static_cast<int>(counts_.size())) return {};
    return {owned_.data() + static_cast<std::size_t>(seat) * words_, words_};
  }
  // A cell's neighbours in slot order, six to a row, the rest of a short row the cell itself:
  // a walk of six that never asks how many there are, for boards whose cells have six sides at
  // most (every board of hexagons). The cell is its own neighbour nowhere a foreign one counts.
  const std::array<int, 6>& around(int id) const { return around_[id]; }
  // Whether a cell borders a cell of another seat.
  bool border(int id) const { return foreign_[id] > 0; }
  int count(int seat) const;
  int alive() const { return alive_; }
  // The lowest colour that still holds a cell, or -1.
  int first_alive() const;
  // Whether a human seat still holds a cell.
  bool human_alive(const MatchState& state) const;

 private:
  std::vector<int> counts_;
  int alive_ = 0;
  std::vector<std::uint64_t> owned_;  // words_ words a seat, seat by seat
  std::vector<std::array<int, 6>> around_;
  std::vector<int> foreign_;  // by cell id: its neighbours of another seat
  std::size_t words_ = 0;
  int cells_ = 0;
};

class Turn {
 public:
  // What the colour on turn receives beyond one point a cell in the first round (the later
  // seats' head start and the level's share); 0 from the second round on.
  static int opening_bonus(const MatchState& state, const Tally& tally);

  // The winner when the match is decided, -1 for no winner, none while it goes on. A match
  // that needs a human seat is lost once none holds a cell; otherwise it ends with one colour
  // left.
  static std::optional<int> decided(const MatchState& state, const Tally& tally, bool needs_human) {
    if (needs_human && !tally.human_alive(state)) return -1;
    if (tally.alive() <= 1) return tally.first_alive();
    return std::nullopt;
  }

  // The leader on points: the lowest colour with the most cells; `tied` when another colour
  // holds as many.
  struct Leader {
    int seat = -1;
    bool tied = false;
  };
  static Leader leader(const std::vector<int>& counts);
};

// The cells of the seat on turn that can strike, in id order: gathered once a turn and then kept
// strike by strike, so that each decision of a computer colour need not walk the whole board for
// them. Cells with no foreign neighbour are left out; during the seat's own turn no neighbour
// turns foreign, so a striker once surrounded stays useless until the turn ends. Only for boards
// a match makes (every cell holds a die): Ai::choose's fast form relies on it.
//
// Each striker also keeps its best strike: the greatest lead in dice over a foreign neighbour,
// the first such neighbour in slot order. A strike changes only the two cells it is between, so
// only the strikers beside its target need their best again, and a decision reads one number a
// striker instead of walking every neighbour of every striker. The strikers are kept as bits by
// id: a strike takes one out and a capture may put one in, each in one step, and walking the bits
// in order gives the id order.
class Strikers {
 public:
  // The lead of a striker that borders no foreign cell: below every lead a strike can have.
  static constexpr int NO_LEAD = -(1 << 20);

  // From the seat's own cells and the board's neighbours as the tally keeps them: the tally of
  // the same board, told of every capture.
  void gather(const MatchState& state, const Tally& tally);
  void after_strike(const MatchState& state, const Tally& tally, const AttackResult& result);
  // The listed strikers as bits by id (bit id % 64 of word id / 64).
  std::span<const std::uint64_t> bits() const { return listed_; }
  // A listed striker's best strike: its lead, and its target (-1 with NO_LEAD).
  int lead(int id) const { return best_[id].lead; }
  int target(int id) const { return best_[id].target; }

 private:
  void _score(const MatchState& state, const Tally& tally, int id);
  bool _listed(int id) const { return (listed_[id >> 6] >> (id & 63)) & 1; }

  std::vector<std::uint64_t> listed_;
  struct Best {
    int lead = NO_LEAD;
    int target = -1;
  };
  std::vector<Best> best_;  // by cell id; read for listed strikers only
};

[[gnu::always_inline]] inline void Strikers::_score(const MatchState& state, const Tally& tally,
                                                    int id) {
  const int turn = state.turn;
  const Cell* cells = state.cells.data();
  const int ad = cells[id].dice;
  const std::array<int, 6>& around = tally.around(id);
  // One key a foreign neighbour, its lead above its slot (the earlier slot higher), so that the
  // greatest key is the first neighbour with the greatest lead; own neighbours keep none.
  // Whose neighbour is whose is a coin toss to the processor, so no branch is taken on it.
  constexpr int NO_KEY = std::numeric_limits<int>::min();
  int key = NO_KEY;
  for (int slot = 0; slot < 6; ++slot) {
    const Cell& c = cells[around[slot]];
    const int foreign = -static_cast<int>(c.owner != turn);
    const int mine = (((ad - c.dice) * 8 + (7 - slot)) & foreign) | (NO_KEY & ~foreign);
    key ^= (key ^ mine) & -static_cast<int>(mine > key);
  }
  // Without a foreign neighbour: NO_LEAD and no target, by masks as well.
  const int found = -static_cast<int>(key != NO_KEY);
  // >> 3 floors: the lead, whatever its sign.
  best_[id].lead = ((key >> 3) & found) | (NO_LEAD & ~found);
  best_[id].target = (around[(7 - (key & 7)) & found] & found) | ~found;
}

// Defined here so that the simulator's loop takes them in: they run around every strike.
inline void Strikers::gather(const MatchState& state, const Tally& tally) {
  // Read through locals: a store into the lists must not make the compiler read the board again.
  const int turn = state.turn;
  const Cell* cells = state.cells.data();
  // Only the seat's own cells are walked, from the tally's bits, not the whole board, and one
  // test a cell tells whether it strikes.
  const std::span<const std::uint64_t> own = tally.cells_of(turn);
  listed_.assign((state.cells.size() + 63) / 64, 0);
  best_.resize(state.cells.size());
  const std::size_t words = std::min(own.size(), listed_.size());
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t listed = 0;
    for (std::uint64_t b = own[w]; b != 0; b &= b - 1) {
      const int id = static_cast<int>(w * 64) + std::countr_zero(b);
      if (!((cells[id].dice >= 2) & tally.border(id))) continue;
      listed |= std::uint64_t{1} << (id & 63);
      _score(state, tally, id);
    }
    listed_[w] = listed;
  }
}

[[gnu::always_inline]] inline void Strikers::after_strike(const MatchState& state,
                                                          const Tally& tally,
                                                          const AttackResult& res) {
  // A strike always leaves one die on the striking cell, and a capture of two dice or more may
  // give the seat a new striker.
  listed_[res.from_id >> 6] &= ~(std::uint64_t{1} << (res.from_id & 63));
  // The target's dice (and perhaps its owner) changed: the best of every striker beside it.
  const std::array<int, 6>& around = tally.around(res.to_id);
  for (int nb : around)
    if (_listed(nb)) _score(state, tally, nb);
  if (!res.win || res.remaining < 2) return;
  if (!tally.border(res.to_id)) return;
  listed_[res.to_id >> 6] |= std::uint64_t{1} << (res.to_id & 63);
  _score(state, tally, res.to_id);
}

// The stall watcher: remembers the last captures and tells when two neighbouring cells only
// change hands while nothing else can be taken. It does not decide when it is asked: the game
// asks at every turn start, after every capture and when a dialog closes, and mutes a pair the
// player chose to play on; the simulator asks after captures only and accepts at once.
//
// With the full-board rule (the game turns it on, the simulator leaves it off) it also offers
// when, from one start of the human's turn to the next, nobody struck and every cell held nine
// dice; it learns of those turn starts and strikes from its caller, and the player's "play on"
// mutes that offer until the next strike. Computers that never strike into nines leave a player
// who declined nothing but a strike of nine against nine, so under the later rules the offer
// also comes back once FULL_RETURN_ROUNDS rounds have passed since the "play on", and again
// after every such stretch.
class StallWatch {
 public:
  static constexpr int FLIP_LIMIT = 12;
  static constexpr int FULL_RETURN_ROUNDS = 5;

  // An offer to end the match on points: for a traded pair, or for a full board nobody
  // strikes on.
  struct Offer {
    TradePair pair{};
    Turn::Leader leader{};
    bool full = false;
  };

  StallWatch() = default;
  explicit StallWatch(std::vector<Flip> flips) : flips_(std::move(flips)) {}

  // A declined full-board offer comes back after `rounds` rounds without a strike (0: only
  // after a strike).
  void return_full_offer(int rounds) { full_return_ = rounds; }

  // The full-board rule's notes: the start of a human turn, and any strike.
  void note_human_turn(const MatchState& state);
  void note_strike() {
    full_since_ = false;
    full_due_ = false;
    full_muted_ = false;
  }

  // A capture; a capture of a cell outside the muted pair lifts the mute.
  [[gnu::always_inline]] void note_capture(const AttackResult& result) {
    if (!result.win) return;
    // The older captures are dropped a dozen at a time: only the last four are ever read.
    if (flips_.size() >= std::size_t(2 * FLIP_LIMIT))
      flips_.erase(flips_.begin(), flips_.end() - (FLIP_LIMIT - 1));
    flips_.push_back({result.to_id, result.attacker});
    if (muted_ && result.to_id != muted_->a && result.to_id != muted_->b) muted_.reset();
  }
  // The offer the board gives now, if any (none for a muted pair). Asked after every capture:
  // the first test, which almost always says no, is taken in by the caller.
  std::optional<Offer> check(const MatchState& state, const Tally& tally) const {
    const std::optional<TradePair> pair = Sim::repeated_trade(flips_, state.adj);
    if (pair) {
      if (std::optional<Offer> offer = _check_pair(*pair, state, tally)) return offer;
    }
    if (!full_due_) return std::nullopt;
    return _full_offer(tally);
  }
  // The player declined `offer` in `round`: mutes its pair, or the full board until the next
  // strike (or until the offer comes back).
  void mute(const std::vector<std::vector<int>>& adj, const Offer& offer, int round);

  // The last FLIP_LIMIT captures, oldest first.
  std::span<const Flip> flips() const {
    const std::size_t keep = std::min(flips_.size(), std::size_t(FLIP_LIMIT));
    return {flips_.data() + (flips_.size() - keep), keep};
  }
  const std::optional<TradePair>& muted() const { return muted_; }

 private:
  std::optional<Offer> _check_pair(TradePair pair, const MatchState& state,
                                   const Tally& tally) const;
  std::optional<Offer> _full_offer(const Tally& tally) const;

  std::vector<Flip> flips_;
  std::optional<TradePair> muted_;  // smaller id first
  bool full_since_ = false;         // full at the last human turn start, and nobody struck since
  bool full_due_ = false;           // the full-board offer is due
  bool full_muted_ = false;         // declined; until the next strike
  int full_muted_round_ = 0;        // the round of the last decline
  int full_return_ = 0;             // rounds after a decline until the offer comes back; 0: never
};
