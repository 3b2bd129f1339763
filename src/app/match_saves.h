#pragma once
// The saved match: the current match's record kept on disk, so that a game that was killed or
// closed mid-match can go on. It knows where a replay of the save must stop (the anchor), when
// the next write is due, and what a start-up makes of the save it finds; the flow tells it when
// a match is under way.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "clock/scheduler.h"
#include "records/record_files.h"
#include "rules/match.h"
#include "rules/replay.h"

// A fingerprint of where a match stands (the cells, the turn, the round, the phase, the points,
// the placed points, the selection, the steps, the journal's length): a replay of a save must
// land on the same one.

class MatchSaves {
 public:
  static constexpr double SAVE_SECONDS = 0.25;

  MatchSaves(clk::Scheduler& scheduler, records::RecordFiles& files);

  // Keeps the saves at `path` from now on, and reads the one there: a save that replays to where
  // it was left is offered; one whose match had ended is removed; a damaged or foreign one
  // (another format, an engine that plays otherwise, decisions that do not fit the match) is
  // set aside beside it. Without a path (the default) nothing is saved.
  void keep(const QString& path);
  bool keeping() const { return !path_.isEmpty(); }

  // The offered match: whether there is one, its map seed and the round it stands in, and the
  // match itself with the record that replays it (taken once).
  bool resumable() const { return resumable_.has_value(); }
  std::optional<std::pair<std::int64_t, int>> resumable_at() const;
  std::optional<std::pair<Match, MatchRecord>> take_resumable();

  // The point a replay must stop at: taken after every decision and at every turn start (a
  // computer turn that was under way starts again from its beginning or from the last decision
  // made in it).
  void mark(const Match& match);
  // Hands the writer `record` with the anchor, and forgets a write that was due.
  void write(const MatchRecord& record);
  // Forgets a write that was due.
  void cancel();
  // Calls `write_now` within SAVE_SECONDS, once for any number of calls before it.
  void soon(std::function<void()> write_now);
  // Removes the save and the offer. `once_saved`: only when the records' save queued before it
  // got through (the end of a match: a save left behind by a failed write replays to its end,
  // and the next start removes it).
  void drop(bool once_saved = false);

 private:
  clk::Scheduler& scheduler_;
  records::RecordFiles& files_;
  QString path_;
  bool due_ = false;
  int token_ = 0;
  int anchor_steps_ = 0;
  std::uint64_t anchor_digest_ = 0;
  std::optional<Match> resumable_;
  MatchRecord resumable_record_;
  // Callbacks left on the scheduler hold a weak copy: once the saves are gone they do nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
