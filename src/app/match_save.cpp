// The flow's share of the saved match: when it is written, where a replay of it must stop, and
// what a start-up makes of the one it finds.
#include <QFileInfo>

#include "app/match_flow.h"
#include "records/history.h"
#include "rules/vocabulary.h"

void MatchFlow::keep_saves(const QString& path) {
  save_path_ = path;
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

void MatchFlow::resume_saved() {
  if (!resumable_) return;
  Match match = std::move(*resumable_);
  resumable_.reset();
  const MatchSetup& setup = resumable_record_.setup;
  const auto text_of = [](std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
  };
  config_.size = text_of(Vocabulary::key(setup.size));
  config_.bots = setup.player_count - setup.humans;
  config_.difficulty = text_of(Vocabulary::key(setup.difficulty));
  config_.level = text_of(Vocabulary::key(setup.level));
  config_.fog = setup.fog;
  if (symmetry_allowed(config_.bots)) config_.symmetry = setup.symmetry;
  begin_prepared(std::move(match), std::move(resumable_record_));
}

void MatchFlow::_mark() {
  if (!match_) return;
  anchor_steps_ = match_->steps();
  anchor_digest_ = match_digest(*match_);
}

void MatchFlow::save_now() {
  save_due_ = false;
  ++save_token_;
  if (save_path_.isEmpty() || !replayable_ || !match_) return;
  if (match_->phase() == Phase::menu || match_->phase() == Phase::over) return;
  // A failed write leaves the save before it, which still resumes an earlier moment. The disk
  // is the writer's business: this thread only hands it the text.
  files_.write_file(save_path_,
                    records::format_match_save({record_, anchor_steps_, anchor_digest_}));
}

void MatchFlow::_save_soon() {
  if (save_path_.isEmpty() || !replayable_ || save_due_) return;
  save_due_ = true;
  const int token = save_token_;
  std::weak_ptr<int> life = life_;
  scheduler_.after(SAVE_SECONDS, [this, life, token] {
    if (!life.expired() && token == save_token_) save_now();
  });
}

void MatchFlow::_drop_save(bool once_saved) {
  save_due_ = false;
  ++save_token_;
  resumable_.reset();
  if (!save_path_.isEmpty()) files_.remove_file(save_path_, once_saved);
}
