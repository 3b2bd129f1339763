#pragma once
// The end of a match: what is kept of it (the history, the counters), the result dialog's
// lines, and what its report to the portal carries, with the proof checked before it goes.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "clock/scheduler.h"
#include "records/history.h"
#include "records/record_files.h"
#include "records/store.h"
#include "rules/match.h"
#include "rules/proof.h"
#include "rules/replay.h"

// The player's records, owned by Main, and where the end of a match writes them.
struct FlowRecords {
  records::Config& config;
  records::Stats& stats;
  records::Profile& player;
  records::HallEntries& hall_entries;
  records::RecordFiles& files;
};

// What a report to the portal says of a finished match (the portal's client adds the build and
// the time).
struct MatchEndReport {
  bool won = false;
  std::int64_t seed = 0;
  int round = 0;
  Size size = Size::M;
  Level level = Level::easy;
  std::optional<Proof> proof;
};

class MatchEnd {
 public:
  MatchEnd(clk::Scheduler& scheduler, FlowRecords records);

  // Keeps the outcome: a decided match (won or lost) joins the history and counts, and both
  // files are written; a draw counts nothing and only the settings are written.
  // `level`: the match's own, where it is not the menu's (the map of the day).
  void keep(bool decided, bool won, std::optional<Level> level = std::nullopt);
  // Keeps the record of a decided match that played from its setup beside the history, under
  // the number its history record got from keep().
  void keep_replay(const MatchRecord& record, const Match& match);
  // Whether the portal hears of the match: a decided one, once a name was claimed.
  bool reported(bool decided) const;
  // The result dialog's lines: `detail`, the map and round, the record line, and the save's
  // failure when the writer has told it already (a save still in its queue tells it later).
  QStringList result_lines(const QString& detail, const MatchState& state) const;

  // The report of the match `record` played to `state`. A match that did not begin from its
  // setup (a prepared board) cannot be played again from it; a proof the portal would refuse
  // would cost the report itself, so such a report goes without one.
  static MatchEndReport report(const MatchRecord& record, const MatchState& state, bool won);

 private:
  clk::Scheduler& scheduler_;
  FlowRecords records_;
};
