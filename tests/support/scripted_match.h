#pragma once
// A whole match played on the engine alone by a scripted human: strikes only with more dice,
// spreads at random, takes a stall offer, gives up once the round passes `give_up_after`. Each
// decision is recorded with the step it came at, as the game's flow records it, so the record
// makes a real proof (the proof benchmark and the portal's tests post them).
#include <limits>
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

// How the scripted human plays beside its strikes and spreads.
struct Script {
  int give_up_after = std::numeric_limits<int>::max();  // surrenders once the round passes this
  bool take_offers = true;                              // false: turns every stall offer down
  // Leaves the match where it is once the round passes this (a match played past what a replay
  // checks).
  int stop_after_round = std::numeric_limits<int>::max();
  int most_steps = 200000;
};

inline ScriptedMatch play_scripted(const MatchSetup& setup, const Script& script) {
  Match match(setup);
  match.begin();
  ScriptedMatch out{{setup, {}}, std::nullopt, 0, 0};
  const auto act = [&](HumanAction a) {
    out.record.actions.push_back({RecordedAction::Kind::act, a, match.steps()});
    match.act(a);
  };
  for (int guard = 0; guard < script.most_steps && match.phase() != Phase::over &&
                      match.state().round <= script.stop_after_round;
       ++guard) {
    if (match.offer_open()) {
      act(script.take_offers ? HumanAction::accept_stall() : HumanAction::decline_stall());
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
    if (match.phase() != Phase::over && match.state().round > script.give_up_after)
      act(HumanAction::surrender());
  }
  out.result = match.result();
  out.holder = match.holder();
  out.round = match.state().round;
  return out;
}

inline ScriptedMatch play_scripted(const MatchSetup& setup, int give_up_after) {
  Script script;
  script.give_up_after = give_up_after;
  return play_scripted(setup, script);
}

}  // namespace test_support
