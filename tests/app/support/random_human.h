#pragma once
// A person who plays at random through the flow's one way in: strikes, taps, holds, takes points
// back, spreads automatically, opens the pause dialog, answers stall offers, asks for the speed-up
// and lets time pass. It knows only what the screens show and what the board holds.
#include <cstdint>
#include <random>
#include <string>

#include "app/support/flow_rig.h"

class RandomHuman {
 public:
  explicit RandomHuman(std::uint32_t seed) : rng(seed) {}

  // One step of the person or of time. Also checks that time passing changes no cell while the
  // person is on turn or a dialog shows (a computer run that should be over, or that should wait,
  // would).
  void step(FlowRig& rig);
  // A random setting of the next match.
  void choose_config(records::Config& config);

  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::mt19937 rng;
  int round_limit = 30;  // after this round the person gives up
  std::string fault;     // what went wrong while time passed, if anything

 private:
  void let_time_pass(FlowRig& rig);
  void strike(FlowRig& rig);
  int random_own_cell(const FlowRig& rig);
};

// Everything that must hold between two steps; empty when it does, else what broke.
std::string check_invariants(const FlowRig& rig);

// Result dialogs the flow has opened so far.
int result_dialogs(const RecordingScreens& screens);
