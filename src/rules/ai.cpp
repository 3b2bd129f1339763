#include "rules/ai.h"

double Ai::chance(int, int) {
  return 0;
}
AiAction Ai::choose(const MatchState&) {
  return {};
}
std::vector<int> Ai::place_spoils(MatchState&, int) {
  return {};
}
std::vector<int> Ai::scatter(MatchState&, int, const Generator&) {
  return {};
}
