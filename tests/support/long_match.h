#pragma once
// The longest matches a viewer must keep up with: the largest map with five colours, the human's
// seat struck for by the opponent policy in every third round, ending every other turn, spreading
// at random and declining every stall offer, so it runs on until one colour is left or the round
// passes `last_round`. Each decision is recorded with the step it came at, as the flow records it.
#include <cstdint>

#include "rules/ai.h"
#include "rules/match.h"
#include "rules/replay.h"

namespace test_support {

inline MatchRecord long_match(std::int64_t seed, int last_round) {
  MatchRecord record;
  record.setup = {Size::XXL, 5, 1, Character::firm, Level::easy, false, false, seed, 0};
  Match m(record.setup);
  m.begin();
  auto note = [&](HumanAction a) {
    record.actions.push_back({RecordedAction::Kind::act, a, m.steps()});
    m.act(a);
  };
  for (int guard = 0; guard < 4000000 && !m.result() && m.state().round <= last_round; ++guard) {
    if (m.offer_open()) {
      note(HumanAction::decline_stall());
    } else if (m.phase() == Phase::play) {
      const AiAction a = Ai::choose(m.state());
      if (a.type == AiAction::Type::attack && (m.state().round % 3 == 0)) {
        note(HumanAction::tap(a.from));
        note(HumanAction::tap(a.to));
      } else {
        note(HumanAction::request_end());
      }
    } else if (m.phase() == Phase::spend) {
      note(HumanAction::auto_spend());
      note(HumanAction::request_end());
    } else if (m.phase() == Phase::ai) {
      m.computer_step();
    } else {
      break;
    }
  }
  return record;
}

}  // namespace test_support
