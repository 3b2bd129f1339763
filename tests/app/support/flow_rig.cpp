/*
 * Wires a real MatchFlow to recording screens and temporary records, and turns short cell lists
 * into match states. The constructor gives the flow its collaborators and then ties the recorder
 * back to it; load() starts a match from a prepared state. Both map builders fill in the cells and
 * leave the remaining settings to build().
 */
#include "app/support/flow_rig.h"

#include <algorithm>
#include <memory>

#include "records/settings_rules.h"
#include "rules/vocabulary.h"

void RecordingScreens::show_menu() {
  ++shown_menu;
  modal = false;
  awake = false;
}

QString RecordingScreens::record_line() const {
  return records::record_line(*stats);
}

void RecordingScreens::open_pause() {
  flow->open_modal(QStringLiteral("Пауза"), {},
                   {{"Продолжить", DialogAct::close},
                    {"Сдаться", DialogAct::surrender},
                    {"В меню", DialogAct::menu}});
  // Relies on the flow passing open_modal() on to this recorder, which has just pushed the title.
  titles.pop_back();  // Main's own dialog, not one the flow opened
}

QStringList RecordingScreens::button_texts() const {
  QStringList out;
  for (const ModalButton& b : buttons) out << b.text;
  return out;
}

FlowRig::FlowRig()
    : flow(sched, screens, {config, stats, player, hall, files}, [this] { return next_random; }) {
  // The flow needs the screens at construction, so the way back is set afterwards; open_pause()
  // and record_line() dereference these pointers.
  screens.flow = &flow;
  screens.stats = &stats;
}

void FlowRig::load(MatchState state, std::vector<Flip> flips) {
  // Must come before the move below, which gives the state away.
  state.setup.seed = state.seed;
  state.setup.size = state.size;
  flow.begin_prepared(std::move(state), std::move(flips));
}

namespace {
// The position sits behind a shared pointer, so copies of the function go on from one place. Draws
// {0.1, 0.9} give 0.1, 0.9, 0.1 and so on; an empty list would make the modulo divide by zero.
Generator scripted(std::vector<double> draws) {
  auto at = std::make_shared<std::size_t>(0);
  return Generator::from_function([draws = std::move(draws), at] {
    const double v = draws[*at % draws.size()];
    ++*at;
    return v;
  });
}

// The settings every fixed map shares; only the cells differ.
MatchState build(PartsSetup parts, std::vector<double> draws, int players, int first_turn, bool fog,
                 const char* level) {
  parts.player_count = players;
  parts.first_turn = first_turn;
  parts.fog = fog;
  // A word the game does not know counts as the first level, as in the settings.
  parts.level = Vocabulary::level_or_easy(level);
  parts.seed = 7;
  parts.rand = scripted(std::move(draws));
  return Sim::from_parts(parts);
}
}  // namespace

MatchState fixed_map(std::initializer_list<CellAt> cells, std::vector<double> draws, int players,
                     int first_turn, bool fog, const char* level) {
  PartsSetup parts;
  for (const CellAt& c : cells) parts.cells.push_back({0, c.q, c.r, c.owner, c.dice});
  return build(std::move(parts), std::move(draws), players, first_turn, fog, level);
}

MatchState row_map(std::initializer_list<std::pair<int, int>> cells, std::vector<double> draws,
                   int players, int first_turn, bool fog, const char* level) {
  PartsSetup parts;
  int q = 0;
  for (const auto& [owner, dice] : cells) parts.cells.push_back({0, q++, 0, owner, dice});
  return build(std::move(parts), std::move(draws), players, first_turn, fog, level);
}
