#pragma once
// The unfinished match, kept so that a game killed in the background, a flat battery or a window
// closed by mistake loses nothing: the match's setup and the human's decisions, each with its
// moment, and where a replay of them must land. A small versioned text (README: "The saved
// match"): pure parse and format, with thin load, write and remove around them.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include "rules/replay.h"

namespace records {

// The file's name inside the per-user data directory.
inline constexpr char MATCH_SAVE_FILE[] = "match.save";
// The first line of every save; the number grows with every change of the format or of the
// rules a match plays. A save of format 1 holds a match of the first rules, one of format 2 (the
// same lines) a match of rules revision 2; each is played again under its own.
inline constexpr char MATCH_SAVE_MAGIC[] = "tarvel-match";
inline constexpr int MATCH_SAVE_FORMAT_FIRST = 1;
inline constexpr int MATCH_SAVE_FORMAT = 2;
// A save longer than this is no save of ours: a long match on the largest map keeps a few
// thousand decisions, and every one of them is played again at start-up.
inline constexpr qint64 MATCH_SAVE_READ_LIMIT = 2 * 1024 * 1024;
inline constexpr int MATCH_SAVE_ACTION_LIMIT = 100000;

struct MatchSave {
  MatchRecord record{};
  // The replay stops after this many computer steps: where the match stood when the save was
  // taken, or, while a computer colour moved, where its turn (or the last decision in it) began.
  int steps = 0;
  // A fingerprint of the match at that point, which the replay must reproduce: a save from a
  // build whose engine plays otherwise does not land there.
  std::uint64_t digest = 0;
};

QByteArray format_match_save(const MatchSave& save);
// Written in the format of the record's rules revision, so that a match resumed from an older
// save goes on being saved as what it is.
// Nothing when the text is not a save of these formats: a wrong first line or version, an unknown
// key or decision, a setup the game cannot make (a seed outside 32 bits, an unknown size), a
// moment that goes back or lies beyond the save's own, a missing or doubled line.
std::optional<MatchSave> parse_match_save(QByteArrayView text);

// What a start-up found at `path`.
struct SaveRead {
  enum class Is { none, damaged, read };
  Is is = Is::none;
  MatchSave save{};
};
// A save that cannot be read, is too long or does not parse is moved aside (keep_damaged) and
// reads as damaged.
SaveRead load_match_save(const QString& path);
// Atomic, like the other files; `error` as write_file_atomically gives it.
bool write_match_save(const QString& path, const MatchSave& save, int* error = nullptr);
// Removes the save; true when none is left.
bool remove_match_save(const QString& path);

}  // namespace records
