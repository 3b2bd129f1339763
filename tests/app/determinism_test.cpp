// Same seed, same actions, same match: two runs of one scripted person on the same seed end
// with the same journal, the same board and the same records.
#include <gtest/gtest.h>

#include "app/support/random_human.h"

namespace {

// What one scripted run leaves behind, kept by value so that two runs can be compared field by
// field after their rigs are gone.
struct Outcome {
  std::vector<HumanAction> actions;
  std::vector<QStringList> journals;  // the journal after every action
  std::vector<std::pair<int, int>> cells;
  int round = 0;
  QString title;
  records::Stats stats;
};

// Each call builds its own rig and person, so two calls share no state and can differ only through
// the arguments.
Outcome play(std::int64_t seed, std::uint32_t person, const char* size, int bots) {
  FlowRig rig;
  RandomHuman human(person);
  rig.config.size = size;
  rig.config.bots = bots;
  rig.config.difficulty = "rash";
  human.round_limit = 25;
  Outcome out;
  // Hooked up before the start below, so the start itself is recorded and gives the first journal.
  rig.flow.on_act = [&](const HumanAction& a) {
    out.actions.push_back(a);
    out.journals.push_back(rig.flow.view().log_lines);
  };
  rig.flow.act(HumanAction::start(seed));
  // The step cap keeps a match that never reaches its end from hanging the test.
  for (int steps = 0; steps < 100000 && rig.flow.view().phase != Phase::over &&
                      rig.flow.view().phase != Phase::menu;
       ++steps)
    human.step(rig);
  for (const Cell& c : rig.flow.view().state->cells) out.cells.push_back({c.owner, c.dice});
  out.round = rig.flow.view().state->round;
  out.title = rig.screens.title;
  out.stats = rig.stats;
  // One more journal than actions: this last one catches lines written after the final action was
  // recorded.
  out.journals.push_back(rig.flow.view().log_lines);
  return out;
}

TEST(Determinism, SameSeedAndActionsGiveTheSameMatch) {
  const struct {
    std::int64_t seed;
    std::uint32_t person;
    const char* size;
    // 4000000000 is past the signed 32-bit maximum of 2147483647 but below 2^32, so a seed
    // narrowed to a signed int would show.
    int bots;
  } cases[] = {{7, 1, "S", 1}, {123456789, 2, "M", 3}, {4000000000LL, 3, "L", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const Outcome a = play(c.seed, c.person, c.size, c.bots);
    const Outcome b = play(c.seed, c.person, c.size, c.bots);
    // Guards against two runs that agree only because hardly anything happened.
    EXPECT_GT(a.actions.size(), 10u);
    EXPECT_EQ(a.actions, b.actions);
    EXPECT_EQ(a.journals, b.journals);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.round, b.round);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_FALSE(a.title.isEmpty());
  }
}

TEST(Determinism, DifferentActionsOnTheSameSeedDiverge) {
  const Outcome a = play(99, 1, "S", 1);
  const Outcome b = play(99, 2, "S", 1);
  EXPECT_EQ(a.journals.front(), b.journals.front());  // the same map
  EXPECT_NE(a.journals, b.journals);
}

}  // namespace
