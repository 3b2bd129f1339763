#pragma once
// The map of the day as the game plays it: the day's map made here, the dice handed out one by
// one from the portal's answers, never one before the decision that draws it is recorded there.
// Pure parts only (no network, no screens): the match over a queue of draws, a decision's
// notation, the menu's words for the day, and the small mark the save keeps of an attempt.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/replay_cursor.h"
#include "rules/match.h"
#include "rules/replay.h"

namespace daily {

// The draws the portal has sent and the match has not yet used. A draw asked for while it is
// empty means the portal's answers and this engine part ways: it is noted, never invented.
struct Draws {
  std::deque<std::uint32_t> waiting;
  bool starved = false;
  void feed(const std::vector<std::uint32_t>& draws) {
    waiting.insert(waiting.end(), draws.begin(), draws.end());
  }
};

// The day's match, its map from the day's setup and its dice from `draws`, under the rounds
// limit the portal plays it with. Not begun.
Match make_match(std::int64_t day, std::shared_ptr<Draws> draws);

// The decisions recorded so far played into a fresh match of the day, the computer moving on to
// the human's next decision; none when the draws do not cover them exactly (another engine, a
// hostile answer) or a decision does not take effect.
std::optional<Match> resume_match(std::int64_t day, const std::vector<RecordedAction>& decisions,
                                  const std::vector<std::uint32_t>& all_draws,
                                  std::shared_ptr<Draws> draws);

// A day's attempt watched again: its decisions over every draw its play made, handed out as
// make_match hands out the portal's answers. Where the cursor stands in the draws goes with each
// copy of the match it keeps, so a copy taken midway goes on from there, as a seed would. None
// when the draws do not carry the decisions to the end exactly, one too few or one too many
// (another engine, a damaged record).
std::unique_ptr<ReplayCursor> watch_attempt(std::int64_t day, std::vector<RecordedAction> decisions,
                                            std::vector<std::uint32_t> draws);

// The action as one of the portal's decisions ("t12", "t-1", "h3", "u", "a", "e", "y", "n",
// "s"), or "" when it is none now: a start, a speed-up, a tap while the computer moves, anything
// once the match is over. What the match would refuse anyway the portal refuses too (422).
QString notation(const HumanAction& action, const Match& match);

// "5 ч 12 мин", "12 мин", "меньше минуты".
QString duration_text(std::int64_t seconds);
// The day's setup in the menu's words: "Четверг · карта M · 4 цвета · средняя сложность ·
// туман войны · соперники ходят первыми".
QString setup_text(std::int64_t day);

// What the save keeps of an open attempt: enough to find it again on the portal, which holds
// the rest. `decisions` in the proof's notation, as recorded so far.
struct Mark {
  QString attempt_id;
  std::int64_t day = 0;
  int step = 0;
  QString decisions;
  bool operator==(const Mark&) const = default;
};
inline constexpr char MARK_FILE[] = "daily.save";
QByteArray format_mark(const Mark& mark);
// None for anything but a mark of this form (a damaged file is no attempt).
std::optional<Mark> parse_mark(QByteArrayView text);

}  // namespace daily
