#pragma once
// Every Russian text of a match, as pure functions of what it tells: the journal's lines, the
// battle banner, the result dialog, the stall offer. The flow decides when each shows; these
// only word it, so a table of cases checks each wording without playing a match.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "rules/match.h"

namespace match_texts {

// The seed as the player sees it, the map's code: its low 32 bits in lowercase base 36.
QString map_code(std::int64_t seed);
// "очко", "очка" or "очков", agreeing with n.
QString points_word(int n);
// The journal line of an engine event.
QString journal_line(const JournalEvent& event);
// The banner's two lines for a strike just made (reads the cells as they are now); two empty
// lines for a strike off the map.
QStringList banner_text(const MatchState& state, const AttackResult& result);

// How a match ended, as its result dialog tells it.
enum class Ending {
  taken,  // one colour holds the field (or the human has no cell left, or surrendered)
  stall,  // ended on points from the stall offer
  draw,   // ended on points, and the points were equal
};
struct ResultText {
  QString headline;
  QString detail;
};
// `winner` is a seat or -1; `full`: the stall was a full board nobody struck on; `winner_cells`
// the winner's cells at the end.
ResultText result_text(Ending ending, bool won, int winner, int winner_cells, bool full);
// The result dialog's line that names the map and how long the match went.
QString result_place(std::int64_t seed, int round);

// The stall offer's dialog. `counts`: the cells of every seat; `alive`: the seats still on the
// field, in order.
struct OfferText {
  QString title;
  QStringList lines;
};
OfferText offer_text(bool full, int leader, bool tied, const std::vector<int>& counts,
                     const std::vector<int>& alive);

}  // namespace match_texts
