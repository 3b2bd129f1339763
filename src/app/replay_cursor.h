#pragma once
// A finished match watched again: its record played by the one replay driver, one moment at a
// time, forward and back. A moment is what a player can see change: one computer step (a strike
// or the end of a turn) or one decision of the human that took effect. Going back restores the
// nearest kept snapshot before the moment and plays forward from there, so every moment reached
// backwards is the very state the forward play passed through.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "rules/match.h"
#include "rules/replay.h"

class ReplayCursor {
 public:
  // A snapshot of the whole match every this many moments: a step back replays at most this
  // many moments, and the snapshots of the longest match stay a few megabytes.
  static constexpr int SNAPSHOT_EVERY = 32;

  // What the player sees of one moment, known for all of them after the first play.
  struct Moment {
    int round = 1;
    int turn = 0;  // the seat on turn
    Phase phase = Phase::play;
    std::size_t logged = 0;  // journal entries told up to it
    int steps = 0;           // the computer steps taken up to it
  };

  // Plays the record through once, keeping its moments and its journal.
  explicit ReplayCursor(MatchRecord record);
  // The same over a match made elsewhere, not yet begun: the record's setup, dice of another
  // source (a day's attempt). Its rules should keep no journal, as the cursor's own do.
  ReplayCursor(MatchRecord record, Match match);
  ~ReplayCursor();
  ReplayCursor(const ReplayCursor&) = delete;
  ReplayCursor& operator=(const ReplayCursor&) = delete;

  // The match as it stands at the current moment.
  const Match& match() const { return *match_; }
  const MatchRecord& record() const { return record_; }
  int at() const { return at_; }
  // The number of moments; the last one is size() - 1.
  int size() const { return int(moments_.size()); }
  const std::vector<Moment>& moments() const { return moments_; }
  const Moment& moment() const { return moments_[std::size_t(at_)]; }
  // Every journal entry of the match, in order; the current moment has told the first
  // moment().logged of them.
  const std::vector<JournalEvent>& journal() const { return journal_; }
  // How the match ended (none for a record cut off before its end), and where the first play
  // stopped.
  const std::optional<MatchResult>& result() const { return result_; }
  const MatchState& final_state() const { return final_state_; }
  int last_round() const { return moments_.back().round; }

  // Each returns whether the moment changed.
  bool seek(int index);
  bool forward() { return seek(at_ + 1); }
  bool back() { return seek(at_ - 1); }
  // To the first moment of the next turn (or the end); back to the first moment of this turn,
  // or of the turn before when already there.
  bool forward_turn();
  bool back_turn();
  bool to_start() { return seek(0); }
  bool to_end() { return seek(size() - 1); }
  // To the first moment of `round` (the last moment for a round past the match's last).
  bool to_round(int round);
  // The first moment of the round it stands in.
  int round_start(int round) const;

 private:
  class Collector;
  struct Snapshot {
    Match match;
    std::size_t next = 0;
    bool shown = false;
  };

  // The live match one moment further; false at the end of the record.
  bool _advance();
  // The live match and its driver from a snapshot.
  void _restore(const Snapshot& snapshot);
  Moment _moment() const;
  bool _same_turn(int a, int b) const;

  MatchRecord record_;
  std::unique_ptr<Collector> collector_;
  std::optional<Match> match_;
  std::unique_ptr<ReplayDriver> driver_;
  std::size_t next_ = 0;  // the record's next decision
  int live_ = 0;          // the moment the live match stands at
  int at_ = 0;
  std::size_t told_before_ = 1;  // the entries the match had told when it came
  std::vector<Snapshot> snapshots_;
  std::vector<Moment> moments_;
  std::vector<JournalEvent> journal_;
  std::optional<MatchResult> result_;
  MatchState final_state_;
};
