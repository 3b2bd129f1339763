/*
 * Turns a recorded match into a line-based text and back, and loads and removes the file that
 * holds it. The text is a magic line with the format number, a "setup" line, an "at" line with the
 * step count and digest, one line per decision, and "end". Writing and parsing share the CODES
 * table, so a decision has the same letter and the same number of words both ways. Parsing is all
 * or nothing: one bad field rejects the whole text, and loading then moves the file aside as
 * damaged.
 */
#include "records/match_save.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <array>
#include <limits>
#include <string_view>

#include "records/atomic_file.h"
#include "records/history.h"
#include "rules/vocabulary.h"

namespace records {
namespace {

// One letter per decision, the cell after it where the decision has one.
struct Code {
  char letter;
  RecordedAction::Kind kind;
  HumanAction::Kind action;
  bool cell;
};
// Letters must stay unique, since reading takes the first entry that matches. In the two dialog
// entries the action is only a filler: neither direction looks at it unless the kind is `act`.
constexpr std::array<Code, 10> CODES = {{
    {'t', RecordedAction::Kind::act, HumanAction::Kind::tap, true},
    {'h', RecordedAction::Kind::act, HumanAction::Kind::hold, true},
    {'u', RecordedAction::Kind::act, HumanAction::Kind::undo, false},
    {'a', RecordedAction::Kind::act, HumanAction::Kind::auto_spend, false},
    {'e', RecordedAction::Kind::act, HumanAction::Kind::request_end, false},
    {'y', RecordedAction::Kind::act, HumanAction::Kind::accept_stall, false},
    {'n', RecordedAction::Kind::act, HumanAction::Kind::decline_stall, false},
    {'s', RecordedAction::Kind::act, HumanAction::Kind::surrender, false},
    {'o', RecordedAction::Kind::dialog_opened, HumanAction::Kind::tap, false},
    {'c', RecordedAction::Kind::dialog_closed, HumanAction::Kind::tap, false},
}};

// The action's own kind is compared only for `act`; for the other kinds the record's kind alone
// decides.
const Code* code_of(const RecordedAction& a) {
  for (const Code& c : CODES) {
    if (c.kind != a.kind) continue;
    if (a.kind != RecordedAction::Kind::act || c.action == a.action.kind) return &c;
  }
  return nullptr;
}

const Code* code_of(QByteArrayView letter) {
  if (letter.size() != 1) return nullptr;
  for (const Code& c : CODES)
    if (c.letter == letter[0]) return &c;
  return nullptr;
}

// A whole decimal number in [lo, hi]; nothing else (no sign but '-', no blanks, no leading
// '+').
std::optional<std::int64_t> number(QByteArrayView text, std::int64_t lo, std::int64_t hi) {
  // Twenty characters hold any 64-bit value: nineteen digits and a sign.
  if (text.isEmpty() || text.size() > 20 || text[0] == '+') return std::nullopt;
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (!ok || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<bool> flag(QByteArrayView text) {
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

std::optional<std::uint64_t> hex64(QByteArrayView text) {
  if (text.size() != 16) return std::nullopt;
  bool ok = false;
  const qulonglong v = text.toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  // The conversion also takes upper case, so each character is checked again. Only the form the
  // writer produces passes.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return v;
}

QList<QByteArrayView> split(QByteArrayView text, char separator) {
  QList<QByteArrayView> out;
  qsizetype start = 0;
  // Runs one past the end so that the last piece is added too. Empty pieces are kept: "t  5" gives
  // three words, so a doubled blank shifts the fields or breaks the word count. The pieces are
  // views into `text` and must not outlive it.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator) continue;
    out.append(text.sliced(start, i - start));
    start = i + 1;
  }
  return out;
}

QList<QByteArrayView> words(QByteArrayView line) {
  return split(line, ' ');
}

// Only a bound on what the parser accepts; the cell is not compared with the size of the board
// here.
constexpr int MAX_CELL = 100000;

std::string_view text_of(QByteArrayView bytes) {
  return {bytes.data(), std::size_t(bytes.size())};
}

QByteArray word(std::string_view key) {
  return QByteArray(key.data(), qsizetype(key.size()));
}

// Until a format changes without the rules, a save's format number is its rules revision.
std::optional<int> rules_of_format(std::int64_t format) {
  if (format < MATCH_SAVE_FORMAT_FIRST || format > MATCH_SAVE_FORMAT) return std::nullopt;
  return int(format);
}

int format_of_rules(int revision) {
  return revision;
}

}  // namespace

QByteArray format_match_save(const MatchSave& save) {
  const MatchSetup& s = save.record.setup;
  QByteArray out;
  out.reserve(160 + qsizetype(save.record.actions.size()) * 10);
  out += MATCH_SAVE_MAGIC;
  out += ' ' + QByteArray::number(format_of_rules(save.record.revision)) + '\n';
  // The order of these eight fields is the order parse_match_save reads by index, so a change here
  // needs the same change there.
  out += "setup " + word(Vocabulary::key(s.size)) + ' ' + QByteArray::number(s.player_count) + ' ' +
         QByteArray::number(s.humans) + ' ' + word(Vocabulary::key(s.difficulty)) + ' ' +
         word(Vocabulary::key(s.level)) + ' ' + (s.fog ? '1' : '0') + ' ' +
         (s.symmetry ? '1' : '0') + ' ' + QByteArray::number(qlonglong(s.seed)) + '\n';
  // Padded because hex64 accepts exactly sixteen digits: a digest of 255 is written as
  // 00000000000000ff.
  out += "at " + QByteArray::number(save.steps) + ' ' +
         QByteArray::number(qulonglong(save.digest), 16).rightJustified(16, '0') + '\n';
  for (const RecordedAction& a : save.record.actions) {
    const Code* c = code_of(a);
    if (!c) continue;  // a start is never kept: it begins another match
    // A tap at step 12 on cell 7 becomes "t 12 7", an undo at the same step "u 12".
    out += c->letter;
    out += ' ' + QByteArray::number(a.step);
    if (c->cell) out += ' ' + QByteArray::number(a.action.cell);
    out += '\n';
  }
  out += "end\n";
  return out;
}

std::optional<MatchSave> parse_match_save(QByteArrayView text) {
  if (!text.endsWith("\nend\n")) return std::nullopt;  // cut short, or more after the end
  // The final newline goes first, or the split would add an empty line after "end".
  const QList<QByteArrayView> lines = split(text.chopped(1), '\n');
  // Four lines are the least a save can have: magic, setup, at and end. The rest are decisions,
  // hence the same 4 on top of the action limit.
  if (lines.size() < 4 || lines.size() > MATCH_SAVE_ACTION_LIMIT + 4) return std::nullopt;

  const QList<QByteArrayView> head = words(lines[0]);
  if (head.size() != 2 || head[0] != MATCH_SAVE_MAGIC) return std::nullopt;
  const auto format = number(head[1], 0, 1000);
  const std::optional<int> revision = format ? rules_of_format(*format) : std::nullopt;
  if (!revision) return std::nullopt;

  MatchSave save;
  save.record.revision = *revision;
  MatchSetup& s = save.record.setup;
  const QList<QByteArrayView> setup = words(lines[1]);
  if (setup.size() != 9 || setup[0] != "setup") return std::nullopt;
  const auto size = Vocabulary::parse<Size>(text_of(setup[1]));
  const auto character = Vocabulary::parse<Character>(text_of(setup[4]));
  const auto level = Vocabulary::parse<Level>(text_of(setup[5]));
  const auto players = number(setup[2], 2, 5);
  const auto humans = number(setup[3], 1, 1);
  const auto fog = flag(setup[6]);
  const auto symmetry = flag(setup[7]);
  const auto seed = number(setup[8], 0, std::numeric_limits<std::uint32_t>::max());
  // The symmetry test stands last because it reads *players and *symmetry, which the tests before
  // it have shown to be set. It is asked with one less than the player count, so 3 for a match of
  // four.
  if (!size || !character || !level || !players || !humans || !fog || !symmetry || !seed ||
      (*symmetry && !symmetry_allowed(int(*players) - 1)))
    return std::nullopt;
  s.size = *size;
  s.player_count = int(*players);
  s.humans = int(*humans);
  s.difficulty = *character;
  s.level = *level;
  s.fog = *fog;
  s.symmetry = *symmetry;
  s.seed = *seed;

  const QList<QByteArrayView> at = words(lines[2]);
  if (at.size() != 3 || at[0] != "at") return std::nullopt;
  const auto steps = number(at[1], 0, std::numeric_limits<int>::max());
  const auto digest = hex64(at[2]);
  if (!steps || !digest) return std::nullopt;
  save.steps = int(*steps);
  save.digest = *digest;

  int last = 0;
  // Decisions start at the fourth line; the bound leaves out the last one, "end".
  for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
    const QList<QByteArrayView> w = words(lines[i]);
    const Code* c = w.isEmpty() ? nullptr : code_of(w[0]);
    if (!c || w.size() != (c->cell ? 3 : 2)) return std::nullopt;
    // The previous step is the lower bound, so steps may repeat but never go back, and none lies
    // beyond the saved step count. With save.steps at 9, the steps 5, 5, 9 pass, while 5, 4 or a
    // 10 rejects the save.
    const auto step = number(w[1], last, save.steps);
    if (!step) return std::nullopt;
    RecordedAction a;
    a.kind = c->kind;
    a.step = int(*step);
    if (c->kind == RecordedAction::Kind::act) {
      a.action.kind = c->action;
      if (c->cell) {
        // -1 is accepted as a cell besides the numbers from 0 up.
        const auto cell = number(w[2], -1, MAX_CELL);
        if (!cell) return std::nullopt;
        a.action.cell = int(*cell);
      }
    }
    last = a.step;
    save.record.actions.push_back(a);
  }
  if (lines.last() != "end") return std::nullopt;
  return save;
}

SaveRead load_match_save(const QString& path) {
  MatchSave save;
  // On damage the file has been moved aside by the time this returns, if the rename worked, so a
  // second load of the same path reports it missing.
  switch (read_or_set_aside(path, MATCH_SAVE_READ_LIMIT, parse_match_save, save)) {
    case FileRead::missing:
      return {};
    case FileRead::damaged:
      return {SaveRead::Is::damaged, {}};
    case FileRead::read:
      break;
  }
  return {SaveRead::Is::read, std::move(save)};
}

bool write_match_save(const QString& path, const MatchSave& save, int* error) {
  return write_file_atomically(path, format_match_save(save), {}, error);
}

bool remove_match_save(const QString& path) {
  if (path.isEmpty()) return true;
  QFile file(path);
  // A failed removal still counts as success when no file is there afterwards, so removing a save
  // twice is no error.
  return file.remove() || !QFileInfo::exists(path);
}

}  // namespace records
