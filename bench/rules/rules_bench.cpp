// Speed of the rules engine: making matches, one decision of the policy, whole matches.
#include <benchmark/benchmark.h>

#include "match_runner.h"
#include "rules/ai.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"

namespace {

// Args: size index into SIZES, colours, symmetry.
void BM_Create(benchmark::State& st) {
  MatchSetup setup;
  setup.size = static_cast<Size>(st.range(0));
  setup.player_count = static_cast<int>(st.range(1));
  setup.symmetry = st.range(2) != 0;
  std::int64_t seed = 1;
  for (auto _ : st) {
    // A new seed each iteration averages the time over many maps instead of one; the count
    // restarts at 1 for each run.
    setup.seed = seed++;
    MatchState s = Sim::create(setup);
    benchmark::DoNotOptimize(s.cells.data());
  }
  st.SetLabel(std::string(Vocabulary::key(setup.size)) + "/" + std::to_string(setup.player_count) +
              (setup.symmetry ? "/symmetric" : ""));
}
// The product gives ten cases (five sizes by two colour counts, no symmetry); the three Args lines
// add symmetric maps for two colours only, thirteen in all.
BENCHMARK(BM_Create)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2, 5}, {0}})
    ->Args({0, 2, 1})
    ->Args({1, 2, 1})
    ->Args({4, 2, 1})
    ->Unit(benchmark::kMicrosecond);

// A board in the middle of play: a few rounds of a rash match on M with 4 colours.
MatchState midgame(Character character) {
  MatchSetup setup;
  setup.size = Size::M;
  setup.player_count = 4;
  setup.seed = 11;
  MatchState s = Sim::create(setup);
  for (Player& p : s.players) p.difficulty = character;
  // Each pass plays one turn: strikes first, then the spoils, then advance, which must come last
  // because it moves the match on towards round 4.
  while (s.round < 4) {
    for (;;) {
      const AiAction a = Ai::choose(s);
      // The end test comes first, so an end action never reaches Sim::attack; a false from attack
      // also closes the turn's strikes.
      if (a.type == AiAction::Type::end || !Sim::attack(s, a.from, a.to)) break;
    }
    Ai::place_spoils(s, Sim::spend_budget(s));
    Sim::advance(s);
  }
  return s;
}

void BM_Choose(benchmark::State& st, Character character) {
  // Built once outside the timed loop and const, so every iteration decides on the same position.
  const MatchState s = midgame(character);
  for (auto _ : st) {
    AiAction a = Ai::choose(s);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK_CAPTURE(BM_Choose, rash, Character::rash);
BENCHMARK_CAPTURE(BM_Choose, firm, Character::firm);

void BM_PlaceSpoils(benchmark::State& st) {
  const MatchState start = midgame(Character::rash);
  for (auto _ : st) {
    // Placing spoils changes the state, so each iteration needs a fresh copy; the time reported
    // includes that copy and spend_budget.
    MatchState s = start;
    benchmark::DoNotOptimize(Ai::place_spoils(s, Sim::spend_budget(s)));
  }
}
BENCHMARK(BM_PlaceSpoils)->Unit(benchmark::kMicrosecond);

// Whole matches on consecutive seeds, as tarvel-sim bench plays them.
void BM_Match(benchmark::State& st, Size size, int colours, Character character) {
  SimMatch m;
  m.setup.size = size;
  m.setup.player_count = colours;
  m.character = character;
  std::int64_t seed = 1;
  long strikes = 0;
  for (auto _ : st) {
    m.setup.seed = seed++;
    const SimOutcome o = MatchRunner::play(m);
    strikes += o.strikes;
    benchmark::DoNotOptimize(o.winner);
  }
  // Average over the timed matches: 300 strikes in 4 iterations would show 75. The casts keep the
  // fraction.
  st.counters["strikes/match"] =
      benchmark::Counter(static_cast<double>(strikes) / static_cast<double>(st.iterations()));
}
BENCHMARK_CAPTURE(BM_Match, M_4_rash, Size::M, 4, Character::rash)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, M_4_firm, Size::M, 4, Character::firm)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, XXL_5_rash, Size::XXL, 5, Character::rash)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
