#pragma once
// The engine's own steps behind Sim::create, Sim::from_parts and Sim::advance: the map shapes,
// the territories and the starting dice. Not part of the engine's interface (callers use Sim);
// the rule tests include it to check the steps one by one. The order in which Sim::create runs
// them fixes the sequence of draws, and so the map a seed gives.
#include <string>
#include <vector>

#include "rules/sim.h"

namespace MapSteps {

using Pairs = std::vector<Hex::Address>;
using Adjacency = std::vector<std::vector<int>>;

Adjacency _build_adj(const std::vector<Cell>& cells);
std::vector<Player> _make_players(int count, int humans, Character difficulty);
bool _has_cells(const MatchState& state, int seat);

// Map shapes.
std::vector<Cell> _blob(const MapSize& size, const Generator& rand);
std::vector<Cell> _symmetric_blob(const MapSize& size, const Generator& rand);
Pairs _largest_component(const Pairs& pairs);
std::vector<Cell> _stamp(const Pairs& pairs);
std::vector<Cell> _rectangle(int cols, int rows);
int _mirror_q(int q, int r, int axis);
Pairs _symmetric_pairs(int axis, int rows, const Generator& rand, bool shaped);

// Territories and starting dice.
void _assign_grown(std::vector<Cell>& cells, const Adjacency& adj, int n, const Generator& rand);
void _assign_symmetric(std::vector<Cell>& cells);
void _place_dice(std::vector<Cell>& cells, int n, const Generator& rand, bool symmetry);
std::vector<int> _targets(int cell_count, int n);
std::vector<int> _distances(int cell_count, const Adjacency& adj, const std::vector<int>& sources);
std::vector<int> _farthest_seeds(int count, const Adjacency& adj, int n, const Generator& rand);
int _nearest_owner(const Adjacency& adj, const std::vector<int>& owner, int start);
double _symmetry_axis(const std::vector<Cell>& cells);

}  // namespace MapSteps
