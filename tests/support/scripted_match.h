#pragma once
// A whole match played on the engine alone by a scripted human: strikes only with more dice,
// spreads at random, takes a stall offer, gives up once the round passes `give_up_after`. Each
// decision is recorded with the step it came at, as the game's flow records it, so the record
// makes a real proof (the proof benchmark and the portal's tests post them).
#include <optional>

#include "rules/match.h"
#include "rules/replay.h"

namespace test_support {

struct ScriptedMatch {
  MatchRecord record;
  std::optional<MatchResult> result;
  int holder = 0;
  int round = 0;
};

inline ScriptedMatch play_scripted(const MatchSetup& setup, int give_up_after) {
  Match match(setup);
  match.begin();
  ScriptedMatch out{{setup, {}}, std::nullopt, 0, 0};
  const auto act = [&](HumanAction a) {
    out.record.actions.push_back({RecordedAction::Kind::act, a, match.steps()});
    match.act(a);
  };
  for (int guard = 0; guard < 200000 && match.phase() != Phase::over; ++guard) {
    if (match.offer_open()) {
      act(HumanAction::accept_stall());
    } else if (match.phase() == Phase::ai) {
      match.run_computer();
    } else if (match.phase() == Phase::play) {
      const MatchState& state = match.state();
      bool struck = false;
      for (const AttackOption& o : Sim::list_attacks(state, state.turn)) {
        if (o.ad <= o.dd) continue;
        act(HumanAction::tap(o.from));
        act(HumanAction::tap(o.to));
        struck = true;
        break;
      }
      if (!struck) act(HumanAction::request_end());
    } else if (match.phase() == Phase::spend) {
      act(HumanAction::auto_spend());
      act(HumanAction::request_end());
    }
    if (match.phase() != Phase::over && match.state().round > give_up_after)
      act(HumanAction::surrender());
  }
  out.result = match.result();
  out.holder = match.holder();
  out.round = match.state().round;
  return out;
}

}  // namespace test_support
