#pragma once
// A player who lets a full board stand: strikes only with more dice, spreads at random, answers
// the first full-board offer with "Играть дальше", strikes nine against nine once from
// `strike_after` rounds after that, and takes every later offer. On a small map against one
// firm computer the board fills within a dozen rounds, so this player reaches the declined full
// board that only the rules' revision decides about.
#include "app/support/flow_rig.h"

struct DecliningHuman {
  int strike_after = 8;
  int declined = -1;         // the round of the "Играть дальше"
  std::vector<int> offered;  // the rounds of every offer
  bool struck_nine = false;

  // One decision of the player, or time passing while the computer moves.
  void step(FlowRig& rig) {
    const MatchView v = rig.flow.view();
    const int round = v.state->round;
    if (v.stall_open) {
      offered.push_back(round);
      if (rig.flow.match()->offer()->full && declined < 0) {
        declined = round;
        rig.flow.match_act(DialogAct::stall_no);
      } else {
        rig.flow.match_act(DialogAct::stall_yes);
      }
    } else if (v.phase == Phase::play && v.human_on_turn) {
      const MatchState& s = *v.state;
      const bool nine = declined >= 0 && !struck_nine && round >= declined + strike_after;
      for (const AttackOption& o : Sim::list_attacks(s, s.turn)) {
        if (nine ? o.ad != 9 || o.dd != 9 : o.ad <= o.dd) continue;
        struck_nine = struck_nine || nine;
        rig.flow.act(HumanAction::tap(o.from));
        rig.flow.act(HumanAction::tap(o.to));
        return;
      }
      rig.flow.act(HumanAction::request_end());
    } else if (v.phase == Phase::spend && v.human_on_turn) {
      rig.flow.act(HumanAction::auto_spend());
      rig.flow.act(HumanAction::request_end());
    } else {
      rig.sched.advance(0.5, 0.05);
    }
  }
};
