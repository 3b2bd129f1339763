/*
 * Keeps one match resumable across restarts: keep() replays the stored save and holds the result
 * as an offer for take_resumable(). While a match runs, mark() takes the point where a replay must
 * stop, and write() stores the record with the latest such point, so mark() has to come first.
 * Delayed writes and their cancelling meet in due_ and token_.
 */
#include "app/match_saves.h"

#include "records/match_save.h"

MatchSaves::MatchSaves(clk::Scheduler& scheduler, records::RecordFiles& files)
    : scheduler_(scheduler), files_(files) {}

void MatchSaves::keep(const QString& path) {
  path_ = path;
  resumable_.reset();
  const records::SaveRead read = records::load_match_save(path);
  if (read.is != records::SaveRead::Is::read) return;
  Resumed resumed = Replay::resume(read.save.record, read.save.steps, read.save.digest);
  resumable_ = std::move(resumed.match);
  resumable_record_ = std::move(resumed.record);
  switch (resumed.fit) {
    case Resumed::Fit::resumes:
      break;
    case Resumed::Fit::decided:
      // Killed after the result was written and before the save went.
      records::remove_match_save(path);
      break;
    case Resumed::Fit::foreign:
      resumable_.reset();
      records::keep_damaged(path);
      break;
  }
}

std::optional<std::pair<std::int64_t, int>> MatchSaves::resumable_at() const {
  if (!resumable_) return std::nullopt;
  return std::pair{resumable_->state().setup.seed, resumable_->state().round};
}

std::optional<std::pair<Match, MatchRecord>> MatchSaves::take_resumable() {
  if (!resumable_) return std::nullopt;
  std::optional<std::pair<Match, MatchRecord>> out;
  out.emplace(std::move(*resumable_), std::move(resumable_record_));
  // A moved-from optional still counts as engaged, so it takes this reset to make resumable()
  // false.
  resumable_.reset();
  resumable_record_ = {};
  return out;
}

void MatchSaves::mark(const Match& match) {
  anchor_steps_ = match.steps();
  anchor_digest_ = match_digest(match);
}

void MatchSaves::cancel() {
  due_ = false;
  // The scheduled callback stays queued; the new number makes it do nothing, as when it captured 4
  // and token_ is now 5.
  ++token_;
}

void MatchSaves::write(const MatchRecord& record) {
  cancel();
  if (path_.isEmpty()) return;
  // A failed write leaves the save before it, which still resumes an earlier moment. The disk
  // is the writer's business: this thread only hands it the text.
  files_.write_file(path_, records::format_match_save({record, anchor_steps_, anchor_digest_}));
}

void MatchSaves::soon(std::function<void()> write_now) {
  // The callback itself does not clear due_: write_now has to reach write() or cancel(), or later
  // calls keep returning here.
  if (path_.isEmpty() || due_) return;
  due_ = true;
  const int token = token_;
  std::weak_ptr<int> life = life_;
  scheduler_.after(SAVE_SECONDS, [this, life, token, write_now = std::move(write_now)] {
    if (!life.expired() && token == token_) write_now();
  });
}

void MatchSaves::drop(bool once_saved) {
  cancel();
  resumable_.reset();
  if (!path_.isEmpty()) files_.remove_file(path_, once_saved);
}
