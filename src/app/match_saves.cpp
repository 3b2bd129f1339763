#include "app/match_saves.h"

#include "records/match_save.h"

namespace {

// FNV-1a over the numbers that say where a match stands.
class Digest {
 public:
  void add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= std::uint64_t(v >> (8 * i)) & 0xffu;
      h_ *= 0x100000001b3ull;
    }
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

enum class Fit { resumes, decided, foreign };

// Plays the save again with the engine alone and tells whether it landed where it was taken.
Fit replay(const records::MatchSave& save, std::optional<Match>& out, MatchRecord& record) {
  record = save.record;
  // A save taken while one of the screens' dialogs showed goes on as if the player had closed
  // it: the resumed match opens on the board.
  bool dialog = false;
  for (const RecordedAction& a : record.actions) {
    if (a.kind == RecordedAction::Kind::dialog_opened) dialog = true;
    if (a.kind == RecordedAction::Kind::dialog_closed) dialog = false;
  }
  if (dialog)
    record.actions.push_back({RecordedAction::Kind::dialog_closed, {}, record.actions.back().step});

  // Under the rules it was played with: a save of an older build goes on as that match.
  Match match(record.setup, MatchRules::of_revision(record.revision));
  const int cells = int(match.state().cells.size());
  for (const RecordedAction& a : record.actions)
    if (a.action.cell < -1 || a.action.cell >= cells) return Fit::foreign;
  match.begin();
  Replay::play(match, record.actions, save.steps);
  if (match.result()) return Fit::decided;
  if (match.phase() == Phase::menu || match.steps() != save.steps ||
      match_digest(match) != save.digest)
    return Fit::foreign;
  out.emplace(std::move(match));
  return Fit::resumes;
}

}  // namespace

std::uint64_t match_digest(const Match& match) {
  const MatchState& s = match.state();
  Digest d;
  d.add(match.steps());
  d.add(int(match.phase()));
  d.add(s.turn);
  d.add(s.round);
  d.add(match.points());
  d.add(match.selection());
  d.add(std::int64_t(match.journal().size()));
  d.add(std::int64_t(match.spent().size()));
  for (int cell : match.spent()) d.add(cell);
  d.add(std::int64_t(s.cells.size()));
  for (const Cell& c : s.cells) d.add(std::int64_t(c.owner) << 8 | c.dice);
  return d.value();
}

MatchSaves::MatchSaves(clk::Scheduler& scheduler, records::RecordFiles& files)
    : scheduler_(scheduler), files_(files) {}

void MatchSaves::keep(const QString& path) {
  path_ = path;
  resumable_.reset();
  const records::SaveRead read = records::load_match_save(path);
  if (read.is != records::SaveRead::Is::read) return;
  switch (replay(read.save, resumable_, resumable_record_)) {
    case Fit::resumes:
      break;
    case Fit::decided:
      // Killed after the result was written and before the save went.
      records::remove_match_save(path);
      break;
    case Fit::foreign:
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
