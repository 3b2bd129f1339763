/*
 * Names the phases and works out, from a match state alone, what may be marked on each cell. The
 * three list functions return one flag per cell whatever the input, so a caller can index them by
 * cell id. Where targets or placing do not apply the flags are all zero; without fog the visible
 * ones are all one.
 */
#include "app/match_view.h"

QString phase_name(Phase phase) {
  switch (phase) {
    case Phase::menu:
      return QStringLiteral("menu");
    case Phase::play:
      return QStringLiteral("play");
    case Phase::spend:
      return QStringLiteral("spend");
    case Phase::ai:
      return QStringLiteral("ai");
    case Phase::over:
      return QStringLiteral("over");
  }
  return QString();
}

std::vector<char> MatchView::targets_of(const MatchState& st, Phase phase, int selection) {
  std::vector<char> out(st.cells.size(), 0);
  if (phase != Phase::play) return out;
  const int n = static_cast<int>(st.cells.size());
  if (selection < 0 || selection >= n) return out;
  const Cell& from = st.cells[selection];
  if (from.owner != st.turn || from.dice < 2) return out;
  // The neighbour table may have fewer rows than there are cells; a cell without a row has no
  // targets.
  if (selection >= static_cast<int>(st.adj.size())) return out;
  for (int to : st.adj[selection]) {
    if (to >= 0 && to < n && st.cells[to].owner != from.owner) out[to] = 1;
  }
  return out;
}

std::vector<char> MatchView::placeable_of(const MatchState& st, bool may_place) {
  std::vector<char> out(st.cells.size(), 0);
  if (!may_place) return out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = placeable_cell(st, int(i)) ? 1 : 0;
  return out;
}

// Looks at no phase: placeable_of() asks may_place first, and a direct caller has to do the same.
bool MatchView::placeable_cell(const MatchState& st, int cell_id) {
  if (cell_id < 0 || cell_id >= int(st.cells.size())) return false;
  const Cell& cell = st.cells[cell_id];
  return cell.owner == st.turn && cell.dice < Sim::MAX_DICE;
}

std::vector<char> MatchView::visible_of(const MatchState& st, int holder) {
  std::vector<char> out(st.cells.size(), 1);
  if (!st.fog) return out;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = Sim::known(st, static_cast<int>(i), holder) ? 1 : 0;
  return out;
}
