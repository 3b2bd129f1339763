/*
 * Counts a board once into per-seat tallies, then answers from them who leads and whether a
 * stalled match should be offered an end. The constructor fills counts, ownership bits, neighbour
 * rows and foreign counts, which later captures adjust in place. The stall watcher's offers take
 * their leader from those counts, so the tally passed in must match the board. Its full-board
 * state advances only at human turn starts and is reset by strikes.
 */
#include "rules/turn.h"

#include <algorithm>

// ---- Tally ----------------------------------------------------------------------------------

Tally::Tally(const MatchState& state) : counts_(Sim::census(state).counts) {
  for (int c : counts_) alive_ += c > 0;
  cells_ = static_cast<int>(state.cells.size());
  words_ = (state.cells.size() + 63) / 64;
  owned_.assign(counts_.size() * words_, 0);
  for (int id = 0; id < cells_; ++id) {
    const int owner = state.cells[id].owner;
    if (owner < 0 || owner >= static_cast<int>(counts_.size())) continue;
    // With 100 cells, words_ is 2, so cell 70 of seat 2 is bit 6 of word 2 * 2 + 1 = 5.
    owned_[static_cast<std::size_t>(owner) * words_ + (id >> 6)] |= std::uint64_t{1} << (id & 63);
  }
  around_.resize(state.cells.size());
  for (int id = 0; id < cells_; ++id) {
    std::array<int, 6>& row = around_[id];
    // Filling with the cell's own id first lets the foreign count below read six slots for every
    // cell: a padded slot compares a cell with itself and adds 0.
    row.fill(id);
    if (id >= static_cast<int>(state.adj.size())) continue;
    const std::vector<int>& near = state.adj[id];
    std::copy_n(near.begin(), std::min<std::size_t>(near.size(), row.size()), row.begin());
  }
  foreign_.assign(state.cells.size(), 0);
  for (int id = 0; id < cells_; ++id)
    for (int nb : around_[id]) foreign_[id] += state.cells[nb].owner != state.cells[id].owner;
}

int Tally::count(int seat) const {
  return seat >= 0 && seat < static_cast<int>(counts_.size()) ? counts_[seat] : 0;
}

int Tally::first_alive() const {
  for (int seat = 0; seat < static_cast<int>(counts_.size()); ++seat)
    if (counts_[seat] > 0) return seat;
  return -1;
}

bool Tally::human_alive(const MatchState& state) const {
  const int n = std::min(static_cast<int>(counts_.size()), static_cast<int>(state.players.size()));
  for (int seat = 0; seat < n; ++seat)
    if (counts_[seat] > 0 && state.players[seat].human) return true;
  return false;
}

// ---- Turn -----------------------------------------------------------------------------------

int Turn::opening_bonus(const MatchState& state, const Tally& tally) {
  return Sim::spend_budget(state) - tally.count(state.turn);
}

Turn::Leader Turn::leader(const std::vector<int>& counts) {
  Leader out;
  int most = 0;
  for (int seat = 0; seat < static_cast<int>(counts.size()); ++seat) {
    if (counts[seat] <= 0) continue;
    if (out.seat < 0 || counts[seat] > most) {
      most = counts[seat];
      out.seat = seat;
      // A new maximum clears a tie among smaller counts: 4, 4, 6 gives seat 2 untied, while 3, 5,
      // 5 gives seat 1 tied.
      out.tied = false;
    } else if (counts[seat] == most) {
      out.tied = true;
    }
  }
  return out;
}

// ---- StallWatch -----------------------------------------------------------------------------

std::optional<StallWatch::Offer> StallWatch::_check_pair(TradePair pair, const MatchState& state,
                                                         const Tally& tally) const {
  if (muted_ && std::min(pair.a, pair.b) == muted_->a && std::max(pair.a, pair.b) == muted_->b)
    return std::nullopt;
  if (Sim::attacks_elsewhere(state, pair.a, pair.b)) return std::nullopt;
  if (tally.alive() == 0) return std::nullopt;
  return Offer{pair, Turn::leader(tally.counts())};
}

std::optional<StallWatch::Offer> StallWatch::_full_offer(const Tally& tally) const {
  if (tally.alive() == 0) return std::nullopt;
  return Offer{{}, Turn::leader(tally.counts()), true};
}

void StallWatch::note_human_turn(const MatchState& state) {
  // Every cell belongs to a living colour, so the board is full when every cell is.
  const bool full = std::all_of(state.cells.begin(), state.cells.end(),
                                [](const Cell& c) { return c.dice >= Sim::MAX_DICE; });
  // Declined in round 7 with a return of 5, the mute lifts at the turn start of round 12, and the
  // offer can fall due in this same call.
  if (full_muted_ && full_return_ > 0 && state.round - full_muted_round_ >= full_return_)
    full_muted_ = false;
  // Must read full_since_ before the next line overwrites it: one full turn start only arms the
  // rule, the second makes the offer due.
  full_due_ = full_since_ && full && !full_muted_;
  full_since_ = full;
}

void StallWatch::mute(const std::vector<std::vector<int>>& adj, const Offer& offer, int round) {
  if (offer.full) {
    full_muted_ = true;
    full_muted_round_ = round;
    full_due_ = false;
    return;
  }
  // The pair is taken from the recorded captures and stored smaller id first, as _check_pair
  // compares it; without a repeated trade the earlier mute stays.
  if (const std::optional<TradePair> pair = Sim::repeated_trade(flips_, adj))
    muted_ = TradePair{std::min(pair->a, pair->b), std::max(pair->a, pair->b)};
}
