// Whole matches on random settings, played through the flow by a random person, with the
// invariants checked after every step. TARVEL_SOAK_MATCHES sets the number of matches (a few
// hundred by default, so the test command stays quick under the sanitizers; 2000 for a long run).
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>

#include "app/replay_cursor.h"
#include "app/support/random_human.h"
#include "rules/proof.h"

namespace {

int soak_matches() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("TARVEL_SOAK_MATCHES", &ok);
  return ok && n > 0 ? n : 200;
}

bool same_cells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Cell& x, const Cell& y) {
    return x.owner == y.owner && x.dice == y.dice;
  });
}

// The viewer's cursor over a finished match's record: it lands where the flow's match ended,
// and stepping back from the end to the start passes through the very states the forward play
// passed through.
std::string viewer_fault(const MatchRecord& record, const Match& ended) {
  ReplayCursor cursor(record);
  if (cursor.result() != ended.result()) return "the viewer ends with another result";
  if (!same_cells(cursor.final_state().cells, ended.state().cells))
    return "the viewer ends on other cells";
  std::vector<MatchState> forward;
  cursor.to_start();
  do forward.push_back(cursor.match().state());
  while (cursor.forward());
  if (int(forward.size()) != cursor.size()) return "the forward play skipped a moment";
  for (int i = cursor.size() - 1; i >= 0; --i) {
    if (cursor.at() != i) return "a step back skipped a moment";
    const MatchState& s = cursor.match().state();
    const MatchState& f = forward[std::size_t(i)];
    if (!same_cells(s.cells, f.cells) || s.turn != f.turn || s.round != f.round)
      return "a step back to moment " + std::to_string(i) + " differs from the forward play";
    cursor.back();
  }
  return {};
}

int counted(const records::Stats& s) {
  return s.wins + s.losses;
}

TEST(Soak, RandomMatchesKeepEveryInvariantAndConcludeOnce) {
  FlowRig rig;
  RandomHuman human(20260101);
  const int matches = soak_matches();
  int concluded = 0;
  int abandoned = 0;
  int draws = 0;
  long long steps_total = 0;
  std::size_t longest_proof = 0;  // the decisions' text, as a report carries it
  bool fresh_start = true;

  for (int m = 0; m < matches; ++m) {
    human.choose_config(rig.config);
    rig.next_random = std::uint32_t(human.rng());
    const int results_before = result_dialogs(rig.screens);
    const int counted_before = counted(rig.stats);
    const int hall_before = int(rig.hall.size());
    // A match starts from the menu, or from the last match's result dialog.
    if (fresh_start) {
      rig.flow.act(HumanAction::start());
    } else {
      ASSERT_TRUE(rig.flow.match_act(human.chance() < 0.7 ? DialogAct::again : DialogAct::same));
    }
    fresh_start = false;
    ASSERT_EQ(rig.flow.view().phase, Phase::play) << "match " << m;
    const std::int64_t seed = rig.flow.view().state->setup.seed;

    int steps = 0;
    while (rig.flow.view().phase != Phase::over && rig.flow.view().phase != Phase::menu) {
      human.step(rig);
      const std::string broken = check_invariants(rig) + human.fault;
      ASSERT_TRUE(broken.empty()) << "match " << m << " seed " << seed << " size "
                                  << rig.config.size.toStdString() << " step " << steps << ": "
                                  << broken;
      ASSERT_LT(++steps, 200000) << "match " << m << " seed " << seed << " never ended";
    }
    steps_total += steps;

    if (rig.flow.view().phase == Phase::menu) {
      // Left through "В меню": nothing moves any more, and nothing was concluded.
      ++abandoned;
      const std::vector<Cell> left = rig.flow.view().state->cells;
      rig.sched.advance(1.0, 0.05);
      for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(rig.flow.view().state->cells[i].dice, left[i].dice) << "match " << m;
      EXPECT_EQ(result_dialogs(rig.screens), results_before) << "match " << m;
      EXPECT_EQ(counted(rig.stats), counted_before) << "match " << m;
      fresh_start = true;
      continue;
    }

    ++concluded;
    ASSERT_EQ(result_dialogs(rig.screens), results_before + 1) << "match " << m;
    if (const std::optional<Proof> proof = proof_of(rig.flow.record())) {
      longest_proof = std::max(longest_proof, encode_decisions(proof->decisions).size());
    }
    ASSERT_EQ(viewer_fault(rig.flow.record(), *rig.flow.match()), "") << "match " << m;
    const bool draw = rig.screens.title == "Ничья";
    draws += draw;
    EXPECT_EQ(counted(rig.stats), counted_before + (draw ? 0 : 1)) << "match " << m;
    EXPECT_EQ(int(rig.hall.size()), std::min(records::HALL_CAP, hall_before + (draw ? 0 : 1)));

    // Late steps of a finished match change nothing.
    rig.flow.act(HumanAction::surrender());
    rig.flow.act(HumanAction::accept_stall());
    rig.flow.act(HumanAction::request_end());
    rig.sched.advance(1.0, 0.05);
    ASSERT_EQ(rig.flow.view().phase, Phase::over);
    ASSERT_EQ(result_dialogs(rig.screens), results_before + 1) << "match " << m;
    ASSERT_TRUE(check_invariants(rig).empty()) << check_invariants(rig);
  }
  int offers = 0;
  for (const QString& t : rig.screens.titles) offers += t == "Поле остановилось";
  EXPECT_EQ(concluded + abandoned, matches);
  EXPECT_GT(concluded, matches / 2);
  std::printf(
      "soak: %d matches, %d concluded (%d draws), %d left for the menu, %d stall offers, "
      "%lld steps, longest proof %zu bytes\n",
      matches, concluded, draws, abandoned, offers, steps_total, longest_proof);
}

// Two colours on a strip that touch along one pair of cells only: the trades that make a stall
// offer are common there, so the offer's answers (accept, decline, Esc, a dialog in between) are
// soaked as well.
TEST(Soak, StripsWhereTwoColoursMeetOnceOfferStallsOften) {
  FlowRig rig;
  RandomHuman human(77);
  const int matches = soak_matches();
  int offers = 0;
  for (int m = 0; m < matches; ++m) {
    PartsSetup parts;
    const int length = 4 + human.pick(7);
    const int border = 1 + human.pick(length - 1);
    for (int q = 0; q < length; ++q)
      parts.cells.push_back({0, q, 0, q < border ? 0 : 1, 1 + human.pick(Sim::MAX_DICE)});
    parts.difficulty = human.chance() < 0.5 ? Character::rash : Character::firm;
    parts.fog = human.chance() < 0.3;
    parts.seed = std::int64_t(human.rng());
    parts.rand = Sim::mulberry32(parts.seed);
    human.round_limit = 40;
    const int results_before = result_dialogs(rig.screens);
    rig.load(Sim::from_parts(parts));
    for (int steps = 0;
         rig.flow.view().phase != Phase::over && rig.flow.view().phase != Phase::menu; ++steps) {
      human.step(rig);
      const std::string broken = check_invariants(rig) + human.fault;
      ASSERT_TRUE(broken.empty()) << "strip " << m << " step " << steps << ": " << broken;
      ASSERT_LT(steps, 100000) << "strip " << m << " never ended";
    }
    if (rig.flow.view().phase == Phase::over) {
      ASSERT_EQ(result_dialogs(rig.screens), results_before + 1) << "strip " << m;
    }
    rig.flow.to_menu();
  }
  for (const QString& t : rig.screens.titles) offers += t == "Поле остановилось";
  std::printf("strips: %d matches, %d stall offers\n", matches, offers);
  EXPECT_GT(offers, matches / 10);
}

}  // namespace
