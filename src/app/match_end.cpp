#include "app/match_end.h"

#include "app/match_texts.h"
#include "records/replays.h"
#include "records/settings_rules.h"
#include "rules/vocabulary.h"

MatchEnd::MatchEnd(clk::Scheduler& scheduler, FlowRecords records)
    : scheduler_(scheduler), records_(records) {}

void MatchEnd::keep(bool decided, bool won, std::optional<Level> level) {
  FlowRecords& r = records_;
  const std::string_view key = Vocabulary::key(level.value_or(Level::easy));
  if (decided)
    r.files.record_match(r.config, r.stats, r.player, r.hall_entries, won, scheduler_.unix_time(),
                         level ? QString::fromUtf8(key.data(), qsizetype(key.size())) : QString());
  else
    r.files.save({r.config, r.stats, r.player}, r.hall_entries);
}

bool MatchEnd::reported(bool decided) const {
  return decided && !records_.player.token.isEmpty();
}

QStringList MatchEnd::result_lines(const QString& detail, const MatchState& state) const {
  QStringList lines = {detail, match_texts::result_place(state.setup.seed, state.round),
                       records::record_line(records_.stats)};
  if (const QString failed = records_.files.failure_line();
      !failed.isEmpty() && records_.files.outcome_known())
    lines << failed;
  return lines;
}

MatchEndReport MatchEnd::report(const MatchRecord& record, const MatchState& state, bool won) {
  const MatchSetup& setup = state.setup;
  std::optional<Proof> proof = proof_of(record);
  if (proof &&
      check_proof(*proof, setup.seed, won, state.round).verdict == ProofCheck::Verdict::refused)
    proof.reset();
  return {won, setup.seed, state.round, setup.size, setup.level, std::move(proof)};
}

void MatchEnd::keep_replay(const MatchRecord& record, const Match& match) {
  const FlowRecords& r = records_;
  if (!r.stats.counted) return;
  r.files.keep_replay(records::replay_entry(*r.stats.counted, scheduler_.unix_time(), record,
                                            match.state(), match.steps()));
}
