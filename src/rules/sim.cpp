#include "rules/sim.h"

// Bodies follow; these compile so others can build against the interface.
const MapSize* Sim::size_of(std::string_view key) {
  for (const MapSize& s : SIZES)
    if (s.key == key) return &s;
  return nullptr;
}
double Sim::level_share(std::string_view level) {
  for (const LevelShare& l : LEVEL_SHARE)
    if (l.level == level) return l.share;
  return 0.0;
}
MatchState Sim::create(const MatchSetup&) {
  return {};
}
MatchState Sim::from_parts(const PartsSetup&) {
  return {};
}
Census Sim::census(const MatchState&) {
  return {};
}
std::optional<AttackResult> Sim::attack(MatchState&, int, int, const Generator&) {
  return {};
}
bool Sim::place_point(MatchState&, int) {
  return false;
}
int Sim::place_points(MatchState&, int, int) {
  return 0;
}
bool Sim::take_point(MatchState&, int) {
  return false;
}
int Sim::advance(MatchState& s) {
  return s.turn;
}
std::vector<AttackOption> Sim::list_attacks(const MatchState&, int) {
  return {};
}
bool Sim::known(const MatchState&, int, int) {
  return true;
}
int Sim::spend_budget(const MatchState&, int) {
  return 0;
}
std::optional<TradePair> Sim::repeated_trade(const std::vector<Flip>&,
                                             const std::vector<std::vector<int>>&) {
  return {};
}
bool Sim::attacks_elsewhere(const MatchState&, int, int) {
  return false;
}
